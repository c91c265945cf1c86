#include "store/race_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A folder of its own below the system's temporary folder, made for the test and removed
// after it; its name holds a character beyond ASCII, so the store's UTF-8 paths are tried too.
// A test never writes outside it.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937_64 random(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const fs::path temp = fs::temp_directory_path();
    for (int attempt = 0; attempt < 20 && folder_.empty(); ++attempt) {
      const fs::path candidate = temp / fs::u8path("lapscope-store-\xC3\xBC-" + std::to_string(random()));
      std::error_code error;
      if (fs::create_directory(candidate, error)) folder_ = candidate;  // false when it existed
    }
    ASSERT_FALSE(folder_.empty()) << "no test folder of its own below " << temp.u8string();
    path_ = (folder_ / "races.sqlite").u8string();
  }
  void TearDown() override {
    if (!folder_.empty()) {
      std::error_code error;
      fs::remove_all(folder_, error);
    }
  }

  RaceStore& Open(RaceStore& store, int busyTimeoutMs = kStoreBusyTimeoutMs) {
    const StoreOutcome outcome = OpenRaceStore(store, path_, busyTimeoutMs);
    EXPECT_EQ(outcome.status, StoreStatus::kOk) << outcome.message;
    return store;
  }

  std::string FileBytes() const {
    std::ifstream in(fs::u8path(path_), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void WriteFile(const std::string& bytes) const {
    std::ofstream out(fs::u8path(path_), std::ios::binary);
    out << bytes;
  }

  fs::path folder_;
  std::string path_;
};

// A complete race on `map` with checkpoints at `times` (sectors worked out from them).
StoredRace Race(const std::string& map, std::vector<int32_t> times, int32_t raceTime, uint32_t clock) {
  StoredRace race;
  race.mapIdentifier = map;
  race.mapName = "Harbour Sprint";
  race.playerModel = "CarSport";
  race.playerName = "Ann";
  race.interfaceVersion = 3;
  race.startUtcMs = 1774548309000;
  race.gameClockAtStart = clock;
  race.complete = raceTime > 0;
  race.raceTime = race.complete ? raceTime : 0;
  int32_t previous = 0;
  for (int32_t t : times) {
    race.checkpoints.push_back({t, t - previous, 200});
    previous = t;
  }
  race.topSpeed = 250;
  return race;
}

void ExpectSameRace(const StoredRace& read, const StoredRace& stored) {
  EXPECT_EQ(read.mapIdentifier, stored.mapIdentifier);
  EXPECT_EQ(read.mapName, stored.mapName);
  EXPECT_EQ(read.playerModel, stored.playerModel);
  EXPECT_EQ(read.playerName, stored.playerName);
  EXPECT_EQ(read.playerCode, stored.playerCode);
  EXPECT_EQ(read.playerSuffix, stored.playerSuffix);
  EXPECT_EQ(read.interfaceVersion, stored.interfaceVersion);
  EXPECT_EQ(read.checkpointsPerLap, stored.checkpointsPerLap);
  EXPECT_EQ(read.lapsPerRace, stored.lapsPerRace);
  EXPECT_EQ(read.startUtcMs, stored.startUtcMs);
  EXPECT_EQ(read.startOffsetMinutes, stored.startOffsetMinutes);
  EXPECT_EQ(read.gameClockAtStart, stored.gameClockAtStart);
  EXPECT_EQ(read.complete, stored.complete);
  EXPECT_EQ(read.raceNumber, stored.raceNumber);
  EXPECT_EQ(read.raceTime, stored.complete ? stored.raceTime : 0);
  ASSERT_EQ(read.checkpoints.size(), stored.checkpoints.size());
  for (size_t i = 0; i < read.checkpoints.size(); ++i) {
    EXPECT_EQ(read.checkpoints[i].time, stored.checkpoints[i].time) << i;
    EXPECT_EQ(read.checkpoints[i].sector, stored.checkpoints[i].sector) << i;
    EXPECT_EQ(read.checkpoints[i].speed, stored.checkpoints[i].speed) << i;
  }
  EXPECT_EQ(read.topSpeed, stored.topSpeed);
  EXPECT_EQ(read.respawns, stored.respawns);
  EXPECT_EQ(read.rumbles, stored.rumbles);
  EXPECT_EQ(read.gearChanges, stored.gearChanges);
  EXPECT_EQ(read.brakesUsed, stored.brakesUsed);
  EXPECT_EQ(read.fullSpeedMs, stored.fullSpeedMs);
  EXPECT_EQ(read.wheelSlipMs, stored.wheelSlipMs);
  EXPECT_EQ(read.hasLogLine, stored.hasLogLine);
  EXPECT_EQ(read.logHeader, stored.logHeader);
  EXPECT_EQ(read.logLine, stored.logLine);
  EXPECT_EQ(read.logLineWritten, stored.logLineWritten);
}

int64_t QueryInteger(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  int64_t value = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    value = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  return value;
}

std::string QueryText(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  std::string value;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
    value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  sqlite3_finalize(statement);
  return value;
}

int Exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }

