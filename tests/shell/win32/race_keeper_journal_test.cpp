// The journal of waiting races with the real race store (SQLite in a folder made for the test)
// held by another connection: a race that waits is in a journal file at once, survives the
// program's end however it ends, is stored by the next start and only then removed, once even
// when read twice; a damaged journal keeps every readable race and is moved aside; two
// instances sharing the folder never take each other's races; the end of the Windows session
// asks nothing and loses nothing; a normal close waits for the store a few seconds, saying so.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/win32/race_keeper_fixture.h"
#include "store/race_journal.h"
#include "table/win32/file_work.h"

namespace {

// Races that differ in their identity (the game clock at the start) and number.
StoredRace Race(int number, bool complete = true) {
  StoredRace race;
  race.mapIdentifier = "map-1";
  race.mapName = "Harbour Sprint";
  race.startUtcMs = 1774533909000 + number * 60000;  // 2026-03-26
  race.gameClockAtStart = uint32_t(5000 + number * 70000);
  race.complete = complete;
  race.raceNumber = number;
  race.raceTime = complete ? 30000 + number : 0;
  race.checkpoints = {{10000 + number, 10000 + number, 200}};
  return race;
}

class RaceKeeperJournalTest : public RaceKeeperFixture {
 protected:
  void TearDown() override {
    holder.Close();
    RaceKeeperFixture::TearDown();
  }

