#include "shell/win32/commands.h"

#include <commctrl.h>
#include <mmsystem.h>

#include "monitor/monitor.h"
#include "chart/win32/race_chart_window.h"
#include "monitor/win32/pace_overlay.h"
#include "resource.h"
#include "shell/menu_rules.h"
#include "shell/settings.h"
#include "shell/win32/about_box.h"
#include "shell/win32/main_window.h"
#include "shell/win32/modal_polling.h"
#include "shell/win32/program_module.h"
#include "shell/win32/race_keeper.h"
#include "shell/win32/race_chart_source.h"
#include "table/export.h"
#include "table/race_table.h"
#include "table/win32/export_file.h"
#include "table/win32/list_view_table.h"
#include "table/win32/race_log_file.h"

static TableCounts CountRaceTable(HWND raceTable) {
  TableCounts counts;
  if (!raceTable) return counts;
  counts.rows = int(SendMessageW(raceTable, LVM_GETITEMCOUNT, 0, 0));
  counts.selected = int(SendMessageW(raceTable, LVM_GETSELECTEDCOUNT, 0, 0));
  HWND header = reinterpret_cast<HWND>(SendMessageW(raceTable, LVM_GETHEADER, 0, 0));
  counts.columns = header ? int(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
  return counts;
}

static void SetRowSelected(HWND raceTable, int row, bool selected) {
  LVITEMW item = {};
  item.stateMask = LVIS_SELECTED;
  item.state = selected ? LVIS_SELECTED : 0;
  SendMessageW(raceTable, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

// The commands below run dialogs and message boxes, which need not tell their owner when they
// go idle (a message box does not, under Wine): the polling goes on from before they open.
static void ExportCommand(HWND mainWindow) {
  KeepPollingInModalLoop();
  if (!ChooseExportFile(mainWindow, AppInstance)) return;
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  ExportRaceTable(mainWindow, Outputs.RaceTable, Exporting.ExportFilterIndex == 2);
  SetCursor(previous);
}

// Asks first, since files may be moved aside, then says what was done.
static void RebuildRaceLogCommand(HWND mainWindow) {
  KeepPollingInModalLoop();
  std::wstring folder;
  RaceLogFolder(folder);
  const std::wstring question =
      L"Lapscope writes the race log's files again from the race store: every file of a day and map whose "
      L"races the store holds gets every such race's line, in the order the races ended, as a fresh log would.\n\n"
      L"A file that holds anything else is not deleted: it is moved aside under a new name in the same folder "
      L"(\"... (replaced DATE TIME).csv\"). Files of races the store does not hold are left as they are.\n\n" +
      folder + L"\n\nRebuild the race log now?";
  if (MessageBoxW(mainWindow, question.c_str(), L"Rebuild Race Log", MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDOK)
    return;
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  const RaceLogRebuild rebuild = RaceKeeping.RebuildRaceLog();
  SetCursor(previous);
  const bool failed = !rebuild.storeProblem.empty() || !rebuild.failed.empty();
  MessageBoxW(mainWindow, RaceLogRebuildReport(rebuild).c_str(), L"Rebuild Race Log",
              MB_OK | (failed ? MB_ICONWARNING : MB_ICONINFORMATION));
}

CommandFollowUp RunCommand(const MainWindowControls& controls, unsigned command) {
  HWND mainWindow = controls.window;
  HWND raceTable = controls.raceTable;
  // A key reaches here only for an enabled item; a disabled command does nothing however it came.
  if (!IsCommandEnabled(command, CountRaceTable(raceTable))) return CommandFollowUp::None;
  switch (command) {
    case IDM_ABOUT:
      PlaySoundW(reinterpret_cast<LPCWSTR>(SND_ALIAS_SYSTEMASTERISK), nullptr, SND_ALIAS_ID | SND_ASYNC);
      DialogBoxParamW(AppInstance, MAKEINTRESOURCEW(IDD_ABOUT), mainWindow, AboutDialogProc, 0);
      break;
    case IDM_EXIT:
      EndRacesBeforeClose(mainWindow);
      DestroyWindow(mainWindow);
      break;
    case IDM_EXPORT:
      ExportCommand(mainWindow);
      break;
    case IDM_DELETE:
      for (int row; raceTable && (row = int(SendMessageW(raceTable, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED))) != -1;) {
        if (!DeleteRaceRow(Outputs.RaceTable, row)) break;
      }
      RefreshBestTimesAndPace();
      break;
    case IDM_DELETE_ALL:
      ClearRaceTable(Outputs.RaceTable);
      RefreshBestTimesAndPace();
      break;
    case IDM_RENAME:
      if (raceTable && CountRaceTable(raceTable).selected == 1 && !SendMessageW(raceTable, LVM_GETEDITCONTROL, 0, 0)) {
        const int row = int(SendMessageW(raceTable, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
        SetFocus(raceTable);
        SendMessageW(raceTable, LVM_EDITLABELW, WPARAM(row), 0);
      }
      break;
    case IDM_SELECT_ALL:
      if (raceTable) {
        SetFocus(raceTable);
        SetRowSelected(raceTable, -1, true);
      }
      break;
    case IDM_INVERT_SELECTION:
      if (raceTable) {
        SetFocus(raceTable);
        for (int row = int(SendMessageW(raceTable, LVM_GETNEXTITEM, WPARAM(-1), LVNI_ALL)); row != -1;
             row = int(SendMessageW(raceTable, LVM_GETNEXTITEM, WPARAM(row), LVNI_ALL))) {
          SetRowSelected(raceTable, row, !SendMessageW(raceTable, LVM_GETITEMSTATE, WPARAM(row), LVIS_SELECTED));
        }
      }
      break;
    case IDM_AUTO_REMOVE:
      Settings.AutoDelete = Settings.AutoDelete ? 0 : 1;
      break;
    case IDM_KEEP_RACE_LOG:
      Settings.KeepRaceLog = Settings.KeepRaceLog ? 0 : 1;
      break;
    case IDM_KEEP_RACE_TRACES:
      Settings.KeepRaceTraces = Settings.KeepRaceTraces ? 0 : 1;
      break;
    case IDM_OPEN_RACE_LOG_FOLDER:
      KeepPollingInModalLoop();  // a message box when the folder cannot be opened
      OpenRaceLogFolder(mainWindow);
      break;
    case IDM_REBUILD_RACE_LOG:
      RebuildRaceLogCommand(mainWindow);
      break;
    case IDM_AUTOFIT:
      if (raceTable) RaceTableView.FitAllColumns();
      break;
    case IDM_HIGHLIGHT_BEST_TIMES:
      Settings.HighlightBestTimes = Settings.HighlightBestTimes ? 0 : 1;
      return CommandFollowUp::ApplyHighlightBestTimes;
    case IDM_PACE_BAR:
      Settings.PaceBar = Settings.PaceBar ? 0 : 1;
      return CommandFollowUp::ApplyPaceBar;
    case IDM_RACE_CHART:
      // The chart of the selected row (the row right-clicked), else of the race under way.
      OpenRaceChart(RaceChartRaces,
                    raceTable ? int(SendMessageW(raceTable, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)) : -1);
      break;
    case IDM_COMPARE_SESSION_BEST:
    case IDM_COMPARE_PERSONAL_BEST:
      Settings.CompareWith = command == IDM_COMPARE_SESSION_BEST ? kCompareSessionBest : kComparePersonalBest;
      RefreshBestTimesAndPace();
      break;
    case IDM_PACE_OVERLAY:
      Settings.PaceOverlay = Settings.PaceOverlay ? 0 : 1;
      return CommandFollowUp::ApplyPaceOverlay;
    case IDM_OVERLAY_LOCK:
      Settings.OverlayLocked = Settings.OverlayLocked ? 0 : 1;
      return CommandFollowUp::ApplyPaceOverlay;
    case IDM_OVERLAY_HIDE:
      Settings.PaceOverlay = 0;
      return CommandFollowUp::ApplyPaceOverlay;
    default:
      // The overlay's elements and opacity, and the column commands.
      if (const uint32_t element = OverlayElementForCommand(command)) {
        Settings.OverlayElements ^= element;
        return CommandFollowUp::ApplyPaceOverlay;
      }
      if (const uint32_t percent = OverlayOpacityForCommand(command)) {
        Settings.OverlayOpacity = percent;
        return CommandFollowUp::ApplyPaceOverlay;
      }
      Settings.Columns ^= ColumnBitForCommand(command);  // 0 for any other id
      break;
  }
  return CommandFollowUp::None;
}

void PrepareMenuPopup(HWND raceTable, HMENU menu, int position, bool isWindowMenu) {
  MenuRule rules[kMaxMenuRules];
  const int n = MenuPopupRules(position, isWindowMenu, CountRaceTable(raceTable), Settings, rules);
  for (int i = 0; i < n; ++i) {
    switch (rules[i].action) {
      case MenuAction::Enable:
        EnableMenuItem(menu, rules[i].command, MF_BYCOMMAND | MF_ENABLED);
        break;
      case MenuAction::Disable:
        EnableMenuItem(menu, rules[i].command, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED);
        break;
      case MenuAction::Check:
        CheckMenuItem(menu, rules[i].command, MF_BYCOMMAND | MF_CHECKED);
        break;
      case MenuAction::Uncheck:
        CheckMenuItem(menu, rules[i].command, MF_BYCOMMAND | MF_UNCHECKED);
        break;
      case MenuAction::RadioCheck:
        CheckMenuRadioItem(menu, rules[i].command, rules[i].command, rules[i].command, MF_BYCOMMAND);
        break;
    }
  }
}

// The overlay's menu at the point clicked, owned by the overlay so that showing it activates
// nothing; its command runs as the main window's.
static void ShowOverlayMenu(const MainWindowControls& controls, HWND overlay, int x, int y) {
  HMENU menu = LoadMenuW(AppInstance, MAKEINTRESOURCEW(IDR_OVERLAY));
  if (!menu) return;
  if (HMENU submenu = GetSubMenu(menu, 0)) {
    PrepareMenuPopup(controls.raceTable, submenu, kMenuOverlay, false);
    // The overlay is told of nothing (TPM_NONOTIFY), and its menu holds up the polling loop.
    KeepPollingInModalLoop();
    const UINT command = UINT(TrackPopupMenu(submenu, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, x, y, 0, overlay,
                                             nullptr));
    if (command) SendMessageW(controls.window, WM_COMMAND, command, 0);
  }
  DestroyMenu(menu);
}

void ShowContextMenu(const MainWindowControls& controls, HWND clicked, int x, int y) {
  if (clicked && clicked == PaceOverlayView.Window()) {
    ShowOverlayMenu(controls, clicked, x, y);
    return;
  }
  HWND raceTable = controls.raceTable;
  if (!raceTable || clicked != raceTable) return;
  // From the keyboard the point is (-1, -1), which on a desktop with a monitor left of or
  // above the main one can lie inside the header: the keyboard always gets the Edit menu.
  const bool fromKeyboard = x == -1 && y == -1;
  RECT headerRect = {};
  HWND header = reinterpret_cast<HWND>(SendMessageW(raceTable, LVM_GETHEADER, 0, 0));
  const POINT clickedAt = {x, y};
  const bool inHeader =
      !fromKeyboard && header && GetWindowRect(header, &headerRect) && PtInRect(&headerRect, clickedAt);
  const int position = inHeader ? kMenuView : kMenuEdit;
  if (fromKeyboard) {
    // Asked for from the keyboard: at the first selected row's icon, else the table's corner.
    POINT at = {0, 0};
    const int row = int(SendMessageW(raceTable, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    RECT icon = {};
    icon.left = LVIR_ICON;
    if (row != -1 && SendMessageW(raceTable, LVM_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&icon))) {
      at = {(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
    }
    MapWindowPoints(raceTable, nullptr, &at, 1);
    x = short(at.x);
    y = short(at.y);
  }
  HMENU menu = LoadMenuW(AppInstance, MAKEINTRESOURCEW(IDR_MAIN));
  if (!menu) return;
  if (HMENU submenu = GetSubMenu(menu, position)) {
    PrepareMenuPopup(raceTable, submenu, position, false);
    // On the rows the Edit menu also opens the chart of the row clicked.
    if (position == kMenuEdit) {
      AppendMenuW(submenu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(submenu, MF_STRING, IDM_RACE_CHART, L"Race &Chart");
    }
    TrackPopupMenu(submenu, TPM_RIGHTBUTTON, x, y, 0, controls.window, nullptr);
  }
  DestroyMenu(menu);
}