TEST_F(StoreTest, NewStoreHasTheLayoutAndVersion) {
  RaceStore store;
  Open(store);
  sqlite3* db = store.Handle();
  EXPECT_EQ(QueryInteger(db, "PRAGMA user_version"), kStoreSchemaVersion);
  EXPECT_EQ(QueryText(db, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(QueryInteger(db, "PRAGMA foreign_keys"), 1);
  EXPECT_EQ(QueryInteger(db, "SELECT count(*) FROM pragma_table_info('races')"), 29);
  EXPECT_EQ(QueryInteger(db, "SELECT count(*) FROM pragma_table_info('checkpoints')"), 5);
  EXPECT_EQ(QueryInteger(db, "SELECT count(*) FROM pragma_table_info('log_claims')"), 2);
  EXPECT_NE(QueryText(db, "SELECT sql FROM sqlite_schema WHERE name = 'races'").find("AUTOINCREMENT"), std::string::npos);
  EXPECT_EQ(QueryInteger(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name IN"
                             " ('races_identity', 'races_by_map', 'races_unwritten_log')"),
            3);

  // Opened again (a second instance, or the next start), it is taken as it is.
  int64_t id = 0;
  ASSERT_EQ(StoreRace(store, Race("map-1", {1000}, 1200, 7), id).status, StoreStatus::kStored);
  RaceStore again;
  Open(again);
  EXPECT_EQ(QueryInteger(again.Handle(), "SELECT count(*) FROM races"), 1);
  EXPECT_EQ(QueryInteger(again.Handle(), "PRAGMA user_version"), kStoreSchemaVersion);
}

TEST_F(StoreTest, EveryKindOfRaceReadsBackValueForValue) {
  std::vector<StoredRace> races;
  StoredRace complete = Race("A9x_Harbour", {4100, 9050, 13990}, 15020, 0xFFFFFFFFu);
  complete.playerCode = "fra";
  complete.playerSuffix = "12";
  complete.checkpointsPerLap = 3;
  complete.lapsPerRace = 1;
  complete.startOffsetMinutes = -300;
  complete.raceNumber = 999;
  complete.respawns = 2;
  complete.rumbles = 5;
  complete.gearChanges = 31;
  complete.brakesUsed = 4;
  complete.fullSpeedMs = 12011;
  complete.wheelSlipMs = 3;
  complete.hasLogLine = true;
  complete.logHeader = "Date,Time,Map Identifier,Map Name,Player Model,Race,Sector 1";
  complete.logLine = "2026-03-26,18:05:09,A9x_Harbour,\"Harbour, \"\"Sprint\"\"\",CarSport,1,0:04.100";
  complete.logLineWritten = true;
  races.push_back(complete);

  StoredRace incomplete = Race("A9x_Harbour", {4100, 9050}, 0, 12345);
  incomplete.raceTime = 9999;  // an unfinished race has no race time: not stored
  incomplete.hasLogLine = true;  // not written yet
  incomplete.logLine = "line";
  races.push_back(incomplete);

  StoredRace none = Race("A9x_Harbour", {}, 0, 12346);  // abandoned before the first checkpoint
  none.playerName.clear();
  none.interfaceVersion = 2;
  races.push_back(none);

  std::vector<int32_t> many;
  for (int32_t k = 1; k <= 125; ++k) many.push_back(k * 1000);
  StoredRace longest = Race("A9x_Harbour", many, 125000, 1);
  longest.checkpoints[7].speed = -12;  // reversing through a checkpoint
  races.push_back(longest);

  StoredRace texts = Race("'); DROP TABLE races; --", {INT32_MAX}, INT32_MAX, 99);
  texts.mapName = "Line one\r\nline \"two\", it's \xE2\x80\x9C" "Zo\xC3\xAB" "\xE2\x80\x9D \xF0\x9F\x8F\x81";
  texts.playerName = "\xE5\xA4\xAA\xE9\x83\x8E";
  texts.playerModel = std::string("Car\0Sport", 9);  // a NUL inside stays a byte of the text
  texts.startUtcMs = INT64_MIN;
  texts.startOffsetMinutes = INT32_MAX;
  texts.interfaceVersion = UINT32_MAX;
  texts.topSpeed = INT32_MIN;
  texts.raceNumber = INT32_MIN;
  texts.fullSpeedMs = UINT32_MAX;
  races.push_back(texts);

  RaceStore store;
  Open(store);
  std::vector<int64_t> ids;
  for (const StoredRace& race : races) {
    int64_t id = 0;
    const StoreOutcome outcome = StoreRace(store, race, id);
    ASSERT_EQ(outcome.status, StoreStatus::kStored) << outcome.message;
    ids.push_back(id);
  }
  for (size_t i = 0; i < races.size(); ++i) {
    SCOPED_TRACE(i);
    StoredRace read;
    ASSERT_EQ(LoadRace(store, ids[i], read).status, StoreStatus::kOk);
    EXPECT_EQ(read.id, ids[i]);
    ExpectSameRace(read, races[i]);
  }
  // The map name that looks like SQL is a name like any other, and the table is still there.
  EXPECT_EQ(QueryInteger(store.Handle(), "SELECT count(*) FROM races"), 5);

  std::vector<StoredRace> listed;
  ASSERT_EQ(LoadMapRaces(store, "A9x_Harbour", listed).status, StoreStatus::kOk);
  ASSERT_EQ(listed.size(), 4u);
  for (size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].id, ids[i]);
    ExpectSameRace(listed[i], races[i]);
  }
  ASSERT_EQ(LoadMapRaces(store, "'); DROP TABLE races; --", listed).status, StoreStatus::kOk);
  ASSERT_EQ(listed.size(), 1u);
  ExpectSameRace(listed[0], texts);

  StoredRace missing;
  EXPECT_EQ(LoadRace(store, ids.back() + 1, missing).status, StoreStatus::kNotFound);

  StoredRace tooMany = longest;
  tooMany.checkpoints.push_back({126000, 1000, 1});
  int64_t id = 0;
  EXPECT_EQ(StoreRace(store, tooMany, id).status, StoreStatus::kInvalidRace);
}

TEST_F(StoreTest, ARaceIsStoredOnce) {
  RaceStore first, second;
  Open(first);
  Open(second);  // a second Lapscope watching the same game
  const StoredRace race = Race("map-1", {1000, 2000}, 2500, 5000);
  int64_t id = 0, again = 0;
  ASSERT_EQ(StoreRace(first, race, id).status, StoreStatus::kStored);
  StoredRace otherInstance = race;
  otherInstance.raceNumber = 4;  // its own table's number and wall clock
  otherInstance.startUtcMs += 3;
  EXPECT_EQ(StoreRace(second, otherInstance, again).status, StoreStatus::kAlreadyStored);
  EXPECT_EQ(again, id);
  EXPECT_EQ(StoreRace(first, race, again).status, StoreStatus::kAlreadyStored);  // a retry
  EXPECT_EQ(again, id);

  // Races abandoned before any checkpoint differ by the game clock at their start; an
  // unfinished race's time at its end is no part of it.
  StoredRace abandoned = Race("map-1", {}, 0, 6000);
  int64_t a = 0, b = 0;
  EXPECT_EQ(StoreRace(first, abandoned, a).status, StoreStatus::kStored);
  abandoned.gameClockAtStart = 6200;
  EXPECT_EQ(StoreRace(first, abandoned, b).status, StoreStatus::kStored);
  EXPECT_NE(a, b);
  abandoned.raceTime = 180;
  EXPECT_EQ(StoreRace(second, abandoned, again).status, StoreStatus::kAlreadyStored);
  EXPECT_EQ(again, b);

  // What tells races apart: another race time, checkpoint, player or map is another race.
  StoredRace other = race;
  other.raceTime = 2501;
  EXPECT_EQ(StoreRace(first, other, again).status, StoreStatus::kStored);
  other = race;
  other.checkpoints[1].time = 2001;
  EXPECT_EQ(StoreRace(first, other, again).status, StoreStatus::kStored);
  other = race;
  other.playerName = "Bob";
  EXPECT_EQ(StoreRace(first, other, again).status, StoreStatus::kStored);
  other = race;
  other.mapIdentifier = "map-2";
  EXPECT_EQ(StoreRace(first, other, again).status, StoreStatus::kStored);
  EXPECT_EQ(QueryInteger(first.Handle(), "SELECT count(*) FROM races"), 7);
  EXPECT_EQ(QueryInteger(first.Handle(), "SELECT count(*) FROM checkpoints"), 2 * 5);
}

