// Commands, menu states, the About box and the export file on the real main window, list
// view, menus and dialogs, hidden.
#include "shell/win32/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/monitor.h"
#include "resource.h"
#include "shell/menu_rules.h"
#include "shell/win32/about_box.h"
#include "table/export.h"
#include "table/race_table.h"
#include "table/sort_edit.h"
#include "table/win32/export_file.h"
#include "table/win32/list_view_table.h"
#include "win_fixture.h"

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
// The timer and window callbacks below are plain functions with no way to the fixture, so they
// reach the running test's ModalSeen through this pointer. SetUp aims it at the fixture's member
// and TearDown clears it.
ModalSeen* Watch = nullptr;

// Adds one line to Watch->texts for each child, an empty line for a child without text. Returning
// TRUE keeps the enumeration going to the last child.
BOOL CALLBACK CollectText(HWND child, LPARAM) {
  wchar_t text[1024] = L"";
  GetWindowTextW(child, text, 1024);
  Watch->texts += text;
  Watch->texts += L"\n";
  return TRUE;
}

// Takes the first visible window owned by Watch->owner and hands it back through the pointer in
// `found`. FALSE ends the enumeration there; if nothing matches, the caller's handle stays null.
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
  // No box yet: the timer is left running, so the next tick looks again.
  if (!box) return;
  // Stopped before the close is posted, so that a later tick does not read the box again or post a
  // second close.
  KillTimer(nullptr, timer);
  Watch->seen = true;
  Watch->boxOwner = GetWindow(box, GW_OWNER);
  wchar_t caption[256] = L"";
  GetWindowTextW(box, caption, 256);
  Watch->caption = caption;
  EnumChildWindows(box, CollectText, 0);
  // Posted, not sent, so that this timer procedure returns before the box handles the message and
  // ends its loop.
  PostMessageW(box, Watch->closeMessage, Watch->closeWParam, 0);
}

// Gives each test reset program state, a hidden main window and Watch aimed at its own record. The
// helpers read the real list view and menus with window messages, so a test sees what the controls
// hold and not only what the table object says.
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
    // A null or already destroyed window is passed over, since TearDown also runs after a failed
    // ASSERT in SetUp.
    if (window && IsWindow(window)) DestroyWindow(window);
    DrainMessages();
    DeleteSettingsKey();
  }

  // Rows labelled 1..n, each with a map name and a race time.
  void AddRaces(int n) {
    for (int race = 1; race <= n; ++race) {
      AddRaceRow(Outputs.RaceTable, race);
      SetRaceCell(Outputs.RaceTable, race, u"Map Name", u"Test Track");
      // Odd races take 38.9 s and even ones 9 s. Compared as text, "0:38.900" would come before
      // "0:9.000"; compared as times it comes after, so a sort test can tell the two apart.
      SetRaceCell(Outputs.RaceTable, race, u"Race Time", race % 2 ? u"0:38.900" : u"0:9.000");
    }
  }
  static void Select(std::initializer_list<int> rows) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    // Item -1 addresses every row, and a zero state under the LVIS_SELECTED mask clears the
    // selection. The rows given are therefore the whole selection afterwards, and an empty list
    // selects none.
    SendMessageW(RaceTable, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_SELECTED;
    for (int row : rows) SendMessageW(RaceTable, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
  }
  static std::vector<int> Selected() {
    std::vector<int> rows;
    // LVM_GETNEXTITEM searches after the given row, so -1 starts at row 0 and the rows come out in
    // ascending order. It answers -1 when no selected row is left.
    for (int r = int(SendMessageW(RaceTable, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); r != -1;
         r = int(SendMessageW(RaceTable, LVM_GETNEXTITEM, r, LVNI_SELECTED)))
      rows.push_back(r);
    return rows;
  }
  // The text of column 0 for each row, in the order the list view shows them; iSubItem stays 0
  // from the initialiser.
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
    // Windows sends this message just before a submenu opens. Sending it by hand lets the window
    // set the item states without showing a menu. The low word is the submenu's position, and
    // FALSE in the high word says it is not the system menu.
    SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(submenu), MAKELPARAM(position, FALSE));
    return GetMenuState(submenu, command, MF_BYCOMMAND);
  }
  // Either bit counts as disabled. For a command that the submenu lacks, GetMenuState returns all
  // bits set, so that counts as disabled too.
  bool Enabled(int position, UINT command) { return !(PreparedState(position, command) & (MF_GRAYED | MF_DISABLED)); }
  bool Checked(int position, UINT command) { return (PreparedState(position, command) & MF_CHECKED) != 0; }

  HWND window = nullptr;
  ModalSeen seen;
};

