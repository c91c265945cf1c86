// The program's entry: start-up in order, then the polling loop until the main window closes.
#include <windows.h>
#include <commctrl.h>

#include "monitor/win32/measurement_system.h"
#include "shell/win32/app.h"
#include "shell/win32/polling_loop.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCmd) {
  ReadMeasurementSystem();
  ReadScreenDpi();
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
  if (!InitCommonControlsEx(&controls)) return 0;
  LoadWindowStrings(instance);
  if (!RegisterMainWindowClass(instance)) return 0;
  if (!CreateMainWindow(instance, showCmd)) return 0;
  return PollingLoop();
}
