// The race log's files on the real file system and its note over the real status bar: lines
// under one header per file, a new file for other titles, and failures that lose no line, are
// told once per streak, and whose races wait and are appended in order once the file can be
// written again.
#include "table/win32/race_log_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource.h"
#include "table/win32/file_work.h"
#include "common/win32/win_fixture.h"

namespace {

// Handles messages (the retry timer's among them) for about `milliseconds`.
void PumpMessagesFor(DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  MSG message;
  while (GetTickCount64() < end) {
    // A handler slower than its timer's period keeps the queue full: the time is asked
    // after each message.
    while (GetTickCount64() < end && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(5);
  }
}

class RaceLogFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    window = CreateHiddenMainWindow();
    ASSERT_NE(window, nullptr);
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    root = std::wstring(base) + L"lapscope-log-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++counter) + L"\\";
    RaceLogFileView.folder = root + L"Races\\";
    RaceLogFileView.failing = false;
    RaceLogFileView.notesShown = 0;
    RaceLogFileView.note.text.clear();
    RaceLogFileView.waiting.clear();
    SimulatedFileFault = FileFault::None;
  }
  void TearDown() override {
    SimulatedFileFault = FileFault::None;
    RaceLogFileView.waiting.clear();
    RaceLogFileView.AppendWaitingRaces();  // stops the retry timer
    RaceLogFileView.retryMilliseconds = 5000;
    RaceLogFileView.folder.clear();
    RemoveTree(root);
    if (window && IsWindow(window)) DestroyWindow(window);
    DrainMessages();
    DeleteSettingsKey();
  }
  static void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          RemoveTree(folder + name + L"\\");
        } else {
          SetFileAttributesW((folder + name).c_str(), FILE_ATTRIBUTE_NORMAL);
          DeleteFileW((folder + name).c_str());
        }
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
  }

  static RaceLogEntry Entry(const std::string& header, const std::string& line) {
    RaceLogEntry entry;
    const std::u16string stem = u"2026-03-26 Harbour Sprint";
    stem.copy(entry.FileStem, stem.size());
    entry.FileStem[stem.size()] = 0;
    entry.Header = header;
    entry.Line = line;
    return entry;
  }
  std::wstring Path(const wchar_t* name) const { return RaceLogFileView.folder + name; }
  std::string Bytes(const wchar_t* name) const {
    std::string bytes;
    HANDLE file = CreateFileW(Path(name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
  }
  bool Write(const wchar_t* name, const std::string& bytes) const {
    HANDLE file = CreateFileW(Path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return written == bytes.size();
  }
  // The note's text as the tooltip itself holds it; empty when it shows none.
  static std::wstring NoteShown() { return BalloonNoteShown(RaceLogFileView.note); }

  HWND window = nullptr;
  std::wstring root;
  static unsigned counter;
};
unsigned RaceLogFiles::counter = 0;

const char kBom[] = "\xEF\xBB\xBF";
const std::string kHeader = "Date,Race,CP 1\r\n";
const std::string kLongerHeader = "Date,Race,CP 1,CP 2\r\n";

TEST_F(RaceLogFiles, LinesGoUnderTheirHeaderAndOtherTitlesStartTheNextFile) {
  RaceLogFileView.AppendRace(Entry(kHeader, "2026-03-26,1,0:10.000\r\n"));
  RaceLogFileView.AppendRace(Entry(kHeader, "2026-03-26,2,\"0:09,5\"\r\n"));
  EXPECT_EQ(Bytes(L"2026-03-26 Harbour Sprint.csv"),
            kBom + kHeader + "2026-03-26,1,0:10.000\r\n2026-03-26,2,\"0:09,5\"\r\n");

  // Another checkpoint count: a file of its own, then each race to the file of its titles.
  RaceLogFileView.AppendRace(Entry(kLongerHeader, "2026-03-26,3,0:10.000,0:20.000\r\n"));
  RaceLogFileView.AppendRace(Entry(kHeader, "2026-03-26,4,0:11.000\r\n"));
  RaceLogFileView.AppendRace(Entry(kLongerHeader, "2026-03-26,5,0:10.000,0:21.000\r\n"));
  EXPECT_EQ(Bytes(L"2026-03-26 Harbour Sprint.csv"),
            kBom + kHeader + "2026-03-26,1,0:10.000\r\n2026-03-26,2,\"0:09,5\"\r\n2026-03-26,4,0:11.000\r\n");
  EXPECT_EQ(Bytes(L"2026-03-26 Harbour Sprint (2).csv"),
            kBom + kLongerHeader + "2026-03-26,3,0:10.000,0:20.000\r\n2026-03-26,5,0:10.000,0:21.000\r\n");
  EXPECT_EQ(RaceLogFileView.notesShown, 0);
  EXPECT_EQ(NoteShown(), L"");
}

// A line taken up again after a run that wrote it and ended before the store noted it, while
// other lines went in below it meanwhile: it is found where it stands and not written twice; a
// line not in the file goes in, and a line that only ends the same does not count as there.
TEST_F(RaceLogFiles, AResumedLineIsLookedForInTheWholeFile) {
  const std::string lines = "2026-03-26,1,0:10.000\r\n2026-03-26,2,0:11.000\r\n2026-03-26,3,0:12.000\r\n";
  std::wstring made;
  ASSERT_EQ(RaceLogFolder(made), DWORD(ERROR_SUCCESS));
  ASSERT_TRUE(Write(L"2026-03-26 Harbour Sprint.csv", kBom + kHeader + lines));
  RaceLogEntry resumed = Entry(kHeader, "2026-03-26,2,0:11.000\r\n");
  resumed.Resumed = true;
  RaceLogFileView.AppendRace(resumed);
  RaceLogEntry first = Entry(kHeader, "2026-03-26,1,0:10.000\r\n");
  first.Resumed = true;
  RaceLogFileView.AppendRace(first);
  EXPECT_EQ(Bytes(L"2026-03-26 Harbour Sprint.csv"), kBom + kHeader + lines);
  RaceLogEntry partOfAnother = Entry(kHeader, "26,2,0:11.000\r\n");
  partOfAnother.Resumed = true;
  RaceLogFileView.AppendRace(partOfAnother);
  EXPECT_EQ(Bytes(L"2026-03-26 Harbour Sprint.csv"), kBom + kHeader + lines + "26,2,0:11.000\r\n");
  EXPECT_TRUE(RaceLogFileView.waiting.empty());
}

TEST_F(RaceLogFiles, MissingFoldersAreMadeAndTheUsersBytesStay) {
  RaceLogFileView.folder = root + L"a\\b\\Races\\";
  RaceLogFileView.AppendRace(Entry(kHeader, "2026-03-26,1,0:10.000\r\n"));
  EXPECT_EQ(Bytes(L"2026-03-26 Harbour Sprint.csv"), kBom + kHeader + "2026-03-26,1,0:10.000\r\n");

  // A file saved by hand without a final line break, one with a stray double quote, one that
  // ends in a lone CR: nothing of the user's is cut; the last line is ended first.
  const std::string kept = kBom + kHeader + "2026-03-26,1,0:10.000\r\n";
  struct Case {
    std::string tail, ended;
  } cases[] = {
      {"2026-03-26,2,0:11.000", "2026-03-26,2,0:11.000\r\n"},
      {"2026-03-26,\"a\r\nb", "2026-03-26,\"a\r\nb\r\n"},
      {"note \" here\r\n2026-03-26,2,0:11.000", "note \" here\r\n2026-03-26,2,0:11.000\r\n"},
      {"2026-03-26,2,0:10.000\r", "2026-03-26,2,0:10.000\r\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Write(L"2026-03-26 Harbour Sprint.csv", kept + c.tail));
    RaceLogFileView.AppendRace(Entry(kHeader, "2026-03-26,3,0:12.000\r\n"));
    EXPECT_EQ(Bytes(L"2026-03-26 Harbour Sprint.csv"), kept + c.ended + "2026-03-26,3,0:12.000\r\n");
  }
  // A file cut short while its header was written starts afresh.
  ASSERT_TRUE(Write(L"2026-03-26 Harbour Sprint.csv", kBom + std::string("Date,Ra")));
  RaceLogFileView.AppendRace(Entry(kHeader, "2026-03-26,4,0:12.000\r\n"));
  EXPECT_EQ(Bytes(L"2026-03-26 Harbour Sprint.csv"), kBom + kHeader + "2026-03-26,4,0:12.000\r\n");
}

// Whatever fails, the lines already in the file stay byte for byte; the failure is told once
// for a failing streak, naming the file and the system's reason, and the races of the streak
// wait and go into the file, in order, as soon as it can be written.
TEST_F(RaceLogFiles, FailuresLoseNoLineAreToldOnceAndTheRacesWait) {
  enum class Cause { ReadOnly, HeldOpen, DiskFull, ShortWrite };
  struct Case {
    const char* what;
    Cause cause;
    const wchar_t* advice;
  } cases[] = {
      {"read-only file", Cause::ReadOnly, L"read-only"},
      {"held open by another program", Cause::HeldOpen, L"Close the program"},
      {"disk full at the write", Cause::DiskFull, L"Free some space"},
      {"short write", Cause::ShortWrite, L"Free some space"},
  };
  const wchar_t* name = L"2026-03-26 Harbour Sprint.csv";
  const std::string earlier = kBom + kHeader + "2026-03-26,1,0:10.000\r\n2026-03-26,2,0:11.000\r\n";
  std::wstring made;
  ASSERT_EQ(RaceLogFolder(made), DWORD(ERROR_SUCCESS));
  EXPECT_EQ(made, RaceLogFileView.folder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RaceLogFileView.failing = false;
    RaceLogFileView.notesShown = 0;
    ASSERT_TRUE(Write(name, earlier));
    HANDLE held = INVALID_HANDLE_VALUE;
    switch (c.cause) {
      case Cause::ReadOnly: SetFileAttributesW(Path(name).c_str(), FILE_ATTRIBUTE_READONLY); break;
      case Cause::HeldOpen:
        held = CreateFileW(Path(name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        break;
      case Cause::DiskFull: SimulatedFileFault = FileFault::Write; break;
      case Cause::ShortWrite: SimulatedFileFault = FileFault::ShortWrite; break;
    }

    // Two races of a failing streak: told once, and both wait.
    RaceLogFileView.AppendRace(Entry(kHeader, "2026-03-26,3,0:12.000\r\n"));
    const std::wstring told = NoteShown();
    RaceLogFileView.AppendRace(Entry(kHeader, "2026-03-26,4,0:13.000\r\n"));
    EXPECT_EQ(RaceLogFileView.notesShown, 1);
    EXPECT_EQ(RaceLogFileView.waiting.size(), 2u);
    EXPECT_NE(told.find(Path(name)), std::wstring::npos) << std::string(told.begin(), told.end());
    EXPECT_NE(told.find(c.advice), std::wstring::npos) << std::string(told.begin(), told.end());
    EXPECT_NE(told.find(L"The race is kept"), std::wstring::npos) << std::string(told.begin(), told.end());
    EXPECT_EQ(told, RaceLogFileView.note.text);

    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    SetFileAttributesW(Path(name).c_str(), FILE_ATTRIBUTE_NORMAL);
    SimulatedFileFault = FileFault::None;
    EXPECT_EQ(Bytes(name), earlier) << "no earlier line lost, no part of a line written";
    EXPECT_EQ(Bytes(L"2026-03-26 Harbour Sprint (2).csv"), "<missing>") << "a failure is no reason for a new file";

    // Once the cause is gone the next race's end appends the waiting ones first, in order, and
    // a later failure is told again.
    RaceLogFileView.AppendRace(Entry(kHeader, "2026-03-26,5,0:14.000\r\n"));
    EXPECT_EQ(Bytes(name), earlier + "2026-03-26,3,0:12.000\r\n2026-03-26,4,0:13.000\r\n2026-03-26,5,0:14.000\r\n");
    EXPECT_FALSE(RaceLogFileView.failing);
    EXPECT_TRUE(RaceLogFileView.waiting.empty());
    SimulatedFileFault = FileFault::Write;
    RaceLogFileView.AppendRace(Entry(kHeader, "2026-03-26,6,0:15.000\r\n"));
    SimulatedFileFault = FileFault::None;
    EXPECT_EQ(RaceLogFileView.notesShown, 2);
    RaceLogFileView.waiting.clear();
    DeleteFileW(Path(name).c_str());
  }
}

// A spreadsheet showing today's log holds the file without letting anyone write it while
// several races end; the slow timer appends them once it lets go, and the file is then byte
// for byte what it would have been without the spreadsheet.
TEST_F(RaceLogFiles, ALogHeldOpenGetsEveryRaceInOrderOnceReleased) {
  const wchar_t* name = L"2026-03-26 Harbour Sprint.csv";
  RaceLogFileView.retryMilliseconds = 50;
  RaceLogFileView.AppendRace(Entry(kHeader, "2026-03-26,1,0:10.000\r\n"));
  HANDLE held = CreateFileW(Path(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::string expected = kBom + kHeader + "2026-03-26,1,0:10.000\r\n";
  for (int race = 2; race <= 5; ++race) {
    const std::string line = "2026-03-26," + std::to_string(race) + ",0:1" + std::to_string(race) + ".000\r\n";
    RaceLogFileView.AppendRace(Entry(kHeader, line));
    expected += line;
    PumpMessagesFor(120);  // the retry timer runs and fails while the file is held
  }
  EXPECT_EQ(RaceLogFileView.waiting.size(), 4u);
  EXPECT_EQ(RaceLogFileView.notesShown, 1);
  CloseHandle(held);
  for (int i = 0; i < 40 && !RaceLogFileView.waiting.empty(); ++i) PumpMessagesFor(50);
  EXPECT_TRUE(RaceLogFileView.waiting.empty());
  EXPECT_EQ(Bytes(name), expected);
}

TEST_F(RaceLogFiles, AFolderThatCannotBeMadeIsToldWithItsPath) {
  // A file where the folder should be.
  CreateDirectoryW(root.c_str(), nullptr);
  HANDLE blocker = CreateFileW((root + L"Races").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(blocker, INVALID_HANDLE_VALUE);
  CloseHandle(blocker);
  RaceLogFileView.AppendRace(Entry(kHeader, "2026-03-26,1,0:10.000\r\n"));
  EXPECT_EQ(RaceLogFileView.notesShown, 1);
  EXPECT_NE(NoteShown().find(root + L"Races\\"), std::wstring::npos);
}

bool OpenedFolderExists = false;
std::wstring OpenedFolder;
bool RecordOpen(HWND, const wchar_t* folder) {
  OpenedFolder = folder;
  const DWORD attributes = GetFileAttributesW(folder);
  OpenedFolderExists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  return true;
}

TEST_F(RaceLogFiles, OpenFolderCommandMakesTheFolderAndOpensIt) {
  bool (*shell)(HWND, const wchar_t*) = OpenFolderInShell;
  OpenFolderInShell = RecordOpen;
  SendMessageW(window, WM_COMMAND, IDM_OPEN_RACE_LOG_FOLDER, 0);
  OpenFolderInShell = shell;
  EXPECT_EQ(OpenedFolder, RaceLogFileView.folder);
  EXPECT_TRUE(OpenedFolderExists);

  // Without a folder of its own the log goes below Lapscope's folder, which is the user's,
  // below the local application data (asked, not made: a test writes nothing there).
  RaceLogFileView.folder.clear();
  std::wstring folder;
  ASSERT_EQ(RaceLogFolder(folder), DWORD(ERROR_SUCCESS));
  EXPECT_EQ(folder, DataFolderForTests + L"Races\\");
  EXPECT_NE(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);
  const std::wstring forTests = DataFolderForTests;
  DataFolderForTests.clear();
  const DWORD error = LapscopeDataFolder(folder);
  DataFolderForTests = forTests;
  ASSERT_EQ(error, DWORD(ERROR_SUCCESS));
  const std::wstring tail = L"\\Quorvel\\Lapscope\\";
  ASSERT_GT(folder.size(), tail.size());
  EXPECT_EQ(folder.substr(folder.size() - tail.size()), tail);
}

TEST_F(RaceLogFiles, KeepRaceLogCommandFlipsTheSettingAndItsCheckMark) {
  HMENU file = GetSubMenu(GetMenu(window), 0);
  ASSERT_NE(file, nullptr);
  for (UINT expected : {UINT(MF_CHECKED), UINT(MF_UNCHECKED), UINT(MF_CHECKED)}) {
    SendMessageW(window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), MAKELPARAM(0, FALSE));
    EXPECT_EQ(GetMenuState(file, IDM_KEEP_RACE_LOG, MF_BYCOMMAND) & MF_CHECKED, expected);
    SendMessageW(window, WM_COMMAND, IDM_KEEP_RACE_LOG, 0);
  }
  EXPECT_EQ(Settings.KeepRaceLog, 0u);
}

}  // namespace
