// The races on their way into the real race store (SQLite in a folder made for the test) and
// the race log: every fault of the store ends with every race stored once and told once; a
// race another Lapscope stored adds nothing; a log line an earlier run left unfinished is
// mended, not written twice.
#include "shell/win32/race_keeper.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "base/utf8.h"
#include "table/win32/race_log_file.h"
#include "common/win32/win_fixture.h"

namespace {

std::string Utf8(const std::wstring& text) {
  std::string bytes;
  AppendUtf8(bytes, reinterpret_cast<const char16_t*>(text.c_str()));
  return bytes;
}

class RaceKeeperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    window = CreateHiddenMainWindow();
    ASSERT_NE(window, nullptr);
    folder = DataFolderForTests;
    RaceKeeping.retryMilliseconds = 50;
    RaceLogFileView.retryMilliseconds = 50;
    RaceLogFileView.waiting.clear();
  }
  void TearDown() override {
    if (window && IsWindow(window)) DestroyWindow(window);
    DrainMessages();
    RaceLogFileView.waiting.clear();
    RaceLogFileView.retryMilliseconds = 5000;
    ResetRaceKeeping();
    DeleteSettingsKey();
  }

  std::wstring StorePath() const { return folder + L"races.sqlite"; }

  static StoredRace Race(int number, bool complete = true) {
    StoredRace race;
    race.mapIdentifier = "map-1";
    race.mapName = "Harbour Sprint";
    race.playerModel = "CarSport";
    race.playerName = "Ann";
    race.interfaceVersion = 3;
    race.startUtcMs = 1774533909000 + number * 60000;  // 2026-03-26
    race.gameClockAtStart = uint32_t(5000 + number * 70000);
    race.complete = complete;
    race.raceNumber = number;
    race.raceTime = complete ? 30000 + number : 0;
    race.checkpoints = {{10000 + number, 10000 + number, 200}, {30000 + number, 20000, 210}};
    return race;
  }
  static RaceLogEntry Entry(int number) {
    RaceLogEntry entry;
    const std::u16string stem = u"2026-03-26 Harbour Sprint";
    stem.copy(entry.FileStem, stem.size());
    entry.FileStem[stem.size()] = 0;
    entry.Header = "Race,Race Time\r\n";
    entry.Line = std::to_string(number) + ",0:30." + std::to_string(number) + "\r\n";
    return entry;
  }

  // The races in the database, as another program reads them.
  std::vector<StoredRace> StoredRaces() {
    RaceStore reader;
    std::vector<StoredRace> races;
    if (OpenRaceStore(reader, Utf8(StorePath())).status != StoreStatus::kOk) return races;
    LoadMapRaces(reader, "map-1", races);
    return races;
  }
  std::string LogBytes() {
    std::string bytes;
    HANDLE file = CreateFileW((folder + L"Races\\2026-03-26 Harbour Sprint.csv").c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
  }
  static void PumpFor(DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    MSG message;
    while (GetTickCount64() < end) {
      // A handler slower than its timer's period keeps the queue full: the time is asked
      // after each message.
      while (GetTickCount64() < end && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      Sleep(5);
    }
  }
  // Lets the retry timers run until nothing waits (at most two seconds).
  static bool WaitUntilNothingWaits() {
    for (int i = 0; i < 40; ++i) {
      if (RaceKeeping.waiting.empty() && RaceLogFileView.waiting.empty()) return true;
      PumpFor(50);
    }
    return RaceKeeping.waiting.empty() && RaceLogFileView.waiting.empty();
  }

  HWND window = nullptr;
  std::wstring folder;
};

const char kBom[] = "\xEF\xBB\xBF";

// A race's trace goes into the store with it and is read back by the race's id; one that
// cannot be read is told once and gives no trace, while the race and the store go on.
TEST_F(RaceKeeperTest, TracesAreStoredWithTheirRacesAndAnUnreadableOneIsToldOnce) {
  std::vector<TraceSample> samples(50);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i].raceTime = int32_t(i) * 10;
    samples[i].speed = 100 + int32_t(i);
  }
  for (int number = 1; number <= 2; ++number) {
    StoredRace race = Race(number);
    EncodeTrace(samples, race.trace);
    RaceKeeping.KeepRace(race, nullptr);
  }
  ASSERT_TRUE(RaceKeeping.waiting.empty());
  const std::vector<StoredRace> races = StoredRaces();
  ASSERT_EQ(races.size(), 2u);
  std::vector<TraceSample> read;
  ASSERT_TRUE(RaceKeeping.LoadRaceTrace(races[0].id, read));
  ASSERT_EQ(read.size(), samples.size());
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_TRUE(read[i] == samples[i]) << i;

  {
    RaceStore other;
    ASSERT_EQ(OpenRaceStore(other, Utf8(StorePath())).status, StoreStatus::kOk);
    const std::string damage = "UPDATE traces SET trace = X'4C545243FF' WHERE race_id = " + std::to_string(races[1].id);
    ASSERT_EQ(sqlite3_exec(other.Handle(), damage.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }
  const int notesBefore = RaceKeeping.notesShown;
  EXPECT_FALSE(RaceKeeping.LoadRaceTrace(races[1].id, read));
  EXPECT_TRUE(read.empty());
  EXPECT_FALSE(RaceKeeping.LoadRaceTrace(races[1].id, read));
  EXPECT_EQ(RaceKeeping.notesShown, notesBefore + 1) << "told once for that race";
  EXPECT_TRUE(RaceKeeping.LoadRaceTrace(races[0].id, read)) << "the other race's trace still reads";
  RaceKeeping.KeepRace(Race(3), nullptr);
  EXPECT_TRUE(RaceKeeping.waiting.empty()) << "and races are stored as ever";
  EXPECT_EQ(StoredRaces().size(), 3u);
}

TEST_F(RaceKeeperTest, RacesAreStoredOnceWithTheirLogLinesAndAnotherInstancesRaceAddsNothing) {
  RaceKeeping.KeepRace(Race(1), nullptr);
  const RaceLogEntry first = Entry(2);
  RaceKeeping.KeepRace(Race(2), &first);
  RaceKeeping.KeepRace(Race(3, false), nullptr);

  // A second Lapscope watching the same game stored race 4 first: this one adds nothing, not
  // even a log line.
  {
    RaceStore other;
    ASSERT_EQ(OpenRaceStore(other, Utf8(StorePath())).status, StoreStatus::kOk);
    int64_t id = 0;
    EXPECT_EQ(StoreRace(other, Race(4), id).status, StoreStatus::kStored);
  }
  const RaceLogEntry fourth = Entry(4);
  RaceKeeping.KeepRace(Race(4), &fourth);

  const std::vector<StoredRace> races = StoredRaces();
  ASSERT_EQ(races.size(), 4u);
  for (size_t i = 0; i < races.size(); ++i) EXPECT_EQ(races[i].raceNumber, int(i + 1));
  EXPECT_TRUE(races[1].hasLogLine);
  EXPECT_EQ(races[1].logLine, "2,0:30.2");
  EXPECT_TRUE(races[1].logLineWritten);
  EXPECT_FALSE(races[2].complete);
  EXPECT_EQ(LogBytes(), kBom + std::string("Race,Race Time\r\n2,0:30.2\r\n"));
  EXPECT_EQ(RaceKeeping.notesShown, 0);
}

// A database that another program holds in a write transaction, a full disk and a folder that
// cannot be written: the races wait, in order, told once; once the fault ends every race is
// stored, once, without another race's end to carry it.
TEST_F(RaceKeeperTest, EveryFaultEndsWithEveryRaceStoredOnceAndToldOnce) {
  enum class Fault { Locked, DiskFull, NoFolder };
  for (Fault fault : {Fault::Locked, Fault::DiskFull, Fault::NoFolder}) {
    SCOPED_TRACE(int(fault));
    ResetRaceKeeping();
    RaceKeeping.note.anchor = StatusBar;
    RaceKeeping.retryMilliseconds = 50;
    const std::wstring here = folder + L"case-" + std::to_wstring(int(fault)) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(here.c_str(), nullptr));
    RaceKeeping.path = here + L"races.sqlite";
    RaceKeeping.KeepRace(Race(1), nullptr);  // the store exists and works

    RaceStore holder;
    sqlite3* lock = nullptr;
    switch (fault) {
      case Fault::Locked:
        ASSERT_EQ(OpenRaceStore(holder, Utf8(RaceKeeping.path)).status, StoreStatus::kOk);
        ASSERT_EQ(sqlite3_exec(holder.Handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        lock = holder.Handle();
        break;
      case Fault::DiskFull:
        // No page more than the database has now: the next write finds the disk full.
        ASSERT_EQ(sqlite3_exec(RaceKeeping.store.Handle(),
                               "PRAGMA max_page_count = 1", nullptr, nullptr, nullptr), SQLITE_OK);
        break;
      case Fault::NoFolder:
        RaceKeeping.store.Close();
        RaceKeeping.path = here + L"gone\\races.sqlite";
        break;
    }
    // Races that need pages the database does not have yet.
    StoredRace second = Race(2), third = Race(3, false);
    second.mapName = third.mapName = std::string(10000, 'M');
    RaceKeeping.KeepRace(second, nullptr);
    RaceKeeping.KeepRace(third, nullptr);
    EXPECT_EQ(RaceKeeping.waiting.size(), 2u);
    EXPECT_EQ(RaceKeeping.notesShown, 1);
    const std::wstring told = BalloonNoteShown(RaceKeeping.note);
    EXPECT_NE(told.find(L"The race is kept"), std::wstring::npos) << Utf8(told);
    PumpFor(200);  // the retries fail while the fault lasts, and tell nothing more
    EXPECT_EQ(RaceKeeping.notesShown, 1);

    switch (fault) {
      case Fault::Locked: sqlite3_exec(lock, "COMMIT", nullptr, nullptr, nullptr); break;
      case Fault::DiskFull:
        sqlite3_exec(RaceKeeping.store.Handle(), "PRAGMA max_page_count = 1000000", nullptr, nullptr, nullptr);
        break;
      case Fault::NoFolder:
        RaceKeeping.path = here + L"races.sqlite";
        break;
    }
    EXPECT_TRUE(WaitUntilNothingWaits());
    holder.Close();
    RaceStore reader;
    ASSERT_EQ(OpenRaceStore(reader, Utf8(here + L"races.sqlite")).status, StoreStatus::kOk);
    std::vector<StoredRace> races;
    LoadMapRaces(reader, "map-1", races);
    ASSERT_EQ(races.size(), 3u);
    for (size_t i = 0; i < races.size(); ++i) EXPECT_EQ(races[i].raceNumber, int(i + 1));
  }
}

// Two Lapscopes watch one game: while the store is busy a finished race's log line waits with
// the race, since only the store can say whether the other one stored (and logged) it first.
TEST_F(RaceKeeperTest, ALogLineWaitsWithItsRaceWhileTheStoreIsBusy) {
  RaceKeeping.KeepRace(Race(1), nullptr);
  RaceStore holder;
  ASSERT_EQ(OpenRaceStore(holder, Utf8(StorePath())).status, StoreStatus::kOk);
  ASSERT_EQ(sqlite3_exec(holder.Handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const RaceLogEntry second = Entry(2), third = Entry(3);
  RaceKeeping.KeepRace(Race(2), &second);
  RaceKeeping.KeepRace(Race(3), &third);
  EXPECT_EQ(RaceKeeping.waiting.size(), 2u);
  EXPECT_EQ(LogBytes(), "<missing>") << "no line before the store has answered";

  // The other Lapscope gets the store first and stores race 3.
  ASSERT_EQ(sqlite3_exec(holder.Handle(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  int64_t id = 0;
  ASSERT_EQ(StoreRace(holder, Race(3), id).status, StoreStatus::kStored);
  holder.Close();
  EXPECT_TRUE(WaitUntilNothingWaits());
  EXPECT_EQ(StoredRaces().size(), 3u);
  EXPECT_EQ(LogBytes(), kBom + std::string("Race,Race Time\r\n2,0:30.2\r\n")) << "race 3 is the other one's to log";
}

// A file that is not a database is moved aside under a new name with its bytes, never
// deleted; a fresh store takes the race, and the note says where the old file went.
TEST_F(RaceKeeperTest, AFileThatIsNotADatabaseIsMovedAsideAndAFreshStoreStarted) {
  const std::string junk = "these bytes are the user's and stay theirs";
  HANDLE file = CreateFileW(StorePath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, junk.data(), DWORD(junk.size()), &written, nullptr);
  CloseHandle(file);

  RaceKeeping.KeepRace(Race(1), nullptr);
  EXPECT_TRUE(RaceKeeping.waiting.empty());
  ASSERT_EQ(StoredRaces().size(), 1u);
  EXPECT_EQ(RaceKeeping.notesShown, 1);
  const std::wstring told = RaceKeeping.note.text;
  const size_t at = told.find(folder + L"races (damaged");
  ASSERT_NE(at, std::wstring::npos) << Utf8(told);
  const std::wstring aside = told.substr(at, told.find(L'\n', at) - at);
  HANDLE kept = CreateFileW(aside.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(kept, INVALID_HANDLE_VALUE) << Utf8(aside);
  char buffer[128] = {};
  DWORD got = 0;
  ReadFile(kept, buffer, sizeof buffer, &got, nullptr);
  CloseHandle(kept);
  EXPECT_EQ(std::string(buffer, got), junk);
}

// The program ended while a line was being written (or before the store noted it): the next
// run takes the line up again, cuts away the part it wrote, writes it whole, and never twice.
TEST_F(RaceKeeperTest, ALogLineLeftUnfinishedByAnEarlierRunIsMendedNotDoubled) {
  const RaceLogEntry first = Entry(1);
  RaceKeeping.KeepRace(Race(1), &first);
  const std::string whole = kBom + std::string("Race,Race Time\r\n1,0:30.1\r\n");
  ASSERT_EQ(LogBytes(), whole);

  // An earlier run stored races 2 and 3 and ended while writing race 2's line.
  {
    RaceStore earlier;
    ASSERT_EQ(OpenRaceStore(earlier, Utf8(StorePath())).status, StoreStatus::kOk);
    for (int number : {2, 3}) {
      StoredRace race = Race(number);
      race.hasLogLine = true;
      race.logHeader = "Race,Race Time";
      race.logLine = std::to_string(number) + ",0:30." + std::to_string(number);
      int64_t id = 0;
      ASSERT_EQ(StoreRace(earlier, race, id).status, StoreStatus::kStored);
    }
  }
  HANDLE file = CreateFileW((folder + L"Races\\2026-03-26 Harbour Sprint.csv").c_str(), FILE_APPEND_DATA, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, "2,0:3", 5, &written, nullptr);
  CloseHandle(file);

  ResetRaceKeeping();
  DataFolderForTests = folder;
  std::vector<MapBests> bests;
  RaceKeeping.LoadMapBests("map-1", "Ann", bests);  // the next run opens the store
  EXPECT_TRUE(WaitUntilNothingWaits());
  EXPECT_EQ(LogBytes(), whole + "2,0:30.2\r\n3,0:30.3\r\n");
  for (const StoredRace& race : StoredRaces()) EXPECT_TRUE(race.logLineWritten) << race.raceNumber;

  // The last line taken up once more, as after a run that ended between writing it and the
  // store's note of it: it is in the file already, and nothing is added.
  RaceKeeping.store.Close();
  RaceStore again;
  ASSERT_EQ(OpenRaceStore(again, Utf8(StorePath())).status, StoreStatus::kOk);
  ASSERT_EQ(sqlite3_exec(again.Handle(), "UPDATE races SET log_line_written = 0 WHERE id = (SELECT max(id) FROM races)", nullptr, nullptr, nullptr), SQLITE_OK);
  again.Close();
  ResetRaceKeeping();
  DataFolderForTests = folder;
  RaceKeeping.LoadMapBests("map-1", "Ann", bests);
  EXPECT_TRUE(WaitUntilNothingWaits());
  EXPECT_EQ(LogBytes(), whole + "2,0:30.2\r\n3,0:30.3\r\n");
}

TEST_F(RaceKeeperTest, WhatCannotBeKeptIsToldBeforeTheProgramEnds) {
  RaceKeeping.path = folder + L"gone\\races.sqlite";
  RaceKeeping.KeepRace(Race(1), nullptr);
  RaceKeeping.FinishAtExit();
  EXPECT_NE(ToldAtExit().find(L"1 race(s) could not be stored"), std::wstring::npos) << Utf8(ToldAtExit());

  ToldAtExit().clear();
  RaceKeeping.path.clear();
  RaceKeeping.KeepRace(Race(2), nullptr);
  RaceKeeping.FinishAtExit();
  EXPECT_EQ(ToldAtExit(), L"") << "nothing waits: nothing to tell";
}

// Each row of the real table finds its race in the store once the race is stored, also when
// it was stored late; a row whose race is under way or waiting finds none, and so does a row
// that took over a removed row's identity; Delete All forgets them all.
TEST_F(RaceKeeperTest, EachRowFindsItsRaceInTheStoreOnceStored) {
  TableModel* table = Outputs.RaceTable;
  ASSERT_NE(table, nullptr);
  const auto addRow = [&](int number) {
    const int row = AddRaceRow(table, number);
    EXPECT_GE(row, 0);
    return table->RowId(row);
  };
  const auto keep = [&](int number, uint32_t rowId) {
    StoredRace race = Race(number);
    race.tableRowId = rowId;
    RaceKeeping.KeepRace(race, nullptr);
  };
  const auto idOfRace = [&](int number) {
    for (const StoredRace& race : StoredRaces()) {
      if (race.raceNumber == number) return race.id;
    }
    return int64_t(-1);
  };

  const uint32_t first = addRow(1);
  const uint32_t second = addRow(2);
  keep(1, first);
  keep(2, second);
  EXPECT_EQ(StoredRaceIdOfRow(first), idOfRace(1));
  EXPECT_EQ(StoredRaceIdOfRow(second), idOfRace(2));
  EXPECT_NE(idOfRace(1), idOfRace(2));

  // The store held by another program while races 3 and 4 end: their rows have no id yet.
  RaceStore holder;
  ASSERT_EQ(OpenRaceStore(holder, Utf8(StorePath())).status, StoreStatus::kOk);
  ASSERT_EQ(sqlite3_exec(holder.Handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // Race 3's row is removed while the race waits, and race 4's row, made after it, may get
  // its identity back from the list view.
  const uint32_t third = addRow(3);
  Monitor.RaceUnderWay = true;
  Monitor.RaceNumber = 3;
  EXPECT_EQ(StoredRaceIdOfRow(third), 0) << "the race under way is not stored yet";
  Monitor.RaceUnderWay = false;
  keep(3, third);
  EXPECT_EQ(StoredRaceIdOfRow(third), 0) << "waiting for the store";
  ASSERT_TRUE(DeleteRaceRow(table, FindRaceRow(table, 3)));
  const uint32_t fourth = addRow(4);
  keep(4, fourth);
  EXPECT_EQ(RaceKeeping.waiting.size(), 2u);

  sqlite3_exec(holder.Handle(), "COMMIT", nullptr, nullptr, nullptr);
  holder.Close();
  EXPECT_TRUE(WaitUntilNothingWaits());
  EXPECT_EQ(StoredRaceIdOfRow(fourth), idOfRace(4)) << "stored late";
  EXPECT_NE(idOfRace(3), -1) << "the race whose row was removed is stored all the same";
  EXPECT_EQ(StoredRaceIdOfRow(first), idOfRace(1));
  EXPECT_EQ(StoredRaceIdOfRow(second), idOfRace(2));

  // The last row removed; the next race's row (which may get its identity) finds nothing
  // while the race runs, and its own race once that is stored.
  ASSERT_TRUE(DeleteRaceRow(table, FindRaceRow(table, 4)));
  const uint32_t fifth = addRow(5);
  Monitor.RaceUnderWay = true;
  Monitor.RaceNumber = 5;
  EXPECT_EQ(StoredRaceIdOfRow(fifth), 0);
  Monitor.RaceUnderWay = false;
  keep(5, fifth);
  EXPECT_EQ(StoredRaceIdOfRow(fifth), idOfRace(5));
  EXPECT_LE(RaceKeeping.storedIdOfRow.size(), size_t(table->RowCount())) << "removed rows forgotten";

  // Delete All: the rows forget their races.
  ClearRaceTable(table);
  EXPECT_EQ(StoredRaceIdOfRow(first), 0);
  EXPECT_TRUE(RaceKeeping.storedIdOfRow.empty());
}

}  // namespace
