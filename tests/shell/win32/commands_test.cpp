// Commands, menu states, the About box and the export file on the real main window, list
// view, menus and dialogs, hidden.
#include "shell/win32/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chart/win32/race_chart_window.h"
#include "monitor/monitor.h"
#include "monitor/win32/live_frames.h"
#include "monitor/win32/pace_bar.h"
#include "resource.h"
#include "shell/menu_rules.h"
#include "shell/win32/about_box.h"
#include "table/export.h"
#include "table/race_table.h"
#include "table/win32/export_file.h"
#include "table/win32/file_work.h"
#include "table/win32/list_view_table.h"
#include "common/win32/win_fixture.h"

namespace {

// What a timer saw of the modal window that it closed: its caption, its texts and its owner.
struct ModalSeen {
  HWND owner = nullptr;   // the window the modal box must belong to
  UINT closeMessage = WM_COMMAND;
  WPARAM closeWParam = IDOK;
  bool seen = false;
  std::wstring caption;
  std::wstring texts;     // the texts of its children, one per line
  HWND boxOwner = nullptr;
};
ModalSeen* Watch = nullptr;

BOOL CALLBACK CollectText(HWND child, LPARAM) {
  wchar_t text[1024] = L"";
  GetWindowTextW(child, text, 1024);
  Watch->texts += text;
  Watch->texts += L"\n";
  return TRUE;
}

BOOL CALLBACK FindModal(HWND window, LPARAM found) {
  if (IsWindowVisible(window) && GetWindow(window, GW_OWNER) == Watch->owner) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

// Runs inside the modal box's own message loop: reads the box once it is up, then closes it.
void CALLBACK CloseModal(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindModal, reinterpret_cast<LPARAM>(&box));
  if (!box) return;
  KillTimer(nullptr, timer);
  Watch->seen = true;
  Watch->boxOwner = GetWindow(box, GW_OWNER);
  wchar_t caption[256] = L"";
  GetWindowTextW(box, caption, 256);
  Watch->caption = caption;
  EnumChildWindows(box, CollectText, 0);
  PostMessageW(box, Watch->closeMessage, Watch->closeWParam, 0);
}

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    window = CreateHiddenMainWindow();
    ASSERT_NE(window, nullptr);
    Watch = &seen;
    seen.owner = window;
  }
  void TearDown() override {
    Watch = nullptr;
    if (window && IsWindow(window)) DestroyWindow(window);
    DrainMessages();
    DeleteSettingsKey();
  }

  // Rows labelled 1..n, each with a map name and a race time.
  void AddRaces(int n) {
    for (int race = 1; race <= n; ++race) {
      AddRaceRow(Outputs.RaceTable, race);
      SetRaceCell(Outputs.RaceTable, race, u"Map Name", u"Test Track");
      SetRaceCell(Outputs.RaceTable, race, u"Race Time", race % 2 ? u"0:38.900" : u"0:9.000");
    }
  }
  static void Select(std::initializer_list<int> rows) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    SendMessageW(RaceTable, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_SELECTED;
    for (int row : rows) SendMessageW(RaceTable, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
  }
  static std::vector<int> Selected() {
    std::vector<int> rows;
    for (int r = int(SendMessageW(RaceTable, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); r != -1;
         r = int(SendMessageW(RaceTable, LVM_GETNEXTITEM, r, LVNI_SELECTED)))
      rows.push_back(r);
    return rows;
  }
  static std::vector<std::wstring> Labels() {
    std::vector<std::wstring> labels;
    const int rows = int(SendMessageW(RaceTable, LVM_GETITEMCOUNT, 0, 0));
    for (int r = 0; r < rows; ++r) {
      wchar_t text[256] = L"";
      LVITEMW item{};
      item.pszText = text;
      item.cchTextMax = 256;
      SendMessageW(RaceTable, LVM_GETITEMTEXTW, r, reinterpret_cast<LPARAM>(&item));
      labels.push_back(text);
    }
    return labels;
  }
  static int Columns() { return Outputs.RaceTable->ColumnCount(); }

  // The state of a menu-bar item after its submenu was prepared as when it opens.
  UINT PreparedState(int position, UINT command) {
    HMENU submenu = GetSubMenu(GetMenu(window), position);
    EXPECT_NE(submenu, nullptr);
    SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(submenu), MAKELPARAM(position, FALSE));
    return GetMenuState(submenu, command, MF_BYCOMMAND);
  }
  bool Enabled(int position, UINT command) { return !(PreparedState(position, command) & (MF_GRAYED | MF_DISABLED)); }
  bool Checked(int position, UINT command) { return (PreparedState(position, command) & MF_CHECKED) != 0; }

  HWND window = nullptr;
  ModalSeen seen;
};