TEST_F(StoreTest, BestsOfAMapFromItsPlausibleCompleteRaces) {
  RaceStore store;
  Open(store);
  struct Stored {
    std::vector<int32_t> times;
    int32_t raceTime;  // 0: unfinished
    int32_t topSpeed;
    std::string player;
  } history[] = {
      {{1000, 2100, 3000}, 3400, 240, "Ann"},
      {{900, 2200, 3100}, 3300, 250, "Ann"},   // the personal best, with the best first sector
      {{1100, 2000, 2950}, 3350, 245, "Ann"},  // best second and third sectors
      {{800, 1500}, 0, 300, "Ann"},            // unfinished: counts for nothing
      {{700, 1400, 2200}, 2300, 260, "Bob"},   // another player
      // Odd telemetry: times running backwards, negative sectors, a huge value.
      {{1000, 500, 2900}, 3000, 400, "Ann"},
      {{-60000, 100, 200}, 300, 400, "Ann"},
      {{1000, 2000, 225520520}, 100, 400, "Ann"},
      {{1000, 2000, 3000}, -5, 400, "Ann"},
      // The map edited between sittings: two checkpoints.
      {{1500, 2500}, 2600, 230, "Ann"},
      {{1400, 2600}, 2700, 235, "Ann"},
  };
  uint32_t clock = 100;
  for (const Stored& s : history) {
    StoredRace race = Race("map-1", s.times, s.raceTime, clock += 10000);
    race.complete = s.raceTime != 0;
    race.raceTime = s.raceTime;
    race.topSpeed = s.topSpeed;
    race.playerName = s.player;
    int64_t id = 0;
    ASSERT_EQ(StoreRace(store, race, id).status, StoreStatus::kStored);
  }
  int64_t other = 0;
  ASSERT_EQ(StoreRace(store, Race("map-2", {10, 20, 30}, 40, 1), other).status, StoreStatus::kStored);

  std::vector<MapBests> bests;
  ASSERT_EQ(LoadMapBests(store, "map-1", "Ann", bests).status, StoreStatus::kOk);
  ASSERT_EQ(bests.size(), 2u);
  EXPECT_EQ(bests[0].checkpointCount, 2);
  EXPECT_EQ(bests[0].personalBestTime, 2600);
  EXPECT_EQ(bests[0].bestSectors, (std::vector<int32_t>{1400, 1000}));
  EXPECT_EQ(bests[0].bestTopSpeed, 235);

  const MapBests& three = bests[1];
  EXPECT_EQ(three.checkpointCount, 3);
  ASSERT_TRUE(three.hasPersonalBest);
  EXPECT_EQ(three.personalBestId, 2);
  EXPECT_EQ(three.personalBestTime, 3300);
  EXPECT_EQ(three.personalBestCheckpoints, (std::vector<int32_t>{900, 2200, 3100}));
  EXPECT_EQ(three.bestSectors, (std::vector<int32_t>{900, 900, 900}));
  EXPECT_EQ(three.hasBestSector, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(three.bestCheckpoints, (std::vector<int32_t>{900, 2000, 2950}));
  ASSERT_TRUE(three.hasBestTopSpeed);
  EXPECT_EQ(three.bestTopSpeed, 250);
  int32_t sum = 0;
  ASSERT_TRUE(SumOfBest(three, sum));
  EXPECT_EQ(sum, 2700);

  // Without a player, every player's races count.
  ASSERT_EQ(LoadMapBests(store, "map-1", "", bests).status, StoreStatus::kOk);
  ASSERT_EQ(bests.size(), 2u);
  EXPECT_EQ(bests[1].personalBestTime, 2300);
  EXPECT_EQ(bests[1].bestSectors, (std::vector<int32_t>{700, 700, 800}));

  ASSERT_EQ(LoadMapBests(store, "map-3", "", bests).status, StoreStatus::kOk);
  EXPECT_TRUE(bests.empty());

  // A row that another program marked plausible is still checked: a negative first checkpoint
  // time written over the personal best's takes it out of every best.
  ASSERT_EQ(Exec(store.Handle(), "UPDATE races SET checkpoint_times = X'FFFFFFFF' || substr(checkpoint_times, 5)"
                                 " WHERE id = 2"),
            SQLITE_OK);
  ASSERT_EQ(LoadMapBests(store, "map-1", "Ann", bests).status, StoreStatus::kOk);
  ASSERT_EQ(bests.size(), 2u);
  EXPECT_EQ(bests[1].personalBestTime, 3350);
  EXPECT_EQ(bests[1].bestSectors, (std::vector<int32_t>{1000, 900, 900}));

  // A race stored before the game reported the player's name is the same player's: it counts
  // for Ann's bests, not for Bob's.
  StoredRace nameless = Race("map-1", {600, 1300, 2000}, 2100, clock += 10000);
  nameless.playerName.clear();
  int64_t namelessId = 0;
  ASSERT_EQ(StoreRace(store, nameless, namelessId).status, StoreStatus::kStored);
  ASSERT_EQ(LoadMapBests(store, "map-1", "Ann", bests).status, StoreStatus::kOk);
  ASSERT_EQ(bests.size(), 2u);
  EXPECT_EQ(bests[1].personalBestId, namelessId);
  EXPECT_EQ(bests[1].personalBestTime, 2100);
  ASSERT_EQ(LoadMapBests(store, "map-1", "Bob", bests).status, StoreStatus::kOk);
  ASSERT_EQ(bests.size(), 1u);
  EXPECT_EQ(bests[0].personalBestTime, 2100) << "a race without a name counts for whoever the game names now";
}

// The checkpoint times are kept packed in the race's row (its identity and the bests read
// them), 4 bytes each, least significant first: a later build must write the same bytes for the
// same race, so that it finds the races stored before it, and read these bytes as these times.
TEST_F(StoreTest, PackedCheckpointTimesAreFourBytesEachLeastSignificantFirst) {
  RaceStore store;
  Open(store);
  int64_t id = 0;
  ASSERT_EQ(StoreRace(store, Race("map-1", {1, 300, 70000, 16777474}, 16777500, 1), id).status, StoreStatus::kStored);
  EXPECT_EQ(QueryText(store.Handle(), "SELECT hex(checkpoint_times) FROM races WHERE id = " + std::to_string(id)),
            "01000000" "2C010000" "70110100" "02010001");

  // Bytes as an earlier build wrote them: 1000, 2100, 3050 and 4110 ms.
  ASSERT_EQ(Exec(store.Handle(), "UPDATE races SET checkpoint_times = X'E8030000" "34080000" "EA0B0000" "0E100000'"
                                 " WHERE id = " + std::to_string(id)),
            SQLITE_OK);
  std::vector<MapBests> bests;
  ASSERT_EQ(LoadMapBests(store, "map-1", "Ann", bests).status, StoreStatus::kOk);
  ASSERT_EQ(bests.size(), 1u);
  EXPECT_EQ(bests[0].personalBestCheckpoints, (std::vector<int32_t>{1000, 2100, 3050, 4110}));
}

TEST_F(StoreTest, ALaterLayoutIsLeftUntouched) {
  {
    RaceStore store;
    Open(store);
    ASSERT_EQ(Exec(store.Handle(), "PRAGMA user_version = " + std::to_string(kStoreSchemaVersion + 1)), SQLITE_OK);
    ASSERT_EQ(Exec(store.Handle(), "PRAGMA journal_mode = DELETE"), SQLITE_OK);
  }
  const std::string before = FileBytes();
  ASSERT_FALSE(before.empty());
  RaceStore store;
  const StoreOutcome outcome = OpenRaceStore(store, path_);
  EXPECT_EQ(outcome.status, StoreStatus::kNewerSchema);
  EXPECT_NE(outcome.message.find("version " + std::to_string(kStoreSchemaVersion + 1)), std::string::npos)
      << outcome.message;
  EXPECT_FALSE(store.IsOpen());
  EXPECT_EQ(FileBytes(), before);
  EXPECT_FALSE(fs::exists(fs::u8path(path_ + "-wal")));
}

TEST_F(StoreTest, ALayoutChangedWhileOpenIsNotTakenForDamage) {
  RaceStore store, other;
  Open(store);
  Open(other);
  int64_t id = 0;
  ASSERT_EQ(StoreRace(store, Race("map-1", {1000}, 1100, 1), id).status, StoreStatus::kStored);
  // A later Lapscope moves the races elsewhere; this one must not take its file for damaged.
  ASSERT_EQ(Exec(other.Handle(), "ALTER TABLE races RENAME TO old_races; PRAGMA user_version = " +
                                     std::to_string(kStoreSchemaVersion + 1)),
            SQLITE_OK);
  EXPECT_EQ(StoreRace(store, Race("map-1", {1000}, 1200, 2), id).status, StoreStatus::kNewerSchema);
  std::vector<MapBests> bests;
  EXPECT_EQ(LoadMapBests(store, "map-1", "", bests).status, StoreStatus::kNewerSchema);
  // The same change by anything else leaves a store that is not laid out as one.
  ASSERT_EQ(Exec(other.Handle(), "PRAGMA user_version = " + std::to_string(kStoreSchemaVersion)), SQLITE_OK);
  EXPECT_EQ(StoreRace(store, Race("map-1", {1000}, 1200, 2), id).status, StoreStatus::kDamaged);
}

TEST_F(StoreTest, AFileThatIsNoRaceStoreIsReportedDamagedAndKept) {
  const std::string notADatabase = "Date,Time,Map\r\n2026-03-26,18:05:09,Harbour\r\n" + std::string(5000, 'x');
  WriteFile(notADatabase);
  RaceStore store;
  StoreOutcome outcome = OpenRaceStore(store, path_);
  EXPECT_EQ(outcome.status, StoreStatus::kDamaged);
  EXPECT_EQ(outcome.sqliteCode, SQLITE_NOTADB);
  EXPECT_FALSE(outcome.message.empty());
  EXPECT_FALSE(store.IsOpen());
  EXPECT_EQ(FileBytes(), notADatabase);

  // Another program's database.
  fs::remove(fs::u8path(path_));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(Exec(db, "CREATE TABLE notes (text TEXT)"), SQLITE_OK);
  sqlite3_close(db);
  outcome = OpenRaceStore(store, path_);
  EXPECT_EQ(outcome.status, StoreStatus::kDamaged);

  // An empty file is a new store.
  fs::remove(fs::u8path(path_));
  WriteFile("");
  EXPECT_EQ(OpenRaceStore(store, path_).status, StoreStatus::kOk);
}

TEST_F(StoreTest, ABusyStoreIsTriedAgainOnceReleased) {
  RaceStore store, other;
  Open(store, 50);
  Open(other);
  ASSERT_EQ(Exec(other.Handle(), "BEGIN IMMEDIATE"), SQLITE_OK);  // a write transaction held open
  ASSERT_EQ(Exec(other.Handle(), "UPDATE races SET race_number = 1 WHERE id = 0"), SQLITE_OK);

  const StoredRace race = Race("map-1", {1000, 2000}, 2100, 42);
  int64_t id = 0;
  StoreOutcome outcome = StoreRace(store, race, id);
  EXPECT_EQ(outcome.status, StoreStatus::kBusy);
  EXPECT_EQ(outcome.sqliteCode & 0xFF, SQLITE_BUSY);
  EXPECT_FALSE(outcome.message.empty());
  EXPECT_TRUE(ShouldRetryLater(outcome.status));
  // Reading goes on meanwhile.
  std::vector<MapBests> bests;
  EXPECT_EQ(LoadMapBests(store, "map-1", "", bests).status, StoreStatus::kOk);

  ASSERT_EQ(Exec(other.Handle(), "COMMIT"), SQLITE_OK);
  outcome = StoreRace(store, race, id);
  EXPECT_EQ(outcome.status, StoreStatus::kStored) << outcome.message;
  StoredRace read;
  ASSERT_EQ(LoadRace(store, id, read).status, StoreStatus::kOk);
  ExpectSameRace(read, race);
}

// Rows as another program may have written them: each breaks one thing.
TEST_F(StoreTest, RowsThatDoNotReadAreSkipped) {
  RaceStore store;
  Open(store);
  int64_t good = 0;
  ASSERT_EQ(StoreRace(store, Race("map-1", {1000, 2000}, 2100, 1), good).status, StoreStatus::kStored);
  sqlite3* db = store.Handle();
  // The good row's values with one column changed, as a new row.
  const std::string copy =
      "INSERT INTO races (map_identifier, map_name, player_model, player_name, player_code, player_suffix,"
      " interface_version, checkpoints_per_lap, laps_per_race, start_utc_ms, start_offset_min, game_clock_start,"
      " complete, race_number, race_time_ms, checkpoint_count, checkpoint_times, top_speed_kmh, respawns, rumbles,"
      " gear_changes, brakes_used, full_speed_ms, wheel_slip_ms, plausible, log_header, log_line, log_line_written)"
      " SELECT map_identifier, map_name, player_model, player_name, player_code, player_suffix, interface_version,"
      " checkpoints_per_lap, laps_per_race, start_utc_ms, start_offset_min, game_clock_start + ";
  const char* const broken[] = {
      "1, complete, race_number, 'x2100', checkpoint_count, checkpoint_times",       // text race time
      "2, complete, race_number, NULL, checkpoint_count, checkpoint_times",          // complete without one
      "3, 2, race_number, race_time_ms, checkpoint_count, checkpoint_times",         // not a flag
      "4, complete, 4294967296, race_time_ms, checkpoint_count, checkpoint_times",   // beyond 32 bits
      "5, complete, race_number, race_time_ms, 126, checkpoint_times",               // beyond 125
      "6, complete, race_number, race_time_ms, 3, checkpoint_times",                 // one missing
      "7, complete, race_number, 2.5, checkpoint_count, checkpoint_times",           // a real number
  };
  for (const char* change : broken) {
    ASSERT_EQ(Exec(db, copy + change +
                           ", top_speed_kmh, respawns, rumbles, gear_changes, brakes_used, full_speed_ms,"
                           " wheel_slip_ms, 1, log_header, log_line, log_line_written FROM races WHERE id = 1"),
              SQLITE_OK)
        << change << ": " << sqlite3_errmsg(db);
    const int64_t id = sqlite3_last_insert_rowid(db);
    ASSERT_EQ(Exec(db, "INSERT INTO checkpoints SELECT " + std::to_string(id) +
                           ", k, time_ms, sector_ms, speed_kmh FROM checkpoints WHERE race_id = 1"),
              SQLITE_OK);
    StoredRace read;
    EXPECT_EQ(LoadRace(store, id, read).status, StoreStatus::kNotFound) << change;
  }
  // Checkpoint rows gone wrong, each in a copy of the good race.
  const char* const brokenCheckpoints[] = {
      "UPDATE checkpoints SET time_ms = 'fast' WHERE race_id = ID AND k = 1",
      "UPDATE checkpoints SET speed_kmh = X'00' WHERE race_id = ID AND k = 2",
      "UPDATE checkpoints SET sector_ms = 9e99 WHERE race_id = ID AND k = 2",
      "UPDATE checkpoints SET k = 3 WHERE race_id = ID AND k = 2",
      "INSERT INTO checkpoints VALUES (ID, 3, 2050, 50, 10)",
      "DELETE FROM checkpoints WHERE race_id = ID AND k = 1",
  };
  uint32_t clock = 100;
  for (const char* change : brokenCheckpoints) {
    int64_t id = 0;
    ASSERT_EQ(StoreRace(store, Race("map-1", {1000, 2000}, 2100, ++clock), id).status, StoreStatus::kStored);
    std::string sql = change;
    sql.replace(sql.find("ID"), 2, std::to_string(id));
    ASSERT_EQ(Exec(db, sql), SQLITE_OK) << sql;
    StoredRace read;
    EXPECT_EQ(LoadRace(store, id, read).status, StoreStatus::kNotFound) << change;
  }

  // Texts of any type and size: a number is its digits, a blob its bytes, a huge text is cut.
  ASSERT_EQ(Exec(db, "UPDATE races SET map_name = 42.5, player_model = 42, player_name = zeroblob(10),"
                     " player_code = printf('%.*c', 100000, 'x') || 'y', log_line = printf('%.*c', 70000, 'z')"
                     " WHERE id = 1"),
            SQLITE_OK);
  StoredRace read;
  ASSERT_EQ(LoadRace(store, good, read).status, StoreStatus::kOk);
  EXPECT_EQ(read.mapName, "42.5");
  EXPECT_EQ(read.playerModel, "42");
  EXPECT_EQ(read.playerName, std::string(10, '\0'));
  EXPECT_EQ(read.playerCode, std::string(kMaxStoredTextBytes, 'x'));
  EXPECT_FALSE(read.hasLogLine);  // a log line is taken whole or not at all
  EXPECT_EQ(read.checkpoints.size(), 2u);
  ASSERT_EQ(Exec(db, "UPDATE races SET log_header = NULL, log_line = 'line' WHERE id = 1"), SQLITE_OK);
  ASSERT_EQ(LoadRace(store, good, read).status, StoreStatus::kOk);
  EXPECT_TRUE(read.hasLogLine);
  EXPECT_EQ(read.logHeader, "");  // NULL is empty
  EXPECT_EQ(read.logLine, "line");

  // A huge text cut where a character would be split keeps whole characters only.
  ASSERT_EQ(Exec(db, "UPDATE races SET map_name = 'a' || printf('%.*c', 40000, '\xC3\xA9') WHERE id = 1"),
            SQLITE_OK);
  ASSERT_EQ(LoadRace(store, good, read).status, StoreStatus::kOk);
  EXPECT_EQ(read.mapName.size(), kMaxStoredTextBytes - 1);

  std::vector<StoredRace> listed;
  ASSERT_EQ(LoadMapRaces(store, "map-1", listed).status, StoreStatus::kOk);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, good);
  std::vector<MapBests> bests;
  ASSERT_EQ(LoadMapBests(store, "map-1", "", bests).status, StoreStatus::kOk);
  ASSERT_EQ(bests.size(), 1u);
  EXPECT_EQ(bests[0].personalBestId, good);
  EXPECT_EQ(bests[0].bestSectors, (std::vector<int32_t>{1000, 1000}));
}

