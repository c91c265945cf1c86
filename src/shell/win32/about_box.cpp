/*
 * Shows the telemetry interface version and the two thresholds in the About dialog, and closes it
 * on OK or Cancel. The values are read once, as the dialog opens.
 */
#include "shell/win32/about_box.h"

#include "monitor/format.h"
#include "monitor/monitor.h"
#include "resource.h"
#include "shell/settings.h"

static void SetAboutLine(HWND dialog, int control, const char16_t* format, unsigned value) {
  char16_t text[256];
  // The last element is kept out of the count and set to 0 below, so the text ends inside the
  // buffer.
  FormatText(text, 255, format, value);
  text[255] = 0;
  SetDlgItemTextW(dialog, control, reinterpret_cast<const wchar_t*>(text));
}

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SetAboutLine(dialog, IDC_INTERFACE_VERSION, u"Telemetry Interface Version: %u", Monitor.LastInterfaceVersion);
      SetAboutLine(dialog, IDC_RUMBLE_THRESHOLD, u"Rumble Intensity Threshold: %u %%", Settings.RumbleIntensityThreshold);
      SetAboutLine(dialog, IDC_FULLSPEED_THRESHOLD, u"Full Throttle Threshold: %u %%", Settings.FullspeedThreshold);
      return TRUE;
    case WM_COMMAND:
      // Escape arrives as IDCANCEL too.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}