// View > Compare With: one of its two items carries a bullet; the choice is stored on close.
TEST_F(Commands, CompareWithIsARadioChoiceThatIsStored) {
  const UINT personal = PreparedState(kMenuView, IDM_COMPARE_PERSONAL_BEST);
  EXPECT_TRUE(personal & MF_CHECKED);
  EXPECT_TRUE(personal & MFT_RADIOCHECK);
  EXPECT_FALSE(PreparedState(kMenuView, IDM_COMPARE_SESSION_BEST) & MF_CHECKED);

  SendMessageW(window, WM_COMMAND, IDM_COMPARE_SESSION_BEST, 0);
  EXPECT_EQ(Settings.CompareWith, uint32_t(kCompareSessionBest));
  const UINT session = PreparedState(kMenuView, IDM_COMPARE_SESSION_BEST);
  EXPECT_TRUE(session & MF_CHECKED);
  EXPECT_TRUE(session & MFT_RADIOCHECK);
  EXPECT_FALSE(PreparedState(kMenuView, IDM_COMPARE_PERSONAL_BEST) & MF_CHECKED);
  SendMessageW(window, WM_COMMAND, IDM_COMPARE_SESSION_BEST, 0);
  EXPECT_EQ(Settings.CompareWith, uint32_t(kCompareSessionBest)) << "choosing it again keeps it";

  DestroyWindow(window);
  DrainMessages();
  DWORD stored = 7, size = sizeof stored;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Quorvel\\Lapscope", L"CompareWith", RRF_RT_REG_DWORD, nullptr,
                         &stored, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(stored, 0u);
}

// View > Pace Bar: a check mark that shows and hides the bar, stored on close and followed by
// the next window.
TEST_F(Commands, PaceBarIsACheckMarkThatShowsTheBarAndIsStored) {
  HWND bar = PaceBarView.Window();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(Checked(kMenuView, IDM_PACE_BAR)) << "on by default";
  EXPECT_TRUE(GetWindowLongPtrW(bar, GWL_STYLE) & WS_VISIBLE);
  SendMessageW(window, WM_COMMAND, IDM_PACE_BAR, 0);
  EXPECT_EQ(Settings.PaceBar, 0u);
  EXPECT_FALSE(Checked(kMenuView, IDM_PACE_BAR));
  EXPECT_FALSE(GetWindowLongPtrW(bar, GWL_STYLE) & WS_VISIBLE);
  EXPECT_EQ(Outputs.Pace, &PaceViews) << "hidden, it still keeps the pace";

  DestroyWindow(window);
  DrainMessages();
  DWORD stored = 7, size = sizeof stored;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Quorvel\\Lapscope", L"PaceBar", RRF_RT_REG_DWORD, nullptr,
                         &stored, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(stored, 0u);

  ResetBaseState();
  window = CreateHiddenMainWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Settings.PaceBar, 0u);
  EXPECT_FALSE(Checked(kMenuView, IDM_PACE_BAR));
  EXPECT_FALSE(GetWindowLongPtrW(PaceBarView.Window(), GWL_STYLE) & WS_VISIBLE) << "off from the start";
  SendMessageW(window, WM_COMMAND, IDM_PACE_BAR, 0);
  EXPECT_TRUE(Checked(kMenuView, IDM_PACE_BAR));
  EXPECT_TRUE(GetWindowLongPtrW(PaceBarView.Window(), GWL_STYLE) & WS_VISIBLE);
}

