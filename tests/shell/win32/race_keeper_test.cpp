// The races on their way into the real race store (SQLite in a folder made for the test) and
// the race log: every fault of the store ends with every race stored once and told once; a
// race another Lapscope stored adds nothing; a log line an earlier run left unfinished is
// mended, not written twice.
#include "shell/win32/race_keeper.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "shell/win32/log_line_holder.h"
#include "shell/win32/store_aside.h"
#include "table/best_times.h"
#include "table/win32/file_work.h"
#include "table/win32/race_log_file.h"
#include "common/win32/race_keeper_fixture.h"

namespace {

class RaceKeeperTest : public RaceKeeperFixture {
 protected:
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

  // The races in the database, as another program reads them.
  std::vector<StoredRace> StoredRaces() {
    RaceStore reader;
    std::vector<StoredRace> races;
    if (OpenRaceStore(reader, Utf8(StorePath())).status != StoreStatus::kOk) return races;
    LoadMapRaces(reader, "map-1", races);
    return races;
  }

  // Runs `sql` on a connection of its own, as another program would.
  int OtherProgram(const std::string& sql) {
    RaceStore other;
    if (OpenRaceStore(other, Utf8(StorePath())).status != StoreStatus::kOk) return -1;
    return sqlite3_exec(other.Handle(), sql.c_str(), nullptr, nullptr, nullptr);
  }
  static std::string BytesOf(const std::wstring& path) {
    std::string bytes;
    return ReadWholeFile(path.c_str(), bytes) == ERROR_SUCCESS ? bytes : std::string("<missing>");
  }
  static bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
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
// cannot be made (Lapscope's own, found and made as at every start, with a file in its way):
// the races wait, in order, told once while the retries go on; once the fault ends every race
// is stored, once, without another race's end to carry it.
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
    if (fault == Fault::NoFolder) {
      // No folder of it yet: the keeper makes it, parents and all.
      RaceKeeping.path.clear();
      DataFolderForTests = here + L"data\\Lapscope\\";
    }
    const std::wstring storeFile = fault == Fault::NoFolder ? DataFolderForTests + L"races.sqlite" : RaceKeeping.path;
    RaceKeeping.KeepRace(Race(1), nullptr);  // the store exists and works
    ASSERT_TRUE(RaceKeeping.waiting.empty());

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
      case Fault::NoFolder: {
        // The folder gone, and a file in the way of making it again.
        RaceKeeping.store.Close();
        ASSERT_TRUE(MoveFileW((here + L"data").c_str(), (here + L"data-away").c_str()));
        HANDLE blocker = CreateFileW((here + L"data").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(blocker, INVALID_HANDLE_VALUE);
        CloseHandle(blocker);
        break;
      }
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
    EXPECT_GE(PumpFor(300), 2) << "the retries ran";  // and failed while the fault lasts, telling nothing more
    EXPECT_EQ(RaceKeeping.notesShown, 1);
    EXPECT_EQ(RaceKeeping.waiting.size(), 2u);

    switch (fault) {
      case Fault::Locked: sqlite3_exec(lock, "COMMIT", nullptr, nullptr, nullptr); break;
      case Fault::DiskFull:
        sqlite3_exec(RaceKeeping.store.Handle(), "PRAGMA max_page_count = 1000000", nullptr, nullptr, nullptr);
        break;
      case Fault::NoFolder:
        ASSERT_TRUE(DeleteFileW((here + L"data").c_str()));
        ASSERT_TRUE(MoveFileW((here + L"data-away").c_str(), (here + L"data").c_str()));
        break;
    }
    EXPECT_TRUE(WaitUntilNothingWaits());
    holder.Close();
    RaceStore reader;
    ASSERT_EQ(OpenRaceStore(reader, Utf8(storeFile)).status, StoreStatus::kOk);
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

// Many races waited behind a store that another program held: once it is free they are
// stored a few per call, as many as the call's time allows (here none beyond the first), so
// that no call holds the polling loop long, in order with the races that end meanwhile, each
// once with its log line in order; the program's end stores them all.
TEST_F(RaceKeeperTest, ManyWaitingRacesAreStoredAFewPerCallInOrder) {
  RaceKeeping.flushBudgetUs = 0;
  const size_t perCall = 1;
  const int many = 12;
  std::string lines;
  for (bool atExit : {false, true}) {
    SCOPED_TRACE(atExit);
    RaceStore holder;
    ASSERT_EQ(OpenRaceStore(holder, Utf8(StorePath())).status, StoreStatus::kOk);
    ASSERT_EQ(sqlite3_exec(holder.Handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const int first = atExit ? many + 2 : 1;
    for (int number = first; number < first + many; ++number) {
      const RaceLogEntry entry = Entry(number);
      RaceKeeping.KeepRace(Race(number), &entry);
      lines += entry.Line;
    }
    ASSERT_EQ(RaceKeeping.waiting.size(), size_t(many));
    sqlite3_exec(holder.Handle(), "COMMIT", nullptr, nullptr, nullptr);
    holder.Close();
    if (atExit) {
      RaceKeeping.FinishAtExit();
      EXPECT_EQ(ToldAtExit(), L"");
      EXPECT_EQ(StoredRaces().size(), size_t(2 * many + 1)) << "every waiting race stored before the end";
      break;
    }
    EXPECT_FALSE(RaceKeeping.StoreWaitingRaces());
    EXPECT_EQ(RaceKeeping.waiting.size(), size_t(many) - perCall);
    // A race that ends meanwhile takes its turn behind them.
    const RaceLogEntry later = Entry(many + 1);
    RaceKeeping.KeepRace(Race(many + 1), &later);
    lines += later.Line;
    EXPECT_EQ(RaceKeeping.waiting.size(), size_t(many) + 1 - 2 * perCall);
    EXPECT_TRUE(WaitUntilNothingWaits()) << "the timer takes the rest";
  }
  const std::vector<StoredRace> races = StoredRaces();
  ASSERT_EQ(races.size(), size_t(2 * many + 1));
  for (size_t i = 0; i < races.size(); ++i) EXPECT_EQ(races[i].raceNumber, int(i + 1));
  EXPECT_EQ(LogBytes(), kBom + std::string("Race,Race Time\r\n") + lines);
  EXPECT_EQ(RaceKeeping.notesShown, 2) << "told once for each time the store was found busy";
}

// With a real budget a call stores as many waiting races as fit in it: 2 ms, on a clock of the
// test's that moves on half a millisecond at each look, takes four races a call.
TEST_F(RaceKeeperTest, AFlushStoresAsManyWaitingRacesAsItsBudgetAllows) {
  RaceStore holder;
  ASSERT_EQ(OpenRaceStore(holder, Utf8(StorePath())).status, StoreStatus::kOk);
  ASSERT_EQ(sqlite3_exec(holder.Handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  for (int number = 1; number <= 10; ++number) RaceKeeping.KeepRace(Race(number), nullptr);
  ASSERT_EQ(RaceKeeping.waiting.size(), 10u);
  sqlite3_exec(holder.Handle(), "COMMIT", nullptr, nullptr, nullptr);
  holder.Close();

  static int64_t clockUs;
  clockUs = 0;
  RaceKeeping.flushClockUs = [] { return clockUs += 500; };
  RaceKeeping.flushBudgetUs = 2000;
  EXPECT_FALSE(RaceKeeping.StoreWaitingRaces());
  EXPECT_EQ(RaceKeeping.waiting.size(), 6u);
  EXPECT_FALSE(RaceKeeping.StoreWaitingRaces());
  EXPECT_EQ(RaceKeeping.waiting.size(), 2u);
  EXPECT_TRUE(RaceKeeping.StoreWaitingRaces());
  const std::vector<StoredRace> races = StoredRaces();
  ASSERT_EQ(races.size(), 10u);
  for (size_t i = 0; i < races.size(); ++i) EXPECT_EQ(races[i].raceNumber, int(i + 1));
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

// The race log rebuilt from the store after the user deleted one file and edited another:
// each is again byte for byte what the fresh log wrote, the edited one's bytes kept under a
// new name; a file already whole and a file of races the store does not hold are left alone;
// a file held open without sharing is reported with its reason and keeps its bytes.
TEST_F(RaceKeeperTest, TheRaceLogIsRebuiltFromTheStoreWithoutLosingTheUsersBytes) {
  const std::wstring logs = folder + L"Races\\";
  const auto keep = [](int number, const char* mapName, int day, const std::string& header) {
    StoredRace race = Race(number);
    race.mapName = mapName;
    race.startUtcMs += int64_t(day) * 86400000;
    RaceLogEntry entry = Entry(number);
    const std::u16string stem = u"2026-03-2" + std::u16string(1, char16_t(u'6' + day)) + u" " +
                                std::u16string(mapName, mapName + std::strlen(mapName));
    stem.copy(entry.FileStem, stem.size());
    entry.FileStem[stem.size()] = 0;
    entry.Header = header + "\r\n";
    RaceKeeping.KeepRace(race, &entry);
  };
  keep(1, "Harbour Sprint", 0, "Race,Race Time");
  keep(2, "Harbour Sprint", 0, "Race,CP 1,Race Time");  // other titles: the day's second file
  keep(3, "Quarry Loop", 1, "Race,Race Time");
  keep(4, "Harbour Sprint", 0, "Race,Race Time");
  const wchar_t* const names[] = {L"2026-03-26 Harbour Sprint.csv", L"2026-03-26 Harbour Sprint (2).csv",
                                  L"2026-03-27 Quarry Loop.csv"};
  const auto bytesOf = [](const std::wstring& path) {
    std::string bytes;
    return ReadWholeFile(path.c_str(), bytes) == ERROR_SUCCESS ? bytes : std::string("<missing>");
  };
  const auto write = [](const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
  };
  std::vector<std::string> fresh;  // what the fresh log wrote
  for (const wchar_t* name : names) fresh.push_back(bytesOf(logs + name));
  ASSERT_EQ(fresh[0], kBom + std::string("Race,Race Time\r\n1,0:30.1\r\n4,0:30.4\r\n"));

  ASSERT_TRUE(DeleteFileW((logs + names[0]).c_str()));
  const std::string edited = fresh[1] + "my own note\r\n";
  write(logs + names[1], edited);
  const std::string notes = "not a race of the store\r\n";
  write(logs + L"2026-03-26 Harbour Sprint (3).csv", notes);

  RaceLogRebuild rebuild = RaceKeeping.RebuildRaceLog();
  EXPECT_EQ(rebuild.storeProblem, L"");
  EXPECT_EQ(rebuild.lines, 4u);
  EXPECT_EQ(rebuild.filesWritten, 2);
  EXPECT_EQ(rebuild.filesAlreadyWhole, 1);
  EXPECT_TRUE(rebuild.failed.empty());
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(bytesOf(logs + names[i]), fresh[i]) << Utf8(names[i]);
  ASSERT_EQ(rebuild.movedAside.size(), 1u);
  const std::wstring aside = rebuild.movedAside[0].aside;
  EXPECT_EQ(rebuild.movedAside[0].file, logs + names[1]);
  const std::wstring asideStart = logs + L"2026-03-26 Harbour Sprint (2) (replaced ";
  EXPECT_EQ(aside.compare(0, asideStart.size(), asideStart), 0) << Utf8(aside);
  EXPECT_EQ(bytesOf(aside), edited) << "the user's bytes, kept";
  EXPECT_EQ(bytesOf(logs + L"2026-03-26 Harbour Sprint (3).csv"), notes) << "unknown to the store: untouched";
  const std::wstring report = RaceLogRebuildReport(rebuild);
  EXPECT_NE(report.find(L"2 file(s) written, 1 already held"), std::wstring::npos) << Utf8(report);
  EXPECT_NE(report.find(aside), std::wstring::npos) << Utf8(report);

  // Another Lapscope makes a missing file just before the rebuilt one goes in: it is not
  // replaced but looked at again, and its bytes are kept under a new name.
  ASSERT_TRUE(DeleteFileW((logs + names[0]).c_str()));
  SimulatedFileFault = FileFault::AppearsMeanwhile;
  rebuild = RaceKeeping.RebuildRaceLog();
  SimulatedFileFault = FileFault::None;
  EXPECT_EQ(bytesOf(logs + names[0]), fresh[0]);
  ASSERT_EQ(rebuild.movedAside.size(), 1u);
  EXPECT_EQ(rebuild.movedAside[0].file, logs + names[0]);
  EXPECT_EQ(bytesOf(rebuild.movedAside[0].aside), kAppearedBytes);

  // A spreadsheet holds an edited file without sharing: it is reported and keeps its bytes,
  // and the others are rebuilt all the same.
  write(logs + names[2], "edited\r\n");
  ASSERT_TRUE(DeleteFileW((logs + names[0]).c_str()));
  HANDLE held = CreateFileW((logs + names[2]).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  rebuild = RaceKeeping.RebuildRaceLog();
  CloseHandle(held);
  ASSERT_EQ(rebuild.failed.size(), 1u);
  EXPECT_EQ(rebuild.failed[0].file, logs + names[2]);
  EXPECT_EQ(rebuild.failed[0].error, DWORD(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(rebuild.movedAside.empty());
  EXPECT_EQ(bytesOf(logs + names[2]), "edited\r\n");
  EXPECT_EQ(bytesOf(logs + names[0]), fresh[0]);
  const std::wstring failedReport = RaceLogRebuildReport(rebuild);
  EXPECT_NE(failedReport.find(L"Not rebuilt, left as it was:\n" + logs + names[2]), std::wstring::npos)
      << Utf8(failedReport);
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

// A store damaged past its first page opens (only its version and layout are read then); the
// first write finds the damage, the look through the whole file confirms it, and the store goes
// aside: the race goes into a fresh store, so do the races after it, and nothing kept in memory
// of the old store names a race of the new one.
TEST_F(RaceKeeperTest, AStoreThatAWriteFindsDamagedIsMovedAsideAndEveryIdOfItForgotten) {
  TableModel* table = Outputs.RaceTable;
  ASSERT_NE(table, nullptr);
  const uint32_t row = table->RowId(AddRaceRow(table, 1));
  StoredRace first = Race(1);
  first.tableRowId = row;
  first.mapName = std::string(3000, 'M');  // pages beyond the first
  RaceKeeping.KeepRace(first, nullptr);
  for (int number = 2; number <= 4; ++number) RaceKeeping.KeepRace(Race(number), nullptr);
  ASSERT_NE(StoredRaceIdOfRow(row), 0);
  std::vector<MapBests> bests;
  RaceKeeping.LoadMapBests("map-1", "Ann", bests);
  RememberMapBests(bests);
  ASSERT_EQ(BestTimes.remembered.size(), 1u);
  EXPECT_EQ(BestTimes.remembered[0].personalBestTime, 30001);
  // A line waiting for its file names a race of the old store.
  RaceLogEntry queued = Entry(9);
  queued.StoreId = StoredRaceIdOfRow(row);
  RaceLogFileView.waiting.push_back(queued);

  RaceKeeping.store.Close();  // the last connection: the log goes into the file
  std::string bytes = BytesOf(StorePath());
  ASSERT_GT(bytes.size(), 8192u);
  for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = char(0x5A ^ (i & 0xFF));
  HANDLE file = CreateFileW(StorePath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(file);

  const int notesBefore = RaceKeeping.notesShown;
  RaceKeeping.KeepRace(Race(5), nullptr);
  EXPECT_TRUE(RaceKeeping.waiting.empty());
  EXPECT_EQ(RaceKeeping.notesShown, notesBefore + 1);
  const std::wstring told = RaceKeeping.note.text;
  const size_t at = told.find(folder + L"races (damaged");
  ASSERT_NE(at, std::wstring::npos) << Utf8(told);
  EXPECT_EQ(BytesOf(told.substr(at, told.find(L'\n', at) - at)), bytes) << "the damaged file, kept whole";
  RaceKeeping.KeepRace(Race(6), nullptr);
  std::vector<StoredRace> races = StoredRaces();
  ASSERT_EQ(races.size(), 2u);
  EXPECT_EQ(races[0].raceNumber, 5);
  EXPECT_EQ(races[1].raceNumber, 6);

  EXPECT_EQ(StoredRaceIdOfRow(row), 0) << "the row's race is not in the fresh store";
  EXPECT_EQ(RaceLogFileView.waiting.back().StoreId, 0) << "nor is the queued line's";
  // The bests, loaded again from the fresh store, which held nothing of the map then: the
  // personal best of the old one, and its id, are gone.
  EXPECT_TRUE(BestTimes.remembered.empty());
  EXPECT_EQ(BestTimes.allTime.personalBestId, 0);
  RaceLogFileView.waiting.clear();
  ForgetMapBests();
}

// A later Lapscope takes the store over while this one runs: the race that finds it so waits,
// this run stores nothing more there and says so once, and the log lines go on without the store.
TEST_F(RaceKeeperTest, ALaterLayoutFoundByAWriteKeepsTheRaceWaitingAndIsToldOnce) {
  RaceKeeping.KeepRace(Race(1), nullptr);
  ASSERT_EQ(OtherProgram("PRAGMA user_version = " + std::to_string(kStoreSchemaVersion + 1)), SQLITE_OK);
  const RaceLogEntry second = Entry(2);
  RaceKeeping.KeepRace(Race(2), &second);
  RaceKeeping.KeepRace(Race(3), nullptr);
  EXPECT_EQ(RaceKeeping.waiting.size(), 2u);
  EXPECT_TRUE(RaceKeeping.unusable);
  EXPECT_EQ(RaceKeeping.notesShown, 1);
  EXPECT_NE(RaceKeeping.note.text.find(L"later version of Lapscope"), std::wstring::npos) << Utf8(RaceKeeping.note.text);
  EXPECT_EQ(LogBytes(), kBom + std::string("Race,Race Time\r\n2,0:30.2\r\n"));
  RaceStore reader;
  ASSERT_EQ(OpenRaceStore(reader, Utf8(StorePath())).status, StoreStatus::kNewerSchema);
}

// A trigger that another program put in the store refuses one race: told as such, once; the
// races after it are stored, its log line goes to the log, and it is stored at the end once
// the store takes it.
TEST_F(RaceKeeperTest, ARaceTheStoreRefusesHoldsUpNoOtherAndIsTriedAgainAtTheEnd) {
  RaceKeeping.KeepRace(Race(1), nullptr);
  ASSERT_EQ(OtherProgram("CREATE TRIGGER refuse BEFORE INSERT ON races WHEN NEW.race_number = 2"
                         " BEGIN SELECT RAISE(ABORT, 'not race 2'); END"),
            SQLITE_OK);
  const RaceLogEntry second = Entry(2), third = Entry(3);
  RaceKeeping.KeepRace(Race(2), &second);
  RaceKeeping.KeepRace(Race(3), &third);
  EXPECT_EQ(RaceKeeping.waiting.size(), 1u);
  EXPECT_EQ(RaceKeeping.notesShown, 1);
  EXPECT_NE(RaceKeeping.note.text.find(L"refused"), std::wstring::npos) << Utf8(RaceKeeping.note.text);
  EXPECT_NE(RaceKeeping.note.text.find(L"not race 2"), std::wstring::npos) << Utf8(RaceKeeping.note.text);
  RaceKeeping.KeepRace(Race(4), nullptr);
  EXPECT_EQ(RaceKeeping.notesShown, 1) << "told once";
  std::vector<StoredRace> races = StoredRaces();
  ASSERT_EQ(races.size(), 3u);
  EXPECT_EQ(races[2].raceNumber, 4);
  EXPECT_EQ(LogBytes(), kBom + std::string("Race,Race Time\r\n2,0:30.2\r\n3,0:30.3\r\n"));

  ASSERT_EQ(OtherProgram("DROP TRIGGER refuse"), SQLITE_OK);
  RaceKeeping.FinishAtExit();
  EXPECT_EQ(ToldAtExit(), L"");
  races = StoredRaces();
  ASSERT_EQ(races.size(), 4u);
  EXPECT_EQ(races[3].raceNumber, 2);
  EXPECT_TRUE(races[3].logLineWritten) << "its line went to the log already";
  EXPECT_EQ(LogBytes(), kBom + std::string("Race,Race Time\r\n2,0:30.2\r\n3,0:30.3\r\n"));
}

// A store whose write-ahead log holds committed races (its writer closed without copying them
// into the database) moves aside with its log: the moved file holds every race. A move that
// fails part way puts back what moved, and a name whose log file is taken is not used.
TEST_F(RaceKeeperTest, AStoreMovesAsideWithItsLogOrNotAtAll) {
  const std::wstring path = StorePath();
  {
    RaceStore writer;
    ASSERT_EQ(OpenRaceStore(writer, Utf8(path)).status, StoreStatus::kOk);
    int kept = 0;
    ASSERT_EQ(sqlite3_db_config(writer.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &kept), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer.Handle(), "PRAGMA wal_autocheckpoint = 0", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int number = 1; number <= 3; ++number) {
      int64_t id = 0;
      ASSERT_EQ(StoreRace(writer, Race(number), id).status, StoreStatus::kStored);
    }
  }
  ASSERT_GT(BytesOf(path + L"-wal").size(), 4096u) << "the races are in the log only";

  // The log's name beside the first free name is taken: that name is passed over.
  const std::wstring firstChoice = NameAside(path, "damaged");
  HANDLE taken = CreateFileW((firstChoice + L"-wal").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(taken, INVALID_HANDLE_VALUE);
  CloseHandle(taken);
  EXPECT_NE(NameAside(path, "damaged"), firstChoice);

  // Another program holds the database open: nothing moves, the log stays beside it.
  const std::string database = BytesOf(path), log = BytesOf(path + L"-wal");
  HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::wstring aside;
  EXPECT_NE(MoveStoreAside(path, aside), DWORD(ERROR_SUCCESS));
  CloseHandle(held);
  EXPECT_EQ(aside, L"");
  EXPECT_EQ(BytesOf(path), database);
  EXPECT_EQ(BytesOf(path + L"-wal"), log);

  ASSERT_EQ(MoveStoreAside(path, aside), DWORD(ERROR_SUCCESS));
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(Exists(path + L"-wal"));
  EXPECT_EQ(BytesOf(aside + L"-wal"), log);
  RaceStore moved;
  ASSERT_EQ(OpenRaceStore(moved, Utf8(aside)).status, StoreStatus::kOk);
  std::vector<StoredRace> races;
  ASSERT_EQ(LoadMapRaces(moved, "map-1", races).status, StoreStatus::kOk);
  EXPECT_EQ(races.size(), 3u) << "the races committed in the log";
}

// Two Lapscopes: a line that the other running one holds is not taken up by this one at its
// start; once the other has ended, the next start takes it up, once. A note of a written line
// that the store refuses at first is made at the next try.
TEST_F(RaceKeeperTest, ALogLineIsTakenUpOnlyFromAnInstanceThatEnded) {
  RaceKeeping.KeepRace(Race(1), nullptr);
  RaceKeeping.store.Close();
  const std::string other = "0123456789abcdef";
  HANDLE otherRuns = CreateMutexW(nullptr, FALSE, LogLineHolderMutexName(other).c_str());
  ASSERT_NE(otherRuns, nullptr);
  {
    RaceStore theirs;
    ASSERT_EQ(OpenRaceStore(theirs, Utf8(StorePath())).status, StoreStatus::kOk);
    StoredRace race = Race(2);
    race.hasLogLine = true;
    race.logHeader = "Race,Race Time";
    race.logLine = "2,0:30.2";
    int64_t id = 0;
    ASSERT_EQ(StoreRace(theirs, race, id, other).status, StoreStatus::kStored);
  }
  ResetRaceKeeping();
  DataFolderForTests = folder;
  std::vector<MapBests> bests;
  RaceKeeping.LoadMapBests("map-1", "Ann", bests);  // this one starts
  EXPECT_EQ(LogBytes(), "<missing>") << "the other one's line";

  CloseHandle(otherRuns);  // the other one ends before its line went in
  ResetRaceKeeping();
  DataFolderForTests = folder;
  RaceKeeping.retryMilliseconds = 50;
  // The store refuses the note of the line at first.
  ASSERT_EQ(OtherProgram("CREATE TRIGGER busy BEFORE UPDATE OF log_line_written ON races"
                         " BEGIN SELECT RAISE(ABORT, 'not now'); END"),
            SQLITE_OK);
  RaceKeeping.LoadMapBests("map-1", "Ann", bests);
  EXPECT_EQ(LogBytes(), kBom + std::string("Race,Race Time\r\n2,0:30.2\r\n"));
  EXPECT_EQ(RaceKeeping.marksWaiting.size(), 1u);
  ASSERT_EQ(OtherProgram("DROP TRIGGER busy"), SQLITE_OK);
  for (int i = 0; i < 40 && !RaceKeeping.marksWaiting.empty(); ++i) PumpFor(50);
  EXPECT_TRUE(RaceKeeping.marksWaiting.empty());
  const std::vector<StoredRace> races = StoredRaces();
  ASSERT_EQ(races.size(), 2u);
  EXPECT_TRUE(races[1].logLineWritten) << "noted at the next try";
}

}  // namespace
