// The real Lapscope.exe driven as a user drives it: keys, mouse clicks, the menu bar and the
// context menus, the About box and the Save As dialog. What it shows is read from outside.
#include <windows.h>

#include <gtest/gtest.h>

#include <commctrl.h>
#include <commdlg.h>

#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

using namespace e2e;

namespace {

using Column = std::vector<std::wstring>;

constexpr int kFileNameCombo = 0x47C;  // cmb13 of the Save As dialog
constexpr int kFileNameEdit = 0x480;   // edt1, where a dialog has no combo
constexpr int kFilterCombo = 0x470;    // cmb1

class CommandsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteSettingsKey();
    ASSERT_TRUE(StartLapscope(lapscope));
    HWND main = WaitForMainWindow(lapscope.id());
    ASSERT_NE(main, nullptr);
    window = FindControls(main);
    reader.reset(new RemoteReader(lapscope.id()));
    ASSERT_TRUE(reader->ok());
    ASSERT_TRUE(WaitForStatusText(*reader, window.statusBar, 0, L"Waiting for the game..."));
    ASSERT_TRUE(BringToForeground(window.main));
  }
  void TearDown() override {
    if (lapscope.Running()) {
      CloseWindowFromOutside(window.main);
      EXPECT_EQ(lapscope.WaitForExit(), 0);
    }
    DeleteSettingsKey();
  }

  // One clean race on Test Track, played faster; its row is the table's newest.
  void PlayRace() {
    const int rows = Rows();
    Process player;
    ASSERT_TRUE(player.Start(BinDir() + L"lapscope-player.exe", L"--once --speed 4 one-race.scn", ScenarioDir()))
        << "error " << player.startError();
    EXPECT_EQ(player.WaitForExit(60000), 0);
    // The race is complete once its last cell is there.
    EXPECT_TRUE(WaitUntil([&] {
      std::wstring last;
      return Rows() == rows + 1 && reader->CellText(window.raceTable, rows, Columns() - 1, last) && last == L"22 %";
    }, 20000)) << "a new row whose last cell reads 22 %, after " << rows << " rows";
  }
  int Rows() { return reader->RowCount(window.raceTable); }
  int Columns() { return reader->ColumnCount(window.raceTable); }
  int Selected() {
    return int(SendMessageW(window.raceTable, LVM_GETSELECTEDCOUNT, 0, 0));
  }
  Column Labels() {
    Column labels;
    for (const auto& row : reader->Cells(window.raceTable)) labels.push_back(row.empty() ? L"" : row[0]);
    return labels;
  }
  void ExpectLabels(const Column& expected, const char* what) {
    Column seen;
    const bool same = WaitUntil([&] { return (seen = Labels()) == expected; }, 5000);
    std::string shown;
    for (const std::wstring& label : seen) shown += std::string(label.begin(), label.end()) + " ";
    EXPECT_TRUE(same) << what << ": the labels read " << shown;
  }
  void ClickRow(int row, bool right = false) {
    RECT r{};
    ASSERT_TRUE(reader->RowRect(window.raceTable, row, r));
    ClickAt(window.raceTable, r.left + 40, (r.top + r.bottom) / 2, right);
  }
  void ClickHeader(int column, bool right = false) {
    RECT r{};
    ASSERT_TRUE(reader->HeaderItemRect(window.raceTable, column, r));
    HWND header = reinterpret_cast<HWND>(SendMessageW(window.raceTable, LVM_GETHEADER, 0, 0));
    Sleep(GetDoubleClickTime() + 100);  // two clicks in a row would make a double click
    ClickAt(header, (r.left + r.right) / 2, (r.top + r.bottom) / 2, right);
  }
  int Arrow(int column) {
    int format = 0;
    EXPECT_TRUE(reader->HeaderFormat(window.raceTable, column, format));
    return format & (HDF_SORTUP | HDF_SORTDOWN);
  }
  // The About box opened by F1: its three value lines, then closed by `close`.
  std::wstring AboutTexts(const std::function<void(HWND)>& close) {
    PressKey(VK_F1);
    HWND about = WaitForTopWindow(lapscope.id(), L"#32770", L"About Lapscope");
    EXPECT_NE(about, nullptr) << "F1 opens the About box";
    if (!about) return L"";
    const std::wstring texts = ChildTexts(about);
    close(about);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(about) || !IsWindowVisible(about); }, 5000)) << "About box closed";
    BringToForeground(window.main);
    return texts;
  }
  // A pop-up menu shows, and the key picks its item.
  void PickFromPopup(WORD key) {
    EXPECT_NE(WaitForTopWindow(lapscope.id(), L"#32768", nullptr, 5000), nullptr) << "a context menu shows";
    PressKey(key);
    EXPECT_TRUE(WaitUntil([&] { return !TopWindowShown(lapscope.id(), L"#32768"); }, 5000));
  }
  // Opens a menu-bar menu with Alt and its letter and picks an item by its letter.
  void MenuBar(WORD menuKey, WORD itemKey) {
    PressKey(menuKey, false, false, true);
    PickFromPopup(itemKey);
  }

  Process lapscope;
  LapscopeWindow window;
  std::unique_ptr<RemoteReader> reader;
};