TEST_F(Commands, MenuBarStatesFollowTheTableAndTheSettings) {
  EXPECT_FALSE(Enabled(kMenuFile, IDM_EXPORT));
  EXPECT_TRUE(Enabled(kMenuFile, IDM_EXIT));
  EXPECT_FALSE(Enabled(kMenuEdit, IDM_DELETE));
  EXPECT_FALSE(Enabled(kMenuEdit, IDM_DELETE_ALL));
  EXPECT_FALSE(Enabled(kMenuEdit, IDM_SELECT_ALL));
  EXPECT_FALSE(Enabled(kMenuView, IDM_AUTOFIT));

  AddRaces(3);
  Select({1});
  EXPECT_TRUE(Enabled(kMenuFile, IDM_EXPORT));
  for (UINT id : {IDM_DELETE, IDM_DELETE_ALL, IDM_RENAME, IDM_SELECT_ALL, IDM_INVERT_SELECTION}) {
    EXPECT_TRUE(Enabled(kMenuEdit, id)) << id;
  }
  Select({0, 2});
  EXPECT_FALSE(Enabled(kMenuEdit, IDM_RENAME));
  EXPECT_TRUE(Enabled(kMenuEdit, IDM_DELETE));

  // All rows gone: the columns stay, and so do Delete All and Autofit.
  RunCommand({window, RaceTable}, IDM_SELECT_ALL);
  RunCommand({window, RaceTable}, IDM_DELETE);
  EXPECT_EQ(SendMessageW(RaceTable, LVM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_FALSE(Enabled(kMenuFile, IDM_EXPORT));
  EXPECT_TRUE(Enabled(kMenuEdit, IDM_DELETE_ALL));
  EXPECT_TRUE(Enabled(kMenuView, IDM_AUTOFIT));

  // Check marks: Auto Remove and every column command, read from the settings each time.
  Settings.AutoDelete = 1;
  Settings.Columns = kColumnDate | kColumnCheckpointSpeeds;
  EXPECT_TRUE(Checked(kMenuEdit, IDM_AUTO_REMOVE));
  EXPECT_TRUE(Checked(kMenuView, IDM_VIEW_DATE));
  EXPECT_TRUE(Checked(kMenuView, IDM_VIEW_CHECKPOINT_SPEEDS));
  EXPECT_FALSE(Checked(kMenuView, IDM_VIEW_SECTOR_TIMES));
  RunCommand({window, RaceTable}, IDM_AUTO_REMOVE);
  RunCommand({window, RaceTable}, IDM_VIEW_DATE);
  RunCommand({window, RaceTable}, IDM_VIEW_SECTOR_TIMES);
  EXPECT_FALSE(Checked(kMenuEdit, IDM_AUTO_REMOVE));
  EXPECT_FALSE(Checked(kMenuView, IDM_VIEW_DATE));
  EXPECT_TRUE(Checked(kMenuView, IDM_VIEW_SECTOR_TIMES));
  EXPECT_EQ(Settings.Columns, kColumnSectorTimes | kColumnCheckpointSpeeds);
  // Keep Race Traces, on by default, flips with its command.
  EXPECT_TRUE(Checked(kMenuFile, IDM_KEEP_RACE_TRACES));
  RunCommand({window, RaceTable}, IDM_KEEP_RACE_TRACES);
  EXPECT_FALSE(Checked(kMenuFile, IDM_KEEP_RACE_TRACES));
  EXPECT_EQ(Settings.KeepRaceTraces, 0u);
  RunCommand({window, RaceTable}, IDM_KEEP_RACE_TRACES);
  EXPECT_TRUE(Checked(kMenuFile, IDM_KEEP_RACE_TRACES));

  // The system menu is left alone.
  HMENU system = GetSystemMenu(window, FALSE);
  const UINT before = GetMenuState(system, SC_CLOSE, MF_BYCOMMAND);
  SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(system), MAKELPARAM(1, TRUE));
  EXPECT_EQ(GetMenuState(system, SC_CLOSE, MF_BYCOMMAND), before);
}

TEST_F(Commands, DeleteInvertAndDeleteAllWorkOnTheSelection) {
  AddRaces(5);
  Select({1, 3});
  SendMessageW(window, WM_COMMAND, IDM_DELETE, 0);
  EXPECT_EQ(Labels(), (std::vector<std::wstring>{L"1", L"3", L"5"}));
  EXPECT_EQ(Monitor.RaceNumber, 0);  // race numbers are the recorder's; deleting changes none

  Select({0});
  SendMessageW(window, WM_COMMAND, IDM_INVERT_SELECTION, 0);
  EXPECT_EQ(Selected(), (std::vector<int>{1, 2}));
  SendMessageW(window, WM_COMMAND, IDM_SELECT_ALL, 0);
  EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));

  SendMessageW(window, WM_COMMAND, IDM_DELETE_ALL, 0);
  EXPECT_EQ(Labels(), std::vector<std::wstring>{});
  EXPECT_EQ(Columns(), 0);
}