TEST_F(Commands, MenuBarStatesFollowTheTableAndTheSettings) {
  // The table starts with neither rows nor columns, so the commands that work on them are grey
  // while Exit stays available.
  EXPECT_FALSE(Enabled(kMenuFile, IDM_EXPORT));
  EXPECT_TRUE(Enabled(kMenuFile, IDM_EXIT));
  EXPECT_FALSE(Enabled(kMenuEdit, IDM_DELETE));
  EXPECT_FALSE(Enabled(kMenuEdit, IDM_DELETE_ALL));
  EXPECT_FALSE(Enabled(kMenuEdit, IDM_SELECT_ALL));
  EXPECT_FALSE(Enabled(kMenuView, IDM_AUTOFIT));

  AddRaces(3);
  // One selected row is the case in which Rename is available together with the commands for any
  // selection.
  Select({1});
  EXPECT_TRUE(Enabled(kMenuFile, IDM_EXPORT));
  for (UINT id : {IDM_DELETE, IDM_DELETE_ALL, IDM_RENAME, IDM_SELECT_ALL, IDM_INVERT_SELECTION}) {
    EXPECT_TRUE(Enabled(kMenuEdit, id)) << id;
  }
  Select({0, 2});
  // Rename works on a single row, so a second selected row turns it off while Delete stays on.
  EXPECT_FALSE(Enabled(kMenuEdit, IDM_RENAME));
  EXPECT_TRUE(Enabled(kMenuEdit, IDM_DELETE));

  // All rows gone: the columns stay, and so do Delete All and Autofit.
  RunCommand(window, IDM_SELECT_ALL);
  RunCommand(window, IDM_DELETE);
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
  RunCommand(window, IDM_AUTO_REMOVE);
  RunCommand(window, IDM_VIEW_DATE);
  RunCommand(window, IDM_VIEW_SECTOR_TIMES);
  EXPECT_FALSE(Checked(kMenuEdit, IDM_AUTO_REMOVE));
  EXPECT_FALSE(Checked(kMenuView, IDM_VIEW_DATE));
  EXPECT_TRUE(Checked(kMenuView, IDM_VIEW_SECTOR_TIMES));
  // Starting from date and checkpoint speeds, the two commands took date out and put sector times
  // in; checkpoint speeds was not touched.
  EXPECT_EQ(Settings.Columns, kColumnSectorTimes | kColumnCheckpointSpeeds);

  // The system menu is left alone.
  HMENU system = GetSystemMenu(window, FALSE);
  const UINT before = GetMenuState(system, SC_CLOSE, MF_BYCOMMAND);
  // TRUE in the high word marks the system menu. Position 1 is also a valid place on the menu bar,
  // so the handler has to look at the flag and not at the position alone.
  SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(system), MAKELPARAM(1, TRUE));
  EXPECT_EQ(GetMenuState(system, SC_CLOSE, MF_BYCOMMAND), before);
}

TEST_F(Commands, DeleteInvertAndDeleteAllWorkOnTheSelection) {
  AddRaces(5);
  // Rows count from 0, so rows 1 and 3 are the races labelled 2 and 4, and 1, 3 and 5 remain.
  Select({1, 3});
  // Sent as WM_COMMAND, the way a menu choice arrives, so the window procedure's dispatch is
  // tested along with the command.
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
  // Delete All takes the columns as well, whereas Delete leaves them even when no row remains.
  EXPECT_EQ(Columns(), 0);
}