  // Another program holds the store in a write transaction.
  void Lock() {
    ASSERT_EQ(OpenRaceStore(holder, Utf8(StorePath())).status, StoreStatus::kOk);
    ASSERT_EQ(sqlite3_exec(holder.Handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  void Unlock() {
    sqlite3_exec(holder.Handle(), "COMMIT", nullptr, nullptr, nullptr);
    holder.Close();
  }

  // The program ends without a word (a kill, a crash): what it held in memory is gone, its
  // files stay.
  static void Vanish() {
    ResetRaceKeeping();
    RaceKeeping.note.anchor = StatusBar;
    RaceKeeping.retryMilliseconds = 50;
  }

  // The journal files in the folder, by name.
  std::vector<std::wstring> Journals() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"races waiting *").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Bytes(const std::wstring& name) const {
    std::string bytes;
    return ReadWholeFile((folder + name).c_str(), bytes) == ERROR_SUCCESS ? bytes : std::string("<missing>");
  }
  void Write(const std::wstring& name, const std::string& bytes) const {
    HANDLE file = CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }

  // The numbers of the races in the store, in the order stored, complete or not.
  std::vector<int> StoredNumbers() {
    RaceStore reader;
    std::vector<StoredRace> races;
    std::vector<int> numbers;
    if (OpenRaceStore(reader, Utf8(StorePath())).status != StoreStatus::kOk) return numbers;
    LoadMapRaces(reader, "map-1", races);
    for (const StoredRace& race : races) numbers.push_back(race.complete ? race.raceNumber : -race.raceNumber);
    return numbers;
  }
  RaceStore holder;
};

const std::string kLog = "\xEF\xBB\xBF" "Race,Race Time\r\n2,0:30.2\r\n";

// Races that wait are in the journal at once, with their log lines. A kill loses nothing: the
// next start takes them up, keeps the journal while the store is still held (through another
// kill), stores them once it is free and only then removes the file; read again (a kill
// between the store's commit and the removal), the journal adds nothing to the store or the log.
TEST_F(RaceKeeperJournalTest, AWaitingRaceSurvivesAKillAndIsStoredOnceByTheNextStart) {
  Lock();
  const RaceLogEntry second = Entry(2);
  RaceKeeping.KeepRace(Race(1), nullptr);
  RaceKeeping.KeepRace(Race(2), &second);
  ASSERT_EQ(RaceKeeping.waiting.size(), 2u);
  const std::vector<std::wstring> journals = Journals();
  ASSERT_EQ(journals.size(), 1u);
  const std::string written = Bytes(journals[0]);
  const JournalReading reading = ReadJournal(written);
  EXPECT_FALSE(reading.damaged);
  ASSERT_EQ(reading.entries.size(), 2u);
  EXPECT_EQ(reading.entries[0].race.raceNumber, 1);
  EXPECT_EQ(reading.entries[1].race.logLine, "2,0:30.2");
  EXPECT_EQ(LogBytes(), "<missing>") << "the line waits with its race";

  Vanish();
  RaceKeeping.TakeUpJournals();
  EXPECT_EQ(RaceKeeping.waiting.size(), 2u);
  PumpFor(200);
  Vanish();  // killed again while the store is still held
  EXPECT_EQ(Journals(), journals) << "kept while its races are not stored";
  RaceKeeping.TakeUpJournals();
  EXPECT_EQ(RaceKeeping.waiting.size(), 2u);

  Unlock();
  EXPECT_TRUE(WaitUntilNothingWaits());
  EXPECT_EQ(StoredNumbers(), (std::vector<int>{1, 2}));
  EXPECT_EQ(LogBytes(), kLog);
  EXPECT_TRUE(Journals().empty()) << "removed once its races are stored";

  Write(journals[0], written);
  Vanish();
  RaceKeeping.TakeUpJournals();
  EXPECT_TRUE(WaitUntilNothingWaits());
  EXPECT_EQ(StoredNumbers(), (std::vector<int>{1, 2}));
  EXPECT_EQ(LogBytes(), kLog);
  EXPECT_TRUE(Journals().empty());
}

// A journal changed in its middle and cut short at its end: every whole race in it is stored,
// and the file is moved aside with all its bytes, never deleted.
TEST_F(RaceKeeperJournalTest, ADamagedJournalKeepsEveryReadableRaceAndIsMovedAside) {
  std::string bytes;
  AppendJournalRecord(Race(1), false, bytes);
  const size_t second = bytes.size();
  AppendJournalRecord(Race(2), false, bytes);
  bytes[second + 20] = char(bytes[second + 20] ^ 1);
  AppendJournalRecord(Race(3, false), false, bytes);
  std::string cut;
  AppendJournalRecord(Race(4), false, cut);
  bytes += cut.substr(0, cut.size() / 2);
  const std::wstring name = L"races waiting 0000ABCD-000000000001.journal";
  Write(name, bytes);

  Vanish();  // the next start
  RaceKeeping.TakeUpJournals();
  EXPECT_TRUE(WaitUntilNothingWaits());
  EXPECT_EQ(RaceKeeping.notesShown, 2) << "told when found, and when moved aside";
  EXPECT_EQ(StoredNumbers(), (std::vector<int>{1, -3}));
  const std::vector<std::wstring> left = Journals();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].compare(0, 45, L"races waiting 0000ABCD-000000000001 (damaged "), 0) << Utf8(left[0]);
  EXPECT_EQ(Bytes(left[0]), bytes);
  EXPECT_NE(RaceKeeping.note.text.find(folder + left[0]), std::wstring::npos) << Utf8(RaceKeeping.note.text);
}

// Two instances write their own journals side by side. One that starts while both run takes
// neither; once one of them is gone, the next start takes its journal, and the other's stays
// its own. Every race is stored once, and every journal goes.
TEST_F(RaceKeeperJournalTest, TwoInstancesNeverTakeEachOthersJournals) {
  Lock();
  RaceKeeperFile other;
  other.path = StorePath();
  RaceKeeping.KeepRace(Race(1), nullptr);
  other.KeepRace(Race(2), nullptr);
  ASSERT_EQ(Journals().size(), 2u);

  RaceKeeperFile third;
  third.path = StorePath();
  third.TakeUpJournals();
  EXPECT_TRUE(third.waiting.empty()) << "both owners still run";

  Vanish();  // the first instance is killed
  RaceKeeping.TakeUpJournals();
  ASSERT_EQ(RaceKeeping.waiting.size(), 1u);
  EXPECT_EQ(RaceKeeping.waiting.front().race.raceNumber, 1);

  Unlock();
  EXPECT_TRUE(WaitUntilNothingWaits());
  EXPECT_TRUE(other.StoreWaitingRaces());
  EXPECT_EQ(StoredNumbers(), (std::vector<int>{1, 2}));
  EXPECT_TRUE(Journals().empty());
  for (RaceKeeperFile* keeper : {&other, &third}) {
    if (keeper->retryTimer) KillTimer(nullptr, keeper->retryTimer);
    CloseJournals(keeper->journal);
  }
}

// Windows ends the session while the store is held and a race is under way: the race ends as
// at a close, nothing is asked, and the next start stores it and the race that waited.
TEST_F(RaceKeeperJournalTest, TheSessionsEndAsksNothingAndLosesNothing) {
  Lock();
  RaceKeeping.KeepRace(Race(1), nullptr);
  Monitor.Race = Race(2);
  Monitor.RaceNumber = 2;
  Monitor.RaceUnderWay = true;
  Monitor.RaceWithoutRow = true;
  EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  EXPECT_TRUE(Monitor.RaceUnderWay) << "the session may still go on";
  SendMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_FALSE(Monitor.RaceUnderWay);
  EXPECT_EQ(ToldAtExit(), L"");
  const std::vector<std::wstring> journals = Journals();
  ASSERT_EQ(journals.size(), 1u);
  EXPECT_EQ(ReadJournal(Bytes(journals[0])).entries.size(), 2u);

  // Windows ends the process; the next start comes after the store was let go.
  Vanish();
  Unlock();
  RaceKeeping.TakeUpJournals();
  EXPECT_TRUE(WaitUntilNothingWaits());
  EXPECT_EQ(StoredNumbers(), (std::vector<int>{1, -2}));
  EXPECT_TRUE(Journals().empty());
}

// At a normal close the races that wait are given seconds while the title says so: a store let
// go within them takes every race, and nothing is told. One held longer keeps them for the next
// start, and the closing message says how many, not that they are lost.
TEST_F(RaceKeeperJournalTest, AtACloseWaitingRacesAreGivenSecondsAndTheRestKeptForTheNextStart) {
  struct Holder {
    std::wstring path;
    HWND window;
    HANDLE locked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    wchar_t title[256] = L"";
  } held{StorePath(), window};
  HANDLE thread = CreateThread(nullptr, 0, [](void* parameter) -> DWORD {
    Holder& held = *static_cast<Holder*>(parameter);
    RaceStore store;
    if (OpenRaceStore(store, Utf8(held.path)).status != StoreStatus::kOk) return 1;
    sqlite3_exec(store.Handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    SetEvent(held.locked);
    Sleep(600);
    InternalGetWindowText(held.window, held.title, 256);
    Sleep(400);
    sqlite3_exec(store.Handle(), "COMMIT", nullptr, nullptr, nullptr);
    return 0;
  }, &held, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(held.locked, 10000), WAIT_OBJECT_0);
  RaceKeeping.KeepRace(Race(1), nullptr);
  ASSERT_EQ(RaceKeeping.waiting.size(), 1u);
  SendMessageW(window, WM_CLOSE, 0, 0);
  WaitForSingleObject(thread, 10000);
  CloseHandle(thread);
  CloseHandle(held.locked);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_NE(std::wstring(held.title).find(L"storing 1 waiting race(s)"), std::wstring::npos) << Utf8(held.title);
  EXPECT_EQ(ToldAtExit(), L"");
  EXPECT_EQ(StoredNumbers(), (std::vector<int>{1}));
  EXPECT_TRUE(Journals().empty());

  window = CreateHiddenMainWindow();
  ASSERT_NE(window, nullptr);
  Lock();
  RaceKeeping.KeepRace(Race(2), nullptr);
  RaceKeeping.FinishAtExit();
  const std::wstring told = ToldAtExit();
  EXPECT_NE(told.find(L"1 race(s) could not be stored in the race store yet"), std::wstring::npos) << Utf8(told);
  EXPECT_NE(told.find(L"stored the next time Lapscope starts"), std::wstring::npos) << Utf8(told);
  EXPECT_EQ(told.find(L"lost when"), std::wstring::npos) << Utf8(told);
  EXPECT_EQ(Journals().size(), 1u);
}

}  // namespace