TEST_F(Commands, DisabledCommandsDoNothing) {
  AddRaces(3);
  Select({0, 2});
  SendMessageW(window, WM_COMMAND, IDM_RENAME, 0);  // two rows selected
  EXPECT_EQ(SendMessageW(RaceTable, LVM_GETEDITCONTROL, 0, 0), 0);

  RunCommand({window, RaceTable}, IDM_DELETE_ALL);
  // Export on an empty table opens no dialog (the timer would close and note one).
  SetTimer(nullptr, 0, 100, CloseModal);
  seen.closeWParam = IDCANCEL;
  RunCommand({window, RaceTable}, IDM_EXPORT);
  MSG message;
  for (int i = 0; i < 5; ++i) {
    Sleep(100);
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  EXPECT_FALSE(seen.seen);
}

// The first command of the pop-up menu that shows, read from inside its own loop; then the
// menu is closed.
UINT PopupFirstCommand = 0;
void CALLBACK ReadAndClosePopup(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND popup = FindWindowW(L"#32768", nullptr);
  if (!popup || !IsWindowVisible(popup)) return;
  KillTimer(nullptr, timer);
  HMENU menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
  PopupFirstCommand = menu ? GetMenuItemID(menu, 0) : UINT(-2);
  EndMenu();
}

// The context menu from the mouse follows the point; from the keyboard the point is (-1, -1),
// which lies inside the header when a monitor stands left of and above the main one (here the
// window is moved so that its header covers that point): still the Edit menu.
TEST_F(Commands, KeyboardContextMenuIsTheEditMenuWhereverTheHeaderIs) {
  AddRaces(2);
  HWND header = reinterpret_cast<HWND>(SendMessageW(RaceTable, LVM_GETHEADER, 0, 0));
  ASSERT_NE(header, nullptr);
  SetWindowPos(window, nullptr, 0, 0, 800, 500, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT frame{}, headerRect{};
  GetWindowRect(window, &frame);
  GetWindowRect(header, &headerRect);
  SetWindowPos(window, nullptr, frame.left - headerRect.left - 20, frame.top - headerRect.top - 3, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  GetWindowRect(header, &headerRect);
  const POINT keyboard = {-1, -1};
  ASSERT_TRUE(PtInRect(&headerRect, keyboard)) << "the header covers (-1, -1): " << headerRect.left << ","
                                                << headerRect.top << " " << headerRect.right << "," << headerRect.bottom;

  RECT row{};
  row.left = LVIR_BOUNDS;
  ASSERT_TRUE(SendMessageW(RaceTable, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)));
  MapWindowPoints(RaceTable, nullptr, reinterpret_cast<POINT*>(&row), 2);
  struct Case {
    const char* what;
    int x, y;
    UINT firstCommand;
  } cases[] = {
      {"keyboard", -1, -1, IDM_DELETE},
      {"mouse on the header", headerRect.left + 30, (headerRect.top + headerRect.bottom) / 2, IDM_VIEW_DATE},
      // Only both coordinates at -1 mean the keyboard: -1 alone is a real point left of the main monitor.
      {"mouse on the header at x -1", -1, (headerRect.top + headerRect.bottom) / 2, IDM_VIEW_DATE},
      {"mouse on a row", row.left + 30, (row.top + row.bottom) / 2, IDM_DELETE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PopupFirstCommand = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, ReadAndClosePopup);
    SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(RaceTable), MAKELPARAM(c.x, c.y));
    KillTimer(nullptr, timer);
    EXPECT_EQ(PopupFirstCommand, c.firstCommand);
  }
}

// The rows' menu ends with Race Chart; the race chart opens once, for the selected row.
UINT PopupLastCommand = 0;
void CALLBACK ReadLastAndClosePopup(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND popup = FindWindowW(L"#32768", nullptr);
  if (!popup || !IsWindowVisible(popup)) return;
  KillTimer(nullptr, timer);
  HMENU menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
  PopupLastCommand = menu ? GetMenuItemID(menu, GetMenuItemCount(menu) - 1) : UINT(-2);
  EndMenu();
}

TEST_F(Commands, RaceChartOpensOnceForTheSelectedRow) {
  AddRaces(3);
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, ReadLastAndClosePopup);
  SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(RaceTable), MAKELPARAM(-1, -1));
  KillTimer(nullptr, timer);
  EXPECT_EQ(PopupLastCommand, UINT(IDM_RACE_CHART));
  EXPECT_TRUE(Enabled(kMenuView, IDM_RACE_CHART));

  Select({1});
  RunCommand({window, RaceTable}, IDM_RACE_CHART);
  HWND chart = RaceChart.window;
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(RaceChart.race.name, u"Race 2");
  EXPECT_EQ(SendMessageW(RaceChart.racePicker, CB_GETCOUNT, 0, 0), 4);  // the race under way and three rows
  EXPECT_EQ(RaceChart.reference.name, u"Personal Best");
  // Not stored (the rows were made by hand): said so, nothing drawn, nothing broken.
  EXPECT_FALSE(RaceChart.race.found);
  EXPECT_EQ(RaceChart.notice, u"Race 2: nothing to show yet.\r\nPersonal Best: nothing to show yet.");
  Select({2});
  RunCommand({window, RaceTable}, IDM_RACE_CHART);
  EXPECT_EQ(RaceChart.window, chart);
  EXPECT_EQ(RaceChart.race.name, u"Race 3");
  // Closing the main window closes the chart with it.
  DestroyWindow(window);
  window = nullptr;
  EXPECT_EQ(RaceChart.window, nullptr);
  EXPECT_FALSE(IsWindow(chart));
}