TEST_F(StoreTest, LogLinesWaitingForTheRaceLog) {
  RaceStore store;
  Open(store);
  std::vector<int64_t> ids;
  for (uint32_t clock = 1; clock <= 4; ++clock) {
    StoredRace race = Race("map-1", {1000}, 1100 + clock, clock);
    race.hasLogLine = clock != 2;
    race.logLine = "line " + std::to_string(clock);
    race.logLineWritten = clock == 3;
    int64_t id = 0;
    ASSERT_EQ(StoreRace(store, race, id).status, StoreStatus::kStored);
    ids.push_back(id);
  }
  std::vector<int64_t> waiting;
  ASSERT_EQ(LoadUnwrittenLogLines(store, waiting).status, StoreStatus::kOk);
  EXPECT_EQ(waiting, (std::vector<int64_t>{ids[0], ids[3]}));

  EXPECT_EQ(MarkLogLineWritten(store, ids[0]).status, StoreStatus::kOk);
  EXPECT_EQ(MarkLogLineWritten(store, ids[1]).status, StoreStatus::kNotFound);  // it has no line
  ASSERT_EQ(LoadUnwrittenLogLines(store, waiting).status, StoreStatus::kOk);
  EXPECT_EQ(waiting, (std::vector<int64_t>{ids[3]}));
  StoredRace read;
  ASSERT_EQ(LoadRace(store, ids[0], read).status, StoreStatus::kOk);
  EXPECT_TRUE(read.logLineWritten);

  // Every line, written or not, in the order stored: what a rebuilt race log holds.
  std::vector<StoredLogLine> lines;
  ASSERT_EQ(LoadLogLines(store, lines).status, StoreStatus::kOk);
  ASSERT_EQ(lines.size(), 3u);
  const int64_t expectedIds[] = {ids[0], ids[2], ids[3]};
  const bool expectedWritten[] = {true, true, false};
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].id, expectedIds[i]);
    EXPECT_EQ(lines[i].written, expectedWritten[i]);
  }
  EXPECT_EQ(lines[1].logLine, "line 3");
  EXPECT_EQ(lines[1].mapName, read.mapName);
  EXPECT_EQ(lines[1].startUtcMs, read.startUtcMs);
}

