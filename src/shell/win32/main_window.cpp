#include "shell/win32/main_window.h"

#include <commctrl.h>
#include <uxtheme.h>

#include "base/settings_values.h"
#include "chart/win32/race_chart_window.h"
#include "monitor/format.h"
#include "monitor/monitor.h"
#include "monitor/race_facts.h"
#include "monitor/win32/local_clock.h"
#include "monitor/win32/live_frames.h"
#include "monitor/win32/measurement_system.h"
#include "monitor/win32/pace_bar.h"
#include "monitor/win32/pace_overlay.h"
#include "monitor/win32/status_bar_sink.h"
#include "resource.h"
#include "shell/win32/commands.h"
#include "shell/win32/modal_polling.h"
#include "shell/win32/overlay_hot_key.h"
#include "shell/win32/pace_overlay_shell.h"
#include "shell/win32/program_module.h"
#include "shell/win32/race_keeper.h"
#include "shell/win32/settings_store.h"
#include "shell/window_layout.h"
#include "table/win32/list_view_table.h"
#include "table/win32/race_log_file.h"
#include "table/win32/race_table_notify.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text passes between core and Windows as is");

HWND RaceTable = nullptr;
HWND StatusBar = nullptr;
HWND SteeringGauge = nullptr;
HWND ThrottleGauge = nullptr;
HWND RumbleGauge = nullptr;
int32_t ScreenDpi = 96;

// The density the controls are scaled to: ScreenDpi at creation, then the one WM_DPICHANGED
// reports for the monitor the window moved to.
static int32_t WindowDpi = 96;
// The stock GUI font scaled to WindowDpi; null while the stock font itself serves (at ScreenDpi).
static HFONT ScaledFont = nullptr;

// Set once WM_CREATE succeeded. A window whose controls could not be made is destroyed before
// it was ever shown, and its default rectangle must not replace the user's saved placement.
static bool MainWindowCreated = false;

void BindRaceTable() {
  RaceTableView.listView = RaceTable;
  Outputs.RaceTable = &RaceTableView;
  Outputs.LocalClock = &LocalClockView;
}

void BindStatusBar() {
  StatusBarView.statusBar = StatusBar;
  StatusBarView.steering = SteeringGauge;
  StatusBarView.throttle = ThrottleGauge;
  StatusBarView.rumble = RumbleGauge;
  Outputs.StatusBar = &StatusBarView;
  // Ended races go to the race store and finished ones to the race log; a failure of either
  // is told over the status bar.
  RaceLogFileView.note.anchor = StatusBar;
  RaceKeeping.note.anchor = StatusBar;
  Outputs.Races = &RaceKeeping;
}

void BindPaceBar() {
  Outputs.Pace = PaceBarView.Window() || PaceOverlayView.Window() ? &PaceViews : nullptr;
  // A new bar or overlay is given the pace as it stands.
  ForgetShownPace();
  ShowPace();
}

static HWND CreateChild(const wchar_t* className, DWORD style, HWND parent, int id, HINSTANCE instance) {
  return CreateWindowExW(0, className, L"", style, 0, 0, 0, 0, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

// A size the system gives for the start-up density, at the window's density.
static int ForWindowDpi(int size) { return WindowDpi == ScreenDpi ? size : MulDiv(size, WindowDpi, ScreenDpi); }

// Every row of the race table shows the small application icon. The list view frees only the
// list it holds at the end, so one replaced at another density is freed here.
static void SetRowIcons(HINSTANCE instance) {
  const int cx = RowIconSize(ForWindowDpi(GetSystemMetrics(SM_CXSMICON)));
  const int cy = RowIconSize(ForWindowDpi(GetSystemMetrics(SM_CYSMICON)));
  HIMAGELIST images = ImageList_Create(cx, cy, ILC_MASK | ILC_COLORDDB, 1, 0);
  if (!images) return;
  HICON icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_SMALL), IMAGE_ICON, cx, cy, 0));
  if (icon && ImageList_ReplaceIcon(images, -1, icon) != -1) {
    HIMAGELIST replaced = reinterpret_cast<HIMAGELIST>(
        SendMessageW(RaceTable, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images)));
    if (replaced && replaced != images) ImageList_Destroy(replaced);
  } else {
    ImageList_Destroy(images);
  }
  if (icon) DestroyIcon(icon);
}

