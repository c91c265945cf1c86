/*
 * Takes the shell from process start to a main window on screen. LoadWindowStrings has to run
 * before RegisterMainWindowClass, and that before CreateMainWindow, because registration and
 * creation must use the same WindowClassName. ReadScreenDpi belongs before creation as well, since
 * the controls are scaled to ScreenDpi while the window is being made.
 */
#include "shell/win32/app.h"

#include "resource.h"
#include "shell/win32/main_window.h"
#include "shell/win32/polling_loop.h"
#include "shell/win32/race_keeper.h"
#include "shell/win32/settings_store.h"

void ResetShellState() {
  AppInstance = nullptr;
  WaitingTextPending = true;
  ResetRaceKeeping();
}

void ReadScreenDpi() {
  HDC screen = GetDC(nullptr);
  if (!screen) return;
  ScreenDpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
}

void LoadWindowStrings(HINSTANCE instance) {
  LoadStringW(instance, IDS_APP_TITLE, WindowTitle, 256);
  LoadStringW(instance, IDS_CLASS_NAME, WindowClassName, 256);
}

ATOM RegisterMainWindowClass(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = MainWindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP));
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour used as a class brush is given as its index plus one.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszMenuName = MAKEINTRESOURCEW(IDR_MAIN);
  wc.lpszClassName = WindowClassName;
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_SMALL), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                             LR_DEFAULTCOLOR));
  return RegisterClassExW(&wc);
}

BOOL CreateMainWindow(HINSTANCE instance, int showCmd) {
  AppInstance = instance;
  WINDOWPLACEMENT placement{};
  // Must come before CreateWindowExW, which runs the WM_CREATE handler before it returns; that
  // handler already reads Settings to decide whether the pace bar shows.
  const bool applyPlacement = LoadSettings(showCmd, placement);
  // The window system chooses position and size; the class supplies the menu.
  HWND window = CreateWindowExW(0, WindowClassName, WindowTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr, nullptr, instance, nullptr);
  if (!window) return FALSE;
  // A placement carries its own show command, so SetWindowPlacement also shows the window.
  // ShowWindow is left for when there is no usable placement or setting it fails.
  if (!applyPlacement || !SetWindowPlacement(window, &placement)) {
    ShowWindow(window, showCmd);
    UpdateWindow(window);
  }
  // Races that an earlier run (or an instance that is gone) could not store are stored now.
  RaceKeeping.TakeUpJournals();
  return TRUE;
}