// A trace as the monitor records it: some updates of a race, with every field moving.
std::vector<TraceSample> SomeTrace(int updates) {
  std::vector<TraceSample> samples;
  for (int i = 0; i < updates; ++i) {
    TraceSample s;
    s.raceTime = i * 10;
    s.speed = 100 + i % 50;
    s.engineRpm = 5000 + 7 * i;
    s.gear = 1 + i / 40;
    s.throttle = static_cast<int16_t>(i % 2 ? 1000 : 0);
    s.steering = static_cast<int16_t>(-1000 + 13 * i % 2001);
    s.rumble = static_cast<int16_t>(i % 1001);
    s.braking = i % 3 == 0;
    s.wheelSlip = static_cast<uint8_t>(i % 16);
    s.wheelContact = static_cast<uint8_t>(15 - i % 16);
    s.checkpointCount = static_cast<uint32_t>(i / 50);
    s.respawns = i / 70;
    samples.push_back(s);
  }
  return samples;
}

TEST_F(StoreTest, ATraceIsStoredWithItsRaceAndReadBackExactly) {
  RaceStore store;
  Open(store);
  const std::vector<TraceSample> samples = SomeTrace(300);
  StoredRace race = Race("map-1", {1000, 2000}, 2500, 1);
  EncodeTrace(samples, race.trace);
  int64_t id = 0, without = 0;
  ASSERT_EQ(StoreRace(store, race, id).status, StoreStatus::kStored);
  ASSERT_EQ(StoreRace(store, Race("map-1", {1000, 2000}, 2600, 2), without).status, StoreStatus::kStored);

  std::vector<TraceSample> read{TraceSample{}};
  const StoreOutcome outcome = LoadRaceTrace(store, id, read);
  ASSERT_EQ(outcome.status, StoreStatus::kOk) << outcome.message;
  ASSERT_EQ(read.size(), samples.size());
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_TRUE(read[i] == samples[i]) << i;
  EXPECT_EQ(QueryInteger(store.Handle(), "SELECT format FROM traces WHERE race_id = " + std::to_string(id)),
            int64_t(kTraceFormatVersion));
  EXPECT_EQ(LoadRaceTrace(store, without, read).status, StoreStatus::kNotFound);
  EXPECT_TRUE(read.empty());
  EXPECT_EQ(LoadRaceTrace(store, 999, read).status, StoreStatus::kNotFound);

  // A second Lapscope that stores the same race adds nothing, and keeps the first trace.
  StoredRace again = race;
  again.trace.clear();
  EncodeTrace(SomeTrace(5), again.trace);
  int64_t sameId = 0;
  ASSERT_EQ(StoreRace(store, again, sameId).status, StoreStatus::kAlreadyStored);
  EXPECT_EQ(sameId, id);
  ASSERT_EQ(LoadRaceTrace(store, id, read).status, StoreStatus::kOk);
  EXPECT_EQ(read.size(), samples.size());
  // One that stored it without a trace gets the trace of the next that has one.
  StoredRace traced = Race("map-1", {1000, 2000}, 2600, 2);
  EncodeTrace(SomeTrace(5), traced.trace);
  ASSERT_EQ(StoreRace(store, traced, sameId).status, StoreStatus::kAlreadyStored);
  ASSERT_EQ(LoadRaceTrace(store, without, read).status, StoreStatus::kOk);
  EXPECT_EQ(read.size(), 5u);
  EXPECT_EQ(QueryInteger(store.Handle(), "SELECT count(*) FROM traces"), 2);
}