TEST_F(Commands, AutofitFitsEveryColumnAndRemovesTheTemporaryOne) {
  AddRaces(2);
  const int columns = Columns();
  for (int i = 0; i < columns; ++i) SendMessageW(RaceTable, LVM_SETCOLUMNWIDTH, i, 3);
  RunCommand({window, RaceTable}, IDM_AUTOFIT);
  EXPECT_EQ(Columns(), columns);
  for (int i = 0; i < columns; ++i) {
    const int width = int(SendMessageW(RaceTable, LVM_GETCOLUMNWIDTH, i, 0));
    wchar_t title[64] = L"";
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = title;
    column.cchTextMax = 64;
    SendMessageW(RaceTable, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    EXPECT_GT(width, int(SendMessageW(RaceTable, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(title)))) << i;
    EXPECT_LT(width, 300) << "column " << i << " took the rest of the control";
  }
}

TEST_F(Commands, HeaderClickSortsTheListViewWithArrows) {
  AddRaces(4);
  NMLISTVIEW click{};
  click.hdr.hwndFrom = RaceTable;
  click.hdr.idFrom = IDC_RACE_LIST;
  click.hdr.code = LVN_COLUMNCLICK;
  click.iItem = -1;
  click.iSubItem = 0;
  HWND header = reinterpret_cast<HWND>(SendMessageW(RaceTable, LVM_GETHEADER, 0, 0));
  auto arrow = [&](int column) {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    SendMessageW(header, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item));
    return item.fmt & (HDF_SORTUP | HDF_SORTDOWN);
  };
  Outputs.RaceTable->SetCell(0, 0, u"12");  // an edited label
  SendMessageW(window, WM_NOTIFY, IDC_RACE_LIST, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(Labels(), (std::vector<std::wstring>{L"2", L"3", L"4", L"12"}));
  EXPECT_EQ(arrow(0), HDF_SORTUP);
  SendMessageW(window, WM_NOTIFY, IDC_RACE_LIST, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(Labels(), (std::vector<std::wstring>{L"12", L"4", L"3", L"2"}));
  EXPECT_EQ(arrow(0), HDF_SORTDOWN);
  // Race times that put the rows in an order of their own, unlike the labels' either way or
  // the map names' (all the same): shorter texts first, then by their units.
  const char16_t* times[] = {u"0:38.900", u"0:9.000", u"1:02.500", u"0:12.000"};  // races 1-4
  for (int row = 0; row < 4; ++row) {
    const int race = Outputs.RaceTable->RowItemData(row);
    Outputs.RaceTable->SetCell(row, 2, times[race - 1]);
  }
  click.iSubItem = 2;
  SendMessageW(window, WM_NOTIFY, IDC_RACE_LIST, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(Labels(), (std::vector<std::wstring>{L"2", L"4", L"12", L"3"}));
  EXPECT_EQ(arrow(0), 0);
  EXPECT_EQ(arrow(2), HDF_SORTUP);
  SendMessageW(window, WM_NOTIFY, IDC_RACE_LIST, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(Labels(), (std::vector<std::wstring>{L"3", L"12", L"4", L"2"}));
  EXPECT_EQ(arrow(2), HDF_SORTDOWN);
  // Cells still reach their race's row after the sort.
  ColumnCursor = 3;
  SetRaceCell(Outputs.RaceTable, 1, u"Top Speed", u"250 km/h");
  const std::vector<std::wstring> labels = Labels();
  for (int row = 0; row < 4; ++row) {
    char16_t cell[kCellUnits];
    Outputs.RaceTable->GetCell(row, 3, cell);
    EXPECT_EQ(std::u16string(cell), labels[row] == L"12" ? u"250 km/h" : u"") << row;
  }
}

TEST_F(Commands, AboutBoxShowsTheValuesInForce) {
  struct Case {
    uint32_t version, rumble, fullspeed;
    const wchar_t* lines[3];
  } cases[] = {
      {3, 1, 85, {L"Telemetry Interface Version: 3", L"Rumble Intensity Threshold: 1 %", L"Full Throttle Threshold: 85 %"}},
      {2, 1, 90, {L"Telemetry Interface Version: 2", L"Rumble Intensity Threshold: 1 %", L"Full Throttle Threshold: 90 %"}},
      {4294967295u, 100, 0,
       {L"Telemetry Interface Version: 4294967295", L"Rumble Intensity Threshold: 100 %", L"Full Throttle Threshold: 0 %"}},
  };
  for (const Case& c : cases) {
    Monitor.LastInterfaceVersion = c.version;
    Settings.RumbleIntensityThreshold = c.rumble;
    Settings.FullspeedThreshold = c.fullspeed;
    HWND box = CreateDialogParamW(AppInstance, MAKEINTRESOURCEW(IDD_ABOUT), window, AboutDialogProc, 0);
    ASSERT_NE(box, nullptr);
    wchar_t text[256];
    GetWindowTextW(box, text, 256);
    EXPECT_STREQ(text, L"About Lapscope");
    for (int i = 0; i < 3; ++i) {
      GetDlgItemTextW(box, IDC_INTERFACE_VERSION + i, text, 256);
      EXPECT_STREQ(text, c.lines[i]);
    }
    DestroyWindow(box);
  }
}

TEST_F(Commands, AboutCommandRunsTheBoxModallyUntilOkCancelOrClose) {
  struct Case {
    UINT message;
    WPARAM wParam;
  } cases[] = {{WM_COMMAND, IDOK}, {WM_COMMAND, IDCANCEL}, {WM_SYSCOMMAND, SC_CLOSE}};
  for (const Case& c : cases) {
    seen = ModalSeen{};
    seen.owner = window;
    seen.closeMessage = c.message;
    seen.closeWParam = c.wParam;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, CloseModal);
    RunCommand({window, RaceTable}, IDM_ABOUT);  // returns once the box is closed
    KillTimer(nullptr, timer);
    EXPECT_TRUE(seen.seen);
    EXPECT_EQ(seen.boxOwner, window);
    EXPECT_EQ(seen.caption, L"About Lapscope");
    EXPECT_NE(seen.texts.find(L"Lapscope 1.2.4\n"), std::wstring::npos) << std::string(seen.texts.begin(), seen.texts.end());
    EXPECT_NE(seen.texts.find(L"Telemetry Interface Version: 3\n"), std::wstring::npos);
    EXPECT_NE(seen.texts.find(L"Full Throttle Threshold: 85 %\n"), std::wstring::npos);
  }
}

// The export file: written whole or not at all, and a failure is told to the user.
class ExportFile : public Commands {
 protected:
  void SetUp() override {
    Commands::SetUp();
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    folder = std::wstring(base) + L"lapscope-export-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(++counter) + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    AddRaces(2);
  }
  void TearDown() override {
    for (const std::wstring& name : FilesInFolder()) {
      SetFileAttributesW((folder + name).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW((folder + name).c_str());
    }
    RemoveDirectoryW(folder.c_str());
    Commands::TearDown();
  }
  void Target(const std::wstring& name) {
    const std::wstring path = folder + name;
    ASSERT_LT(path.size(), size_t(kPathUnits));
    for (size_t i = 0; i <= path.size(); ++i) Exporting.ExportFileName[i] = char16_t(path.c_str()[i]);
  }
  bool TouchFile(const std::wstring& name, const std::string& bytes) {
    HANDLE file = CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return written == bytes.size();
  }
    std::vector<std::wstring> FilesInFolder() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      if (found.cFileName[0] != L'.') names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
  }
  std::string Bytes(const std::wstring& name) const {
    std::string bytes;
    HANDLE file = CreateFileW((folder + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
  }
  std::string Expected(bool csv) {
    std::string bytes;
    WriteRaceTable(Outputs.RaceTable, csv, bytes);
    return bytes;
  }
  // Runs the writer with a timer ready to read and close a message box.
  int Export(bool csv) {
    seen.closeWParam = IDOK;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, CloseModal);
    const int result = ExportRaceTable(window, Outputs.RaceTable, csv);
    KillTimer(nullptr, timer);
    return result;
  }

  std::wstring folder;
  static unsigned counter;
};
unsigned ExportFile::counter = 0;

TEST_F(ExportFile, WritesTheTableAndReplacesAnExistingFile) {
  Target(L"spring.csv");
  ASSERT_TRUE(TouchFile(L"spring.csv", "an older, longer export that must go entirely"));
  EXPECT_EQ(Export(true), 1);
  EXPECT_FALSE(seen.seen) << "no message on success";
  EXPECT_EQ(Bytes(L"spring.csv"), Expected(true));
  EXPECT_EQ(Bytes(L"spring.csv").compare(0, 17, "\xEF\xBB\xBFRace,Map Name,"), 0);
  EXPECT_EQ(FilesInFolder(), std::vector<std::wstring>{L"spring.csv"});  // no temporary file left

  Target(L"Winter 03.txt");
  EXPECT_EQ(Export(false), 1);
  EXPECT_EQ(Bytes(L"Winter 03.txt"), Expected(false));
}

TEST_F(ExportFile, ReadOnlyTargetStaysUnchangedAndTheUserIsTold) {
  Target(L"kept.txt");
  ASSERT_TRUE(TouchFile(L"kept.txt", "precious"));
  ASSERT_TRUE(SetFileAttributesW((folder + L"kept.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(Export(false), 0);
  EXPECT_EQ(Bytes(L"kept.txt"), "precious");
  EXPECT_EQ(FilesInFolder(), std::vector<std::wstring>{L"kept.txt"});
  ASSERT_TRUE(seen.seen) << "a message box must tell of the failure";
  EXPECT_EQ(seen.boxOwner, window);
  EXPECT_NE(seen.texts.find(folder + L"kept.txt"), std::wstring::npos) << std::string(seen.texts.begin(), seen.texts.end());
}

TEST_F(ExportFile, MissingFolderIsToldAndNothingIsWritten) {
  Target(L"gone\\spring.txt");
  EXPECT_EQ(Export(false), 0);
  ASSERT_TRUE(seen.seen);
  EXPECT_NE(seen.texts.find(folder + L"gone\\spring.txt"), std::wstring::npos);
  EXPECT_TRUE(FilesInFolder().empty());
}

// Replacing an existing file keeps what belongs to it: its attributes and its streams (as
// far as Wine keeps them: it has no security descriptors of files to keep).
TEST_F(ExportFile, ReplacingKeepsTheTargetsAttributesAndStreams) {
  Target(L"kept.txt");
  ASSERT_TRUE(TouchFile(L"kept.txt", "older export"));
  ASSERT_TRUE(TouchFile(L"kept.txt:note", "the user's note"));
  const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
  ASSERT_TRUE(SetFileAttributesW((folder + L"kept.txt").c_str(), attributes));
  EXPECT_EQ(Export(false), 1);
  EXPECT_FALSE(seen.seen);
  EXPECT_EQ(Bytes(L"kept.txt"), Expected(false));
  EXPECT_EQ(GetFileAttributesW((folder + L"kept.txt").c_str()) & (attributes | FILE_ATTRIBUTE_READONLY), attributes);
  EXPECT_EQ(Bytes(L"kept.txt:note"), "the user's note");
  for (const std::wstring& name : FilesInFolder()) {
    EXPECT_TRUE(name.compare(0, 8, L"kept.txt") == 0) << "left behind: " << std::string(name.begin(), name.end());
  }
}

// A target whose folder leaves no room for the usual temporary name beside it (259 units in
// all) is still written, through a shorter temporary name.
TEST_F(ExportFile, TargetInAFolderTooLongForTheUsualTemporaryNameIsWritten) {
  struct Case {
    size_t nameLength;  // the target's name; the folder takes the rest of the 259 units
  } cases[] = {{8}, {1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameLength);
    std::wstring deep = folder;
    const size_t folderLength = kPathUnits - 1 - c.nameLength - 1;  // without its closing backslash
    while (deep.size() < folderLength) {
      const size_t part = std::min<size_t>(60, folderLength - deep.size());
      deep += std::wstring(part, L'f');
      ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr)) << deep.size();
      if (deep.size() < folderLength) deep += L"\\";
    }
    ASSERT_EQ(deep.size(), folderLength);
    const std::wstring path = deep + L"\\" + std::wstring(c.nameLength, L'r');
    ASSERT_EQ(path.size(), kPathUnits - 1);
    for (size_t i = 0; i <= path.size(); ++i) Exporting.ExportFileName[i] = char16_t(path.c_str()[i]);
    EXPECT_EQ(Export(false), 1);
    EXPECT_FALSE(seen.seen) << std::string(seen.texts.begin(), seen.texts.end());
    std::string written;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) written.append(buffer, got);
    CloseHandle(file);
    EXPECT_EQ(written, Expected(false));
    // Only the target stands in the deepest folder; then the folders go again.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((deep + L"\\*").c_str(), &found);
    int files = 0;
    if (search != INVALID_HANDLE_VALUE) {
      do {
        if (found.cFileName[0] != L'.') ++files;
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    EXPECT_EQ(files, 1);
    DeleteFileW(path.c_str());
    while (deep.size() > folder.size()) {
      RemoveDirectoryW(deep.c_str());
      deep.resize(deep.find_last_of(L'\\'));
    }
  }
}

// Whatever fails (the target held open by another handle without sharing, a disk that fills
// up at the write or at the close), the user is told, the existing file keeps every byte and
// no temporary file stays behind.
TEST_F(ExportFile, FailuresLeaveTheOldFileIntactAndNoTemporaryFile) {
  struct Case {
    const char* what;
    bool held;
    FileFault fault;
    bool existing;
  } cases[] = {
      {"held open without sharing", true, FileFault::None, true},
      {"disk full at the write", false, FileFault::Write, true},
      {"disk full at the close", false, FileFault::Close, true},
      {"disk full at the write, new file", false, FileFault::Write, false},
      {"disk full at the close, new file", false, FileFault::Close, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen = ModalSeen{};
    seen.owner = window;
    Target(L"races.txt");
    if (c.existing) {
      ASSERT_TRUE(TouchFile(L"races.txt", "the old export, byte for byte"));
    }
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.held) {
      held = CreateFileW((folder + L"races.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    SimulatedFileFault = c.fault;
    const int result = Export(false);
    SimulatedFileFault = FileFault::None;
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);

    EXPECT_EQ(result, 0);
    ASSERT_TRUE(seen.seen) << "a message tells of the failure";
    EXPECT_EQ(seen.caption, L"Export");
    EXPECT_NE(seen.texts.find(folder + L"races.txt"), std::wstring::npos) << std::string(seen.texts.begin(), seen.texts.end());
    if (c.existing) {
      EXPECT_EQ(Bytes(L"races.txt"), "the old export, byte for byte");
      EXPECT_EQ(FilesInFolder(), std::vector<std::wstring>{L"races.txt"});
    } else {
      EXPECT_TRUE(FilesInFolder().empty());
    }
    DeleteFileW((folder + L"races.txt").c_str());
  }
}

// The Save As dialog driven from inside its own loop: the name typed and Save pressed (or the
// dialog cancelled); `accepted` runs once the dialog has taken the name, before the export
// writes; then a timer reads and closes the message that may follow.
struct SaveAsScript {
  std::wstring name;
  bool cancel = false;
  void (*accepted)(const std::wstring&) = nullptr;
  std::wstring acceptedArgument;
  bool done = false;
  UINT_PTR messageTimer = 0;
};
SaveAsScript* Script = nullptr;

void CALLBACK DriveSaveAs(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindModal, reinterpret_cast<LPARAM>(&dialog));
  if (!dialog || Script->done) return;
  KillTimer(nullptr, timer);
  Script->done = true;
  if (Script->cancel) {
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  HWND name = GetDlgItem(dialog, 0x47C) ? GetDlgItem(dialog, 0x47C) : GetDlgItem(dialog, 0x480);  // cmb13, edt1
  SetWindowTextW(name, Script->name.c_str());
  SendMessageW(dialog, WM_COMMAND, IDOK, 0);
  if (Script->accepted) Script->accepted(Script->acceptedArgument);
  Script->messageTimer = SetTimer(nullptr, 0, 50, CloseModal);  // the message that follows, if any
}

void RemoveFolder(const std::wstring& path) { RemoveDirectoryW(path.c_str()); }

class ExportThroughTheDialog : public ExportFile {
 protected:
  void Run(SaveAsScript& script) {
    Script = &script;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, DriveSaveAs);
    RunCommand({window, RaceTable}, IDM_EXPORT);  // returns once the dialog and any message are closed
    KillTimer(nullptr, timer);
    // A message would show within a few timer ticks of the dialog's end.
    for (int i = 0; i < 6; ++i) {
      Sleep(50);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    if (script.messageTimer) KillTimer(nullptr, script.messageTimer);
    Script = nullptr;
  }
};

TEST_F(ExportThroughTheDialog, FolderThatVanishedAfterTheDialogClosedIsTold) {
  const std::wstring gone = folder + L"gone";
  ASSERT_TRUE(CreateDirectoryW(gone.c_str(), nullptr));
  SaveAsScript script;
  script.name = gone + L"\\spring.txt";
  script.accepted = RemoveFolder;
  script.acceptedArgument = gone;
  Run(script);
  EXPECT_TRUE(script.done);
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(Exporting.ExportFileName)), gone + L"\\spring.txt");
  ASSERT_TRUE(seen.seen) << "a message tells of the failure";
  EXPECT_EQ(seen.caption, L"Export");
  EXPECT_NE(seen.texts.find(gone + L"\\spring.txt"), std::wstring::npos) << std::string(seen.texts.begin(), seen.texts.end());
  EXPECT_TRUE(FilesInFolder().empty()) << "nothing written anywhere, no temporary file";
}

TEST_F(ExportThroughTheDialog, CancelledDialogWritesAndShowsNothing) {
  ASSERT_TRUE(TouchFile(L"Test Track.txt", "an earlier export"));
  Target(L"Test Track");
  SaveAsScript script;
  script.cancel = true;
  Run(script);
  EXPECT_TRUE(script.done);
  EXPECT_FALSE(seen.seen) << "no message";
  EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(Exporting.ExportFileName)), folder + L"Test Track");
  EXPECT_EQ(Bytes(L"Test Track.txt"), "an earlier export");
  EXPECT_EQ(FilesInFolder(), std::vector<std::wstring>{L"Test Track.txt"});
}

}  // namespace