TEST_F(Commands, DisabledCommandsDoNothing) {
  AddRaces(3);
  Select({0, 2});
  SendMessageW(window, WM_COMMAND, IDM_RENAME, 0);  // two rows selected
  // The list view returns its label edit control only while a label is being edited, so 0 means
  // that no rename began.
  EXPECT_EQ(SendMessageW(RaceTable, LVM_GETEDITCONTROL, 0, 0), 0);

  RunCommand(window, IDM_DELETE_ALL);
  // Export on an empty table opens no dialog (the timer would close and note one).
  SetTimer(nullptr, 0, 100, CloseModal);
  // Setting this after SetTimer is early enough: the timer procedure runs only when messages are
  // dispatched.
  seen.closeWParam = IDCANCEL;
  RunCommand(window, IDM_EXPORT);
  MSG message;
  // About half a second of dispatching gives the 100 ms timer several chances to find a box that
  // came up without a message loop of its own.
  for (int i = 0; i < 5; ++i) {
    Sleep(100);
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  EXPECT_FALSE(seen.seen);
}

TEST_F(Commands, AutofitFitsEveryColumnAndRemovesTheTemporaryOne) {
  AddRaces(2);
  const int columns = Columns();
  // Three pixels are too narrow for the titles, so the widths checked below must come from the
  // command.
  for (int i = 0; i < columns; ++i) SendMessageW(RaceTable, LVM_SETCOLUMNWIDTH, i, 3);
  RunCommand(window, IDM_AUTOFIT);
  EXPECT_EQ(Columns(), columns);
  for (int i = 0; i < columns; ++i) {
    const int width = int(SendMessageW(RaceTable, LVM_GETCOLUMNWIDTH, i, 0));
    wchar_t title[64] = L"";
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT;
    column.pszText = title;
    column.cchTextMax = 64;
    SendMessageW(RaceTable, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    // LVM_GETSTRINGWIDTH measures the bare text. A fitted column also has margins, hence strictly
    // greater.
    EXPECT_GT(width, int(SendMessageW(RaceTable, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(title)))) << i;
    // A header fit on the last column stretches it over the control's remaining width; the bound
    // of 300 pixels catches that.
    EXPECT_LT(width, 300) << "column " << i << " took the rest of the control";
  }
}

TEST_F(Commands, HeaderClickSortsTheListViewWithArrows) {
  AddRaces(4);
  // A column click made by hand: the list view reports the clicked column in iSubItem and sets
  // iItem to -1.
  NMLISTVIEW click{};
  click.hdr.hwndFrom = RaceTable;
  click.hdr.idFrom = IDC_RACE_LIST;
  click.hdr.code = LVN_COLUMNCLICK;
  click.iItem = -1;
  click.iSubItem = 0;
  HWND header = reinterpret_cast<HWND>(SendMessageW(RaceTable, LVM_GETHEADER, 0, 0));
  // Keeps just the two arrow bits of the header item's format; 0 means that the column shows no
  // arrow.
  auto arrow = [&](int column) {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    SendMessageW(header, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item));
    return item.fmt & (HDF_SORTUP | HDF_SORTDOWN);
  };
  // Race 1 now reads "12". As text it would sort before "2", as a number after "4", which is the
  // order expected below.
  Outputs.RaceTable->SetCell(0, 0, u"12");  // an edited label
  SendMessageW(window, WM_NOTIFY, IDC_RACE_LIST, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(Labels(), (std::vector<std::wstring>{L"2", L"3", L"4", L"12"}));
  EXPECT_EQ(arrow(0), HDF_SORTUP);
  // The same column clicked again turns the order round.
  SendMessageW(window, WM_NOTIFY, IDC_RACE_LIST, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(Labels(), (std::vector<std::wstring>{L"12", L"4", L"3", L"2"}));
  EXPECT_EQ(arrow(0), HDF_SORTDOWN);
  click.iSubItem = 2;  // race times: "0:9.000" is shorter than "0:38.900"
  SendMessageW(window, WM_NOTIFY, IDC_RACE_LIST, reinterpret_cast<LPARAM>(&click));
  EXPECT_EQ(Labels().size(), 4u);
  // The 9 s rows are races 2 and 4. They may come in either order, but their labels have one
  // character each, 1 + 1 = 2. With "12" among the first two rows the sum would be 3.
  EXPECT_EQ(Labels()[0].size() + Labels()[1].size(), 2u);
  EXPECT_EQ(arrow(0), 0);
  EXPECT_EQ(arrow(2), HDF_SORTUP);
  // Cells still reach their race's row after the sort.
  ColumnCursor = 3;
  // Race 1 is the row labelled "12" since the edit above. The value must land there, so the row
  // has to be found by race number, not by its label or its old position.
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
    // The largest 32-bit version checks unsigned formatting: printed as signed it would read -1.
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
    // Created modeless with the real dialog procedure, so the texts can be read at once without a
    // message loop. Each case makes a new box after its values are set.
    HWND box = CreateDialogParamW(AppInstance, MAKEINTRESOURCEW(IDD_ABOUT), window, AboutDialogProc, 0);
    ASSERT_NE(box, nullptr);
    wchar_t text[256];
    GetWindowTextW(box, text, 256);
    EXPECT_STREQ(text, L"About Lapscope");
    for (int i = 0; i < 3; ++i) {
      // Relies on the three text controls having consecutive ids in the order of the expected
      // lines.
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
    // A fresh record for each round, so that what the previous box left behind cannot satisfy the
    // checks.
    seen = ModalSeen{};
    seen.owner = window;
    seen.closeMessage = c.message;
    seen.closeWParam = c.wParam;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, CloseModal);
    RunCommand(window, IDM_ABOUT);  // returns once the box is closed
    // CloseModal has already stopped the timer if it found a box; this covers the case in which
    // none appeared.
    KillTimer(nullptr, timer);
    EXPECT_TRUE(seen.seen);
    EXPECT_EQ(seen.boxOwner, window);
    EXPECT_EQ(seen.caption, L"About Lapscope");
    // Each text ends in a newline in the record, so the search also fixes where the text ends:
    // "1.2.40" would not match.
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
    // The process id keeps apart test programs that run at the same time, and the counter keeps
    // apart the tests within one.
    folder = std::wstring(base) + L"lapscope-export-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(++counter) + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    AddRaces(2);
  }
  void TearDown() override {
    for (const std::wstring& name : FilesInFolder()) {
      // DeleteFile refuses a read-only file, and RemoveDirectory below needs an empty folder, so
      // the attribute is cleared first.
      SetFileAttributesW((folder + name).c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW((folder + name).c_str());
    }
    RemoveDirectoryW(folder.c_str());
    Commands::TearDown();
  }
  // Sets the path that the next Export writes to; call it first, since ExportRaceTable is given no
  // path. The length must stay below kPathUnits because the loop copies the terminating zero as
  // well.
  void Target(const std::wstring& name) {
    const std::wstring path = folder + name;
    ASSERT_LT(path.size(), size_t(kPathUnits));
    for (size_t i = 0; i <= path.size(); ++i) Exporting.ExportFileName[i] = char16_t(path.c_str()[i]);
  }
  // Creates the file or empties an existing one, and succeeds only if all the bytes were written.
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
      // Leaves out the entries "." and ".." along with any other name that begins with a dot.
      // Subfolders are listed too.
      if (found.cFileName[0] != L'.') names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
  }
  std::string Bytes(const std::wstring& name) const {
    std::string bytes;
    HANDLE file = CreateFileW((folder + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A marker instead of an empty string, so that a file that cannot be opened is not taken for
    // an empty one.
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
  }
  // Builds the bytes with the table's own writer, so comparing with it checks how the file is
  // stored, not the format.
  std::string Expected(bool csv) {
    std::string bytes;
    WriteRaceTable(Outputs.RaceTable, csv, bytes);
    return bytes;
  }
  // Runs the writer with a timer ready to read and close a message box.
  int Export(bool csv) {
    seen.closeWParam = IDOK;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, CloseModal);
    // Returns only after a message box, if one appears, has been closed by the timer. Callers read
    // 1 as success and 0 as failure.
    const int result = ExportRaceTable(window, Outputs.RaceTable, csv);
    KillTimer(nullptr, timer);
    return result;
  }

  std::wstring folder;
  // Static because the framework makes a new fixture object for each test; a plain member would
  // start at 0 every time.
  static unsigned counter;
};
unsigned ExportFile::counter = 0;

TEST_F(ExportFile, WritesTheTableAndReplacesAnExistingFile) {
  Target(L"spring.csv");
  ASSERT_TRUE(TouchFile(L"spring.csv", "an older, longer export that must go entirely"));
  EXPECT_EQ(Export(true), 1);
  EXPECT_FALSE(seen.seen) << "no message on success";
  EXPECT_EQ(Bytes(L"spring.csv"), Expected(true));
  // 17 bytes are the 3 of the UTF-8 byte order mark and the 14 of "Race,Map Name,".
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
  // A failed export must leave no temporary file beside the target either.
  EXPECT_EQ(FilesInFolder(), std::vector<std::wstring>{L"kept.txt"});
  ASSERT_TRUE(seen.seen) << "a message box must tell of the failure";
  EXPECT_EQ(seen.boxOwner, window);
  // The message has to name the full path, so that the user knows which file was not written.
  EXPECT_NE(seen.texts.find(folder + L"kept.txt"), std::wstring::npos) << std::string(seen.texts.begin(), seen.texts.end());
}

TEST_F(ExportFile, MissingFolderIsToldAndNothingIsWritten) {
  // The folder "gone" is never created, so the target cannot be opened.
  Target(L"gone\\spring.txt");
  EXPECT_EQ(Export(false), 0);
  ASSERT_TRUE(seen.seen);
  EXPECT_NE(seen.texts.find(folder + L"gone\\spring.txt"), std::wstring::npos);
  // The listing includes subfolders, so this also shows that the export did not create the missing
  // folder.
  EXPECT_TRUE(FilesInFolder().empty());
}

}  // namespace