TEST_F(StoreTest, AStoreOfVersionOneIsUpgradedKeepingEveryRace) {
  std::vector<int64_t> ids;
  {
    // A store as the first version left it: its races, and no traces table.
    RaceStore store;
    Open(store);
    for (uint32_t clock = 1; clock <= 3; ++clock) {
      int64_t id = 0;
      StoredRace race = Race("map-1", {1000, 2000}, 2500 + int32_t(clock), clock);
      ASSERT_EQ(StoreRace(store, race, id).status, StoreStatus::kStored);
      ids.push_back(id);
    }
    ASSERT_EQ(Exec(store.Handle(), "DROP TABLE traces; DROP TABLE log_claims; PRAGMA user_version = 1"), SQLITE_OK);
  }
  RaceStore store;
  Open(store);
  EXPECT_EQ(QueryInteger(store.Handle(), "PRAGMA user_version"), kStoreSchemaVersion);
  EXPECT_EQ(QueryInteger(store.Handle(), "SELECT count(*) FROM races"), 3);
  EXPECT_EQ(QueryInteger(store.Handle(), "SELECT count(*) FROM pragma_table_info('log_claims')"), 2);
  for (size_t i = 0; i < ids.size(); ++i) {
    StoredRace read;
    ASSERT_EQ(LoadRace(store, ids[i], read).status, StoreStatus::kOk);
    ExpectSameRace(read, Race("map-1", {1000, 2000}, 2501 + int32_t(i), uint32_t(i + 1)));
    std::vector<TraceSample> samples;
    EXPECT_EQ(LoadRaceTrace(store, ids[i], samples).status, StoreStatus::kNotFound);
  }
  // The upgraded store takes traces.
  StoredRace race = Race("map-1", {1000, 2000}, 2400, 9);
  EncodeTrace(SomeTrace(20), race.trace);
  int64_t id = 0;
  ASSERT_EQ(StoreRace(store, race, id).status, StoreStatus::kStored);
  std::vector<TraceSample> samples;
  ASSERT_EQ(LoadRaceTrace(store, id, samples).status, StoreStatus::kOk);
  EXPECT_EQ(samples.size(), 20u);
  EXPECT_EQ(QueryText(store.Handle(), "PRAGMA integrity_check"), "ok");
}