TEST_F(CommandsE2E, KeysMenusAndContextMenusActOnTheTable) {
  // An empty table: the keys of commands that need rows do nothing; F1 always works.
  PressKey('E', true);
  Sleep(500);
  EXPECT_FALSE(TopWindowShown(lapscope.id(), L"#32770")) << "Ctrl+E on an empty table";
  std::wstring texts = AboutTexts([](HWND) { PressKey(VK_RETURN); });
  EXPECT_NE(texts.find(L"Lapscope 1.2.4\n"), std::wstring::npos);
  EXPECT_NE(texts.find(L"Telemetry Interface Version: 3\n"), std::wstring::npos);
  EXPECT_NE(texts.find(L"Rumble Intensity Threshold: 1 %\n"), std::wstring::npos);
  EXPECT_NE(texts.find(L"Full Throttle Threshold: 85 %\n"), std::wstring::npos);

  PlayRace();
  PlayRace();
  PlayRace();
  ASSERT_EQ(Labels(), (Column{L"1", L"2", L"3"}));
  texts = AboutTexts([](HWND) { PressKey(VK_ESCAPE); });
  EXPECT_NE(texts.find(L"Telemetry Interface Version: 2\n"), std::wstring::npos) << "the game's version";
  AboutTexts([](HWND about) { PostMessageW(about, WM_SYSCOMMAND, SC_CLOSE, 0); });

  // Without a selection Delete and F2 do nothing; Ctrl+A selects every row.
  RECT area{};
  GetClientRect(window.raceTable, &area);
  ClickAt(window.raceTable, area.right / 2, area.bottom - 10);  // the empty area below the rows
  ASSERT_EQ(Selected(), 0);
  PressKey(VK_DELETE);
  PressKey(VK_F2);
  EXPECT_EQ(SendMessageW(window.raceTable, LVM_GETEDITCONTROL, 0, 0), 0);
  EXPECT_EQ(Rows(), 3);
  PressKey('A', true);
  EXPECT_TRUE(WaitUntil([&] { return Selected() == 3; }, 5000)) << "Ctrl+A";
  PressKey(VK_F2);  // three rows selected: no editing
  EXPECT_EQ(SendMessageW(window.raceTable, LVM_GETEDITCONTROL, 0, 0), 0);

  // F2 on one row: a text that is no race number is refused, 12 is taken.
  ClickRow(0);
  ASSERT_EQ(Selected(), 1);
  struct Edit {
    const wchar_t* typed;
    const wchar_t* label;
  } edits[] = {{L"5a", L"1"}, {L"012", L"1"}, {L"-1", L"1"}, {L"12", L"12"}};
  for (const Edit& e : edits) {
    PressKey(VK_F2);
    ASSERT_TRUE(WaitUntil([&] { return SendMessageW(window.raceTable, LVM_GETEDITCONTROL, 0, 0) != 0; }, 5000));
    TypeText(e.typed);
    PressKey(VK_RETURN);
    EXPECT_TRUE(WaitUntil([&] { return SendMessageW(window.raceTable, LVM_GETEDITCONTROL, 0, 0) == 0; }, 5000));
    std::wstring label;
    EXPECT_TRUE(WaitUntil([&] { return reader->CellText(window.raceTable, 0, 0, label) && label == e.label; }, 3000))
        << "typed " << std::string(e.typed, e.typed + wcslen(e.typed)) << ", label now "
        << std::string(label.begin(), label.end());
  }

  // Header clicks: up with the up arrow, then down with the down arrow.
  ClickHeader(0);
  ExpectLabels({L"2", L"3", L"12"}, "first header click");
  EXPECT_EQ(Arrow(0), HDF_SORTUP);
  ClickHeader(0);
  ExpectLabels({L"12", L"3", L"2"}, "second header click");
  EXPECT_EQ(Arrow(0), HDF_SORTDOWN);
  EXPECT_EQ(Arrow(1), 0);

  // Invert Selection from the menu bar; then the row context menu's Delete.
  ClickRow(1);  // race 3
  MenuBar('E', 'I');
  EXPECT_TRUE(WaitUntil([&] { return Selected() == 2; }, 5000)) << "Edit > Invert Selection";
  ClickRow(1);
  ClickRow(1, true);
  PickFromPopup('D');  // the Edit menu's Delete
  ExpectLabels({L"12", L"2"}, "Delete from the context menu");

  // Shift+F10 with a row selected: the Edit menu; Select All from it.
  ClickRow(0);
  PressKey(VK_F10, false, true);
  PickFromPopup('A');
  EXPECT_TRUE(WaitUntil([&] { return Selected() == 2; }, 5000)) << "Shift+F10 > Select All";

  // The header's context menu is the View menu: D turns the Date column on.
  ClickHeader(2, true);
  PickFromPopup('D');

  // Delete All from the menu bar; the columns go too, then the next race numbers on.
  MenuBar('E', 'E');
  EXPECT_TRUE(WaitUntil([&] { return Rows() == 0 && Columns() == 0; }, 5000)) << "Edit > Delete All";
  PressKey(VK_DELETE);  // nothing left to delete: nothing happens
  MenuBar('E', 'U');    // Auto Remove Incomplete Races off
  PlayRace();
  EXPECT_EQ(Labels(), (Column{L"4"}));
  std::wstring title;
  EXPECT_TRUE(reader->ColumnTitle(window.raceTable, 1, title));
  EXPECT_EQ(title, L"Date") << "the View toggle reached the next race";

  CloseWindowFromOutside(window.main);
  EXPECT_EQ(lapscope.WaitForExit(), 0);
  DWORD type = 0;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadSetting(L"AutoDelete", type, bytes));
  ASSERT_EQ(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], 0) << "Auto Remove, on by default, was toggled off";
  ASSERT_TRUE(ReadSetting(L"Columns", type, bytes));
  EXPECT_EQ(bytes[0] & 1, 1) << "the Date bit";
}