// The stock GUI font is made for the start-up density; at another one the controls get a copy
// of it scaled to WindowDpi, which replaces (and frees) the one before.
static void SetControlFonts(BOOL redraw) {
  HFONT stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HFONT font = stock;
  LOGFONTW logFont;
  if (WindowDpi != ScreenDpi && GetObjectW(stock, sizeof logFont, &logFont) == sizeof logFont) {
    logFont.lfHeight = ForWindowDpi(logFont.lfHeight);
    logFont.lfWidth = ForWindowDpi(logFont.lfWidth);
    HFONT scaled = CreateFontIndirectW(&logFont);
    if (scaled) font = scaled;
  }
  SendMessageW(RaceTable, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
  SendMessageW(StatusBar, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
  if (HWND paceBar = PaceBarView.Window()) SendMessageW(paceBar, WM_SETFONT, reinterpret_cast<WPARAM>(font), redraw);
  if (ScaledFont) DeleteObject(ScaledFont);
  ScaledFont = font == stock ? nullptr : font;
}

static HWND CreateProgressGauge(int id, HINSTANCE instance) {
  HWND gauge = CreateChild(PROGRESS_CLASSW, WS_CHILD | WS_VISIBLE | PBS_SMOOTH, StatusBar, id, instance);
  if (gauge) {
    // The classic look: a continuous bar whose colour can be set.
    SetWindowTheme(gauge, L"", L"");
    SendMessageW(gauge, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  }
  return gauge;
}

// The fifteen read-out parts at the window's density.
static void SetStatusParts() {
  int32_t edges[kStatusPartCount];
  ScaleStatusPartEdges(WindowDpi, edges);
  int parts[kStatusPartCount];
  for (int i = 0; i < kStatusPartCount; ++i) parts[i] = edges[i];
  SendMessageW(StatusBar, SB_SETPARTS, kStatusPartCount, reinterpret_cast<LPARAM>(parts));
}

void ApplyHighlightBestTimes() {
  if (RaceTable) InvalidateRect(RaceTable, nullptr, FALSE);
}

static LRESULT CreateControls(HWND window, const CREATESTRUCTW* create) {
  HINSTANCE instance = create->hInstance;
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  WindowDpi = ScreenDpi;

  RaceTable = CreateChild(WC_LISTVIEWW,
                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS |
                              LVS_AUTOARRANGE | LVS_EDITLABELS,
                          window, IDC_RACE_LIST, instance);
  if (!RaceTable) return -1;
  const LPARAM exStyles = LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP;
  SendMessageW(RaceTable, LVM_SETEXTENDEDLISTVIEWSTYLE, exStyles, exStyles);
  SendMessageW(RaceTable, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SetRowIcons(instance);
  BindRaceTable();

  StatusBar = CreateChild(STATUSCLASSNAMEW, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | SBARS_SIZEGRIP | SBARS_TOOLTIPS,
                          window, IDC_STATUS_BAR, instance);
  if (!StatusBar) return -1;
  SendMessageW(StatusBar, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SetStatusParts();

  SteeringGauge = CreateChild(TRACKBAR_CLASSW,
                              WS_CHILD | WS_VISIBLE | WS_DISABLED | TBS_HORZ | TBS_BOTH | TBS_NOTICKS |
                                  TBS_ENABLESELRANGE | TBS_FIXEDLENGTH,
                              StatusBar, IDC_STEERING, instance);
  if (SteeringGauge) {
    SendMessageW(SteeringGauge, TBM_SETRANGEMIN, FALSE, -100);
    SendMessageW(SteeringGauge, TBM_SETRANGEMAX, FALSE, 100);
    SendMessageW(SteeringGauge, TBM_CLEARSEL, FALSE, 0);
    SendMessageW(SteeringGauge, TBM_SETPOS, FALSE, 0);
  }
  ThrottleGauge = CreateProgressGauge(IDC_THROTTLE, instance);
  RumbleGauge = CreateProgressGauge(IDC_RUMBLE, instance);
  if (RumbleGauge) SendMessageW(RumbleGauge, PBM_SETBARCOLOR, 0, RGB(255, 51, 51));
  BindStatusBar();

  // The pace bar, like a gauge, is no condition of the window: without it the pace is not shown.
  if (HWND paceBar = PaceBarView.Create(window, instance, IDC_PACE_BAR, WindowDpi, Settings.PaceBar != 0))
    SendMessageW(paceBar, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  OpenPaceOverlay(window, instance, WindowDpi);  // no condition of the window either
  BindPaceBar();
  return 0;
}

// Moves a gauge onto its status part; it keeps its place when the part cannot be had.
static bool PlaceGauge(HWND gauge, int part, RECT& partRect) {
  if (!gauge || !SendMessageW(StatusBar, SB_GETRECT, part, reinterpret_cast<LPARAM>(&partRect))) return false;
  const GaugeBox box = GaugeBoxInPart(partRect.left, partRect.top, partRect.right, partRect.bottom);
  MoveWindow(gauge, box.x, box.y, box.width, box.height, TRUE);
  return true;
}

static void LayOut(WPARAM sizeType, int width, int height) {
  SendMessageW(StatusBar, WM_SIZE, sizeType, MAKELPARAM(width, height));
  RECT bar{};
  GetWindowRect(StatusBar, &bar);
  RECT part;
  if (PlaceGauge(SteeringGauge, kPartSteering, part))
    SendMessageW(SteeringGauge, TBM_SETTHUMBLENGTH, SteeringThumbLength(part.top, part.bottom), 0);
  PlaceGauge(ThrottleGauge, kPartThrottle, part);
  PlaceGauge(RumbleGauge, kPartRumble, part);
  // The pace bar, while shown, lies between the table and the status bar.
  HWND paceBar = PaceBarView.Window();
  const int paceHeight = paceBar && Settings.PaceBar ? PaceBarHeight(WindowDpi) : 0;
  const int tableHeight = RaceTableHeight(height, bar.bottom - bar.top + paceHeight);
  if (paceHeight > 0) MoveWindow(paceBar, 0, tableHeight, width, paceHeight, TRUE);
  MoveWindow(RaceTable, 0, 0, width, tableHeight, TRUE);
}

// The window moved to a monitor of another density: the controls are scaled as creation
// scales them for the start-up density, laid out again, and the columns fitted in the new font.
// False when there is nothing to scale: the same density, or none that can be used.
static bool Rescale(int32_t dpi) {
  if (dpi <= 0 || ScreenDpi <= 0 || dpi == WindowDpi) return false;
  WindowDpi = dpi;
  SetControlFonts(TRUE);
  SetRowIcons(AppInstance);
  SetStatusParts();
  PaceBarView.SetDpi(dpi);
  RaceTableView.FitAllColumns();
  return true;
}

static WPARAM SizeType(HWND window) {
  if (IsIconic(window)) return SIZE_MINIMIZED;
  return IsZoomed(window) ? SIZE_MAXIMIZED : SIZE_RESTORED;
}

void ApplyPaceBar() {
  HWND paceBar = PaceBarView.Window();
  if (!paceBar) return;
  ShowWindow(paceBar, Settings.PaceBar ? SW_SHOWNA : SW_HIDE);
  HWND window = GetParent(paceBar);
  RECT client{};
  GetClientRect(window, &client);
  LayOut(SizeType(window), client.right, client.bottom);
}

static void PostToControl(HWND control, UINT message) {
  if (control) PostMessageW(control, message, 0, 0);
}

void EndRacesBeforeClose(HWND window) {
  ModalPolls.Stop();  // the copies a modal loop's reader queued go in before the race ends
  KeepRaceUnderWayAtExit();
  RaceKeeping.StoreWaitingRacesAtClose(window);
}

// The program ends (the window closes, or the Windows session ends): the settings are saved, a
// race under way ends with the program and nothing that waits is left untried.
static void EndSitting(HWND window, bool tell) {
  ModalPolls.Stop();  // likewise, at the session's end and when the window goes without a close
  CloseRaceChart();  // its placement stored, and done with the race store before it closes
  ClosePaceOverlay(window, MainWindowCreated);
  if (MainWindowCreated) SaveSettings(window);
  KeepRaceUnderWayAtExit();
  RaceKeeping.FinishAtExit(tell);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const LRESULT result = CreateControls(window, reinterpret_cast<const CREATESTRUCTW*>(lParam));
      MainWindowCreated = result == 0;
      return result;
    }
    case WM_CLOSE:
      EndRacesBeforeClose(window);
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_QUERYENDSESSION:
      // Windows may end the process without another word: whatever waits is in the store or a
      // journal now, and nothing holds the session up.
      RaceKeeping.StoreWaitingRaces(true);
      return TRUE;
    case WM_ENDSESSION:
      // The session ends, and the process with it once this returns: as at a close, without a
      // question to the user.
      if (wParam) EndSitting(window, false);
      return 0;
    case WM_DESTROY:
      EndSitting(window, true);
      MainWindowCreated = false;
      if (ScaledFont) {
        WindowDpi = ScreenDpi;
        SetControlFonts(FALSE);  // the stock font back, the scaled one freed
      }
      PostQuitMessage(0);
      return 0;
    case WM_SIZE:
      LayOut(wParam, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      return 0;
    case WM_PAINT: {
      // The children cover the client area: nothing to draw behind them.
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_SYSCOLORCHANGE:
      // Common controls do not see colour changes by themselves; posted, so they repaint later.
      PostToControl(RaceTable, WM_SYSCOLORCHANGE);
      PostToControl(StatusBar, WM_SYSCOLORCHANGE);
      PostToControl(SteeringGauge, WM_SYSCOLORCHANGE);
      PostToControl(ThrottleGauge, WM_SYSCOLORCHANGE);
      PostToControl(RumbleGauge, WM_SYSCOLORCHANGE);
      PostToControl(PaceBarView.Window(), WM_SYSCOLORCHANGE);
      return 0;
    case WM_SETTINGCHANGE:
      if (lParam && IsIntlSettingChange(reinterpret_cast<const char16_t*>(lParam))) ReadMeasurementSystem();
      return 0;
    case WM_NOTIFY: {
      NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
      if (header && header->idFrom == IDC_RACE_LIST) return HandleRaceTableNotify(header, AppInstance);
      return 0;
    }
    case WM_CONTEXTMENU:
      ShowContextMenu({window, RaceTable}, reinterpret_cast<HWND>(wParam), static_cast<short>(LOWORD(lParam)),
                      static_cast<short>(HIWORD(lParam)));
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_TAB) SetFocus(RaceTable);
      return 0;
    case WM_COMMAND:
      switch (RunCommand({window, RaceTable}, LOWORD(wParam))) {
        case CommandFollowUp::ApplyHighlightBestTimes:
          ApplyHighlightBestTimes();
          break;
        case CommandFollowUp::ApplyPaceBar:
          ApplyPaceBar();
          break;
        case CommandFollowUp::ApplyPaceOverlay:
          ApplyPaceOverlay();
          break;
        case CommandFollowUp::None:
          break;
      }
      return 0;
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
    case WM_ENTERIDLE:  // a dialog or message box the window owns has gone idle
      KeepPollingInModalLoop();
      return 0;
    case WM_HOTKEY:
      // The overlay's keys, pressed while any program has the focus.
      if (const unsigned command = OverlayHotKeyCommand(wParam)) SendMessageW(window, WM_COMMAND, command, 0);
      return 0;
    case WM_INITMENUPOPUP:
      PrepareMenuPopup(RaceTable, reinterpret_cast<HMENU>(wParam), LOWORD(lParam), HIWORD(lParam) != 0);
      return 0;
    case WM_DPICHANGED: {
      // Per-monitor aware: the controls take the density of the monitor the window is now on.
      const bool rescaled = Rescale(static_cast<int32_t>(LOWORD(wParam)));
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      if (suggested)
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
      if (rescaled) {
        // The size may stay the same while the parts and the status bar's height changed.
        RECT client{};
        GetClientRect(window, &client);
        LayOut(SizeType(window), client.right, client.bottom);
      }
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}