TEST_F(StoreTest, AnUnreadableTraceIsReportedForItsRaceOnly) {
  RaceStore store;
  Open(store);
  std::vector<int64_t> ids;
  for (uint32_t clock = 1; clock <= 5; ++clock) {
    StoredRace race = Race("map-1", {1000, 2000}, 2500 + int32_t(clock), clock);
    EncodeTrace(SomeTrace(30), race.trace);
    int64_t id = 0;
    ASSERT_EQ(StoreRace(store, race, id).status, StoreStatus::kStored);
    ids.push_back(id);
  }
  // What another program or a damaged disk may leave in place of a trace.
  const struct {
    const char* value;
    const char* says;
  } cases[] = {
      {"X'4C5452430200'", "later"},                  // written by a later version
      {"substr(trace, 1, length(trace) - 3)", "damaged"},  // cut short
      {"'LTRC text'", "damaged"},                    // not a blob
      {"42", "damaged"},                             // a number
      {"zeroblob(100000)", "damaged"},
  };
  for (size_t i = 0; i < 5; ++i) {
    ASSERT_EQ(Exec(store.Handle(), std::string("UPDATE traces SET trace = ") +
                                       cases[i].value + " WHERE race_id = " + std::to_string(ids[i])),
              SQLITE_OK)
        << cases[i].value;
  }
  for (size_t i = 0; i < 5; ++i) {
    std::vector<TraceSample> samples{TraceSample{}};
    const StoreOutcome outcome = LoadRaceTrace(store, ids[i], samples);
    EXPECT_EQ(outcome.status, StoreStatus::kUnreadableTrace) << cases[i].value;
    EXPECT_NE(outcome.message.find(cases[i].says), std::string::npos) << outcome.message;
    EXPECT_TRUE(samples.empty());
  }
  // The races themselves, their bests and new races are as before.
  StoredRace read;
  EXPECT_EQ(LoadRace(store, ids[0], read).status, StoreStatus::kOk);
  std::vector<MapBests> bests;
  ASSERT_EQ(LoadMapBests(store, "map-1", "", bests).status, StoreStatus::kOk);
  EXPECT_EQ(bests.size(), 1u);
  int64_t id = 0;
  EXPECT_EQ(StoreRace(store, Race("map-1", {1000, 2000}, 2400, 9), id).status, StoreStatus::kStored);
  RaceStore reopened;
  EXPECT_EQ(OpenRaceStore(reopened, path_).status, StoreStatus::kOk);
}

TEST_F(StoreTest, AClosedStoreRefusesEveryCall) {
  RaceStore store;
  int64_t id = 0;
  StoredRace race;
  std::vector<MapBests> bests;
  std::vector<int64_t> ids;
  EXPECT_EQ(StoreRace(store, race, id).status, StoreStatus::kNotOpen);
  EXPECT_EQ(LoadRace(store, 1, race).status, StoreStatus::kNotOpen);
  EXPECT_EQ(LoadMapBests(store, "m", "", bests).status, StoreStatus::kNotOpen);
  EXPECT_EQ(LoadUnwrittenLogLines(store, ids).status, StoreStatus::kNotOpen);
  std::vector<StoredLogLine> lines;
  EXPECT_EQ(LoadLogLines(store, lines).status, StoreStatus::kNotOpen);
  // A folder that does not exist cannot hold it: tried again later, once the folder is made.
  const StoreOutcome outcome = OpenRaceStore(store, (folder_ / "missing" / "races.sqlite").u8string());
  EXPECT_EQ(outcome.status, StoreStatus::kCannotWrite);
  EXPECT_FALSE(store.IsOpen());
}

// Another program deletes the newest race, with or without its rows in the other tables, in a
// store made now and in one made before ids were AUTOINCREMENT (its sequence gone): the next
// race never gets that id, and rows left behind never become the new race's.
TEST_F(StoreTest, IdsAreNeverGivenAgainAndLeftBehindRowsNeverJoinANewRace) {
  struct Case {
    const char* what;
    bool olderStore;     // the store has no memory of the ids it gave
    const char* remove;  // run with foreign keys off, as most tools do
  } cases[] = {
      {"every row of the race", false, "DELETE FROM traces WHERE race_id = $; DELETE FROM checkpoints WHERE race_id = $;"
                                       " DELETE FROM races WHERE id = $"},
      {"the race, its checkpoints left", true, "DELETE FROM traces WHERE race_id = $; DELETE FROM races WHERE id = $"},
      {"the race and checkpoints, its trace left", true, "DELETE FROM checkpoints WHERE race_id = $;"
                                                         " DELETE FROM races WHERE id = $"},
  };
  uint32_t clock = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(fs::u8path(path_));
    RaceStore store;
    Open(store);
    int64_t first = 0, newest = 0;
    ASSERT_EQ(StoreRace(store, Race("map-1", {1000, 2000}, 2500, clock++), first).status, StoreStatus::kStored);
    StoredRace traced = Race("map-1", {1000, 2000}, 2600, clock++);
    EncodeTrace(SomeTrace(10), traced.trace);
    ASSERT_EQ(StoreRace(store, traced, newest).status, StoreStatus::kStored);
    if (c.olderStore) ASSERT_EQ(Exec(store.Handle(), "DELETE FROM sqlite_sequence"), SQLITE_OK);
    std::string remove = c.remove;
    for (size_t at; (at = remove.find('$')) != std::string::npos;) remove.replace(at, 1, std::to_string(newest));
    ASSERT_EQ(Exec(store.Handle(), "PRAGMA foreign_keys = OFF; " + remove + "; PRAGMA foreign_keys = ON"), SQLITE_OK);

    const StoredRace next = Race("map-1", {1100, 2100}, 2700, clock++);
    int64_t id = 0;
    const StoreOutcome outcome = StoreRace(store, next, id);
    ASSERT_EQ(outcome.status, StoreStatus::kStored) << outcome.message;
    EXPECT_GT(id, newest);
    StoredRace read;
    ASSERT_EQ(LoadRace(store, id, read).status, StoreStatus::kOk);
    ExpectSameRace(read, next);
    std::vector<TraceSample> samples;
    EXPECT_EQ(LoadRaceTrace(store, id, samples).status, StoreStatus::kNotFound) << "not the deleted race's trace";
    // The race after it goes on from there.
    int64_t after = 0;
    ASSERT_EQ(StoreRace(store, Race("map-1", {1200, 2200}, 2800, clock++), after).status, StoreStatus::kStored);
    EXPECT_GT(after, id);
  }
}

// A trigger that another program put in refuses one race: that race is its own fault, nothing
// of it is written, and the races after it go in as ever.
TEST_F(StoreTest, AConstraintFailureRefusesThatRaceAlone) {
  RaceStore store;
  Open(store);
  ASSERT_EQ(Exec(store.Handle(), "CREATE TRIGGER refuse BEFORE INSERT ON checkpoints WHEN NEW.time_ms = 1313"
                                 " BEGIN SELECT RAISE(ABORT, 'not this one'); END"),
            SQLITE_OK);
  int64_t id = 0;
  const StoreOutcome refused = StoreRace(store, Race("map-1", {1000, 1313}, 2000, 1), id);
  EXPECT_EQ(refused.status, StoreStatus::kConstraintFailed);
  EXPECT_EQ(refused.sqliteCode & 0xFF, SQLITE_CONSTRAINT);
  EXPECT_NE(refused.message.find("not this one"), std::string::npos) << refused.message;
  EXPECT_FALSE(ShouldRetryLater(refused.status));
  EXPECT_EQ(QueryInteger(store.Handle(), "SELECT count(*) FROM races"), 0) << "nothing of it written";
  EXPECT_EQ(StoreRace(store, Race("map-1", {1000, 1400}, 2000, 2), id).status, StoreStatus::kStored);
}