// The Save As dialog proposes the map name with the tab filter; the written file holds the
// table. A read-only target is left alone and the user is told.
TEST_F(CommandsE2E, ExportThroughTheSaveAsDialog) {
  PlayRace();
  const std::wstring folder = TempDir();
  const std::wstring target = folder + L"spring.csv";

  PressKey('E', true);
  HWND dialog = WaitForTopWindow(lapscope.id(), L"#32770");
  ASSERT_NE(dialog, nullptr) << "Ctrl+E opens the Save As dialog";
  HWND name = GetDlgItem(dialog, kFileNameCombo) ? GetDlgItem(dialog, kFileNameCombo) : GetDlgItem(dialog, kFileNameEdit);
  ASSERT_NE(name, nullptr);
  wchar_t text[512] = L"";
  SendMessageW(name, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, L"Test Track.txt");
  EXPECT_EQ(SendMessageW(GetDlgItem(dialog, kFilterCombo), CB_GETCURSEL, 0, 0), 0) << "the tab filter";
  // A name ending in .csv with the tab filter: the file is tab-separated.
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()));
  PressKey(VK_RETURN);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }, 10000));

  std::string expected = "\xEF\xBB\xBF";
  auto appendLine = [&](const std::vector<std::wstring>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
      char utf8[1024];
      const int n = WideCharToMultiByte(CP_UTF8, 0, fields[i].c_str(), int(fields[i].size()), utf8, 1024, nullptr, nullptr);
      expected.append(utf8, size_t(n));
      expected += i + 1 < fields.size() ? "\t" : "\r\n";
    }
  };
  appendLine(reader->ColumnTitles(window.raceTable));
  for (const auto& row : reader->Cells(window.raceTable)) appendLine(row);
  std::string written;
  EXPECT_TRUE(WaitUntil([&] {
    written.clear();
    HANDLE file = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) written.append(buffer, got);
    CloseHandle(file);
    return written == expected;
  }, 5000));
  EXPECT_EQ(written, expected);
  EXPECT_EQ(expected.compare(0, 17, "\xEF\xBB\xBFRace\tSector 1\t"), 0);

  // The next dialog starts in that folder and proposes the same name with the filter's extension.
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
  BringToForeground(window.main);
  PressKey('E', true);
  dialog = WaitForTopWindow(lapscope.id(), L"#32770");
  ASSERT_NE(dialog, nullptr);
  name = GetDlgItem(dialog, kFileNameCombo) ? GetDlgItem(dialog, kFileNameCombo) : GetDlgItem(dialog, kFileNameEdit);
  SendMessageW(name, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, L"spring.txt");
  std::wstring current;
  EXPECT_TRUE(reader->TextByMessage(dialog, CDM_GETFOLDERPATH, 1000, current));
  EXPECT_EQ(current + L"\\", folder);

  // Onto the read-only file: confirm the replacement, then the program says it could not.
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(target.c_str()));
  PressKey(VK_RETURN);
  HWND told = nullptr;
  WaitUntil([&] {
    told = WaitForTopWindow(lapscope.id(), L"#32770", L"Export", 0);
    if (told) return true;
    // The dialog's own question whether to replace the file: Yes.
    HWND question = WaitForTopWindow(lapscope.id(), L"#32770", nullptr, 0);
    if (question && question != dialog && GetDlgItem(question, IDYES)) PostMessageW(question, WM_COMMAND, IDYES, 0);
    return false;
  }, 15000);
  ASSERT_NE(told, nullptr) << "a message tells of the failed export";
  const std::wstring message = ChildTexts(told);
  EXPECT_NE(message.find(target), std::wstring::npos) << std::string(message.begin(), message.end());
  PostMessageW(told, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(told); }, 5000));
  std::string kept;
  HANDLE file = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) kept.append(buffer, got);
  CloseHandle(file);
  EXPECT_EQ(kept, expected) << "the read-only file is unchanged";
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(target.c_str());
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