// A store that a later Lapscope took over while this one had it open gets nothing more from
// this one, even where its tables would still take the race.
TEST_F(StoreTest, ALaterLayoutSetWhileOpenTakesNoMoreRaces) {
  RaceStore store, later;
  Open(store);
  Open(later);
  int64_t id = 0;
  ASSERT_EQ(StoreRace(store, Race("map-1", {1000}, 1100, 1), id).status, StoreStatus::kStored);
  ASSERT_EQ(Exec(later.Handle(), "PRAGMA user_version = " + std::to_string(kStoreSchemaVersion + 1)), SQLITE_OK);
  EXPECT_EQ(StoreRace(store, Race("map-1", {1000}, 1200, 2), id).status, StoreStatus::kNewerSchema);
  EXPECT_EQ(QueryInteger(later.Handle(), "SELECT count(*) FROM races"), 1);
}

// A store whose pages were damaged past its first one opens (only the version and the layout
// are read then); the first write finds the damage, and the look through the whole file
// confirms it, while a sound store passes.
TEST_F(StoreTest, DamageFoundByAWriteIsConfirmedByTheCheck) {
  {
    RaceStore store;
    Open(store);
    for (uint32_t clock = 1; clock <= 40; ++clock) {
      int64_t id = 0;
      StoredRace race = Race("map-1", {1000, 2000}, 2500 + int32_t(clock), clock);
      race.mapName = std::string(300, 'M');
      ASSERT_EQ(StoreRace(store, race, id).status, StoreStatus::kStored);
    }
    EXPECT_EQ(CheckRaceStore(store).status, StoreStatus::kOk);
  }
  std::string bytes = FileBytes();
  ASSERT_GT(bytes.size(), 8192u);
  for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = char(0x5A ^ (i & 0xFF));
  WriteFile(bytes);
  RaceStore store;
  Open(store);
  int64_t id = 0;
  const StoreOutcome write = StoreRace(store, Race("map-1", {1000, 2000}, 2400, 99), id);
  EXPECT_EQ(write.status, StoreStatus::kDamaged);
  EXPECT_EQ(write.sqliteCode & 0xFF, SQLITE_CORRUPT) << write.message;
  EXPECT_EQ(CheckRaceStore(store).status, StoreStatus::kDamaged);
}

// Log lines not in the race log yet go to one running instance each: a line that a running
// instance stored or took up is not taken by another until it is written or its holder ends.
bool HolderRuns(const std::string& holder) { return holder == "A" || holder == "B"; }
bool OnlyBRuns(const std::string& holder) { return holder == "B"; }

TEST_F(StoreTest, LogLinesAreClaimedByOneRunningInstance) {
  RaceStore store;
  Open(store);
  std::vector<int64_t> ids;
  for (uint32_t clock = 1; clock <= 3; ++clock) {
    StoredRace race = Race("map-1", {1000}, 1100 + clock, clock);
    race.hasLogLine = true;
    race.logLine = "line " + std::to_string(clock);
    int64_t id = 0;
    // The first stored by A, which appends its line; the others by an instance that ended.
    ASSERT_EQ(StoreRace(store, race, id, clock == 1 ? "A" : "gone").status, StoreStatus::kStored);
    ids.push_back(id);
  }
  std::vector<int64_t> claimed;
  ASSERT_EQ(ClaimUnwrittenLogLines(store, "B", HolderRuns, claimed).status, StoreStatus::kOk);
  EXPECT_EQ(claimed, (std::vector<int64_t>{ids[1], ids[2]})) << "A still holds its own";
  ASSERT_EQ(ClaimUnwrittenLogLines(store, "C", HolderRuns, claimed).status, StoreStatus::kOk);
  EXPECT_TRUE(claimed.empty()) << "B holds them now";
  ASSERT_EQ(ClaimUnwrittenLogLines(store, "B", HolderRuns, claimed).status, StoreStatus::kOk);
  EXPECT_EQ(claimed, (std::vector<int64_t>{ids[1], ids[2]})) << "its own again";

  ASSERT_EQ(MarkLogLineWritten(store, ids[1]).status, StoreStatus::kOk);
  EXPECT_EQ(QueryInteger(store.Handle(), "SELECT count(*) FROM log_claims WHERE race_id = " + std::to_string(ids[1])), 0);
  // A ends without writing its line: B takes it up.
  ASSERT_EQ(ClaimUnwrittenLogLines(store, "B", OnlyBRuns, claimed).status, StoreStatus::kOk);
  EXPECT_EQ(claimed, (std::vector<int64_t>{ids[0], ids[2]}));
}

TEST(MovedAsideName, BesideTheFileWithTheTimeAndAttempt) {
  const int64_t t = 1774548309000;  // 2026-03-26 18:05:09
  struct Case {
    const char* path;
    int64_t ms;
    int attempt;
    const char* name;
  } cases[] = {
      {"C:\\Users\\Ann\\AppData\\Local\\Quorvel\\Lapscope\\races.sqlite", t, 1,
       "C:\\Users\\Ann\\AppData\\Local\\Quorvel\\Lapscope\\races (damaged 2026-03-26 18-05-09).sqlite"},
      {"/tmp/races.sqlite", t + 999, 3, "/tmp/races (damaged 2026-03-26 18-05-09 3).sqlite"},
      {"C:\\v1.2\\races", t, 1, "C:\\v1.2\\races (damaged 2026-03-26 18-05-09)"},
      {"races.old.sqlite", 0, 1, "races.old (damaged 1970-01-01 00-00-00).sqlite"},
      {"races.sqlite", -1000, 1, "races (damaged 1969-12-31 23-59-59).sqlite"},
      {"races.sqlite", 951782400000, 1, "races (damaged 2000-02-29 00-00-00).sqlite"},
  };
  for (const Case& c : cases) EXPECT_EQ(MovedAsideName(c.path, "damaged", c.ms, c.attempt), c.name);
  // A race-log file that a rebuild replaces says so.
  EXPECT_EQ(MovedAsideName("C:\\Races\\2026-03-26 Harbour Sprint (2).csv", "replaced", t, 2),
            "C:\\Races\\2026-03-26 Harbour Sprint (2) (replaced 2026-03-26 18-05-09 2).csv");
}

}  // namespace
