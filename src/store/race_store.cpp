#include "store/race_store.h"

#include <sqlite3.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "store/race_store_internal.h"

using namespace race_store_internal;

namespace {

// The layout of version 1, which versions 2 and 3 extend. A store made now gives its races
// AUTOINCREMENT ids, so that the id of a race another program deleted is never given again
// (stores made before take the next id above every id any table holds: StoreRace). A race's identity is the unique index races_identity: map, player
// name, the game clock at the start, the race time (-1 for an incomplete race, which has none)
// and the checkpoint times packed as bytes. Two instances watching one game see the same
// values and so store a race once; two different races, even abandoned ones without any
// checkpoint, started at different game-clock moments and so stay apart.
const char* const kCreateSchema[] = {
    "CREATE TABLE races ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " map_identifier TEXT NOT NULL,"
    " map_name TEXT NOT NULL,"
    " player_model TEXT NOT NULL,"
    " player_name TEXT NOT NULL,"
    " player_code TEXT NOT NULL,"
    " player_suffix TEXT NOT NULL,"
    " interface_version INTEGER NOT NULL,"
    " checkpoints_per_lap INTEGER NOT NULL,"
    " laps_per_race INTEGER NOT NULL,"
    " start_utc_ms INTEGER NOT NULL,"
    " start_offset_min INTEGER NOT NULL,"
    " game_clock_start INTEGER NOT NULL,"
    " complete INTEGER NOT NULL,"
    " race_number INTEGER NOT NULL,"
    " race_time_ms INTEGER,"
    " checkpoint_count INTEGER NOT NULL,"
    " checkpoint_times BLOB NOT NULL,"
    " top_speed_kmh INTEGER NOT NULL,"
    " respawns INTEGER NOT NULL,"
    " rumbles INTEGER NOT NULL,"
    " gear_changes INTEGER NOT NULL,"
    " brakes_used INTEGER NOT NULL,"
    " full_speed_ms INTEGER NOT NULL,"
    " wheel_slip_ms INTEGER NOT NULL,"
    " plausible INTEGER NOT NULL,"
    " log_header TEXT,"
    " log_line TEXT,"
    " log_line_written INTEGER NOT NULL DEFAULT 0)",
    "CREATE UNIQUE INDEX races_identity ON races"
    " (map_identifier, player_name, game_clock_start, ifnull(race_time_ms, -1), checkpoint_times)",
    "CREATE INDEX races_by_map ON races (map_identifier, complete, plausible, checkpoint_count, race_time_ms)",
    "CREATE INDEX races_unwritten_log ON races (id) WHERE log_line IS NOT NULL AND log_line_written = 0",
    "CREATE TABLE checkpoints ("
    " race_id INTEGER NOT NULL REFERENCES races (id) ON DELETE CASCADE,"
    " k INTEGER NOT NULL,"
    " time_ms INTEGER NOT NULL,"
    " sector_ms INTEGER NOT NULL,"
    " speed_kmh INTEGER NOT NULL,"
    " PRIMARY KEY (race_id, k)) WITHOUT ROWID",
};

// Version 2: each race's trace, beside the race (one row at most per race). The format is the
// blob's own (base/race_trace.h), repeated here so that a tool can pick the traces it reads.
const char* const kUpgradeTo2[] = {
    "CREATE TABLE traces ("
    " race_id INTEGER PRIMARY KEY REFERENCES races (id) ON DELETE CASCADE,"
    " format INTEGER NOT NULL,"
    " trace BLOB NOT NULL)",
    "PRAGMA user_version = 2",
};

// Version 3: which running Lapscope appends a race's log line that is not in its file yet, so
// that no other one takes it up meanwhile. `holder` names the running instance; a line whose
// holder no longer runs is free again (ClaimUnwrittenLogLines).
const char* const kUpgradeTo3[] = {
    "CREATE TABLE log_claims ("
    " race_id INTEGER PRIMARY KEY,"
    " holder TEXT NOT NULL)",
    "PRAGMA user_version = 3",
};

StoreStatus StatusOf(int rc) {
  switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return StoreStatus::kOk;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return StoreStatus::kBusy;
    // Not a database, damaged, or tables and columns not as this program made them.
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_ERROR:
    case SQLITE_MISMATCH:
    case SQLITE_FORMAT: return StoreStatus::kDamaged;
    // A row that the store's constraints refuse (another program's trigger or check): that
    // row alone.
    case SQLITE_CONSTRAINT: return StoreStatus::kConstraintFailed;
    // Read-only, full, I/O, out of memory, cannot open, and anything else: may pass later.
    default: return StoreStatus::kCannotWrite;
  }
}

StoreOutcome FailureOf(sqlite3* db, int rc) {
  StoreOutcome outcome;
  outcome.status = StatusOf(rc);
  outcome.sqliteCode = db ? sqlite3_extended_errcode(db) : rc;
  if (outcome.sqliteCode == SQLITE_OK) outcome.sqliteCode = rc;
  outcome.message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return outcome;
}

}  // namespace

namespace race_store_internal {

StoreOutcome Outcome(StoreStatus status, std::string message) {
  StoreOutcome outcome;
  outcome.status = status;
  outcome.message = std::move(message);
  return outcome;
}

int Execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

int QueryInteger(sqlite3* db, const char* sql, int64_t& value) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
      value = sqlite3_column_int64(statement, 0);
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(statement);
  return rc;
}

StoreOutcome Failure(RaceStore& store, int rc) {
  StoreOutcome outcome = FailureOf(store.Handle(), rc);
  int64_t version = 0;
  if (outcome.status == StoreStatus::kDamaged && QueryInteger(store.Handle(), "PRAGMA user_version", version) == SQLITE_OK &&
      version > kStoreSchemaVersion) {
    outcome.status = StoreStatus::kNewerSchema;
  }
  return outcome;
}

}  // namespace race_store_internal

namespace {

void BindText(sqlite3_stmt* statement, int index, const std::string& text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// The checkpoint times as the identity holds them: 4 bytes each, least significant first.
std::string PackedTimes(const std::vector<StoredCheckpoint>& checkpoints) {
  std::string bytes;
  bytes.reserve(checkpoints.size() * 4);
  for (const StoredCheckpoint& c : checkpoints) {
    const uint32_t v = static_cast<uint32_t>(c.time);
    for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((v >> shift) & 0xFF);
  }
  return bytes;
}

// The columns every reader selects, in this order, from races r LEFT JOIN checkpoints c.
enum ReadColumn {
  kColId, kColMapIdentifier, kColMapName, kColPlayerModel, kColPlayerName, kColPlayerCode, kColPlayerSuffix,
  kColInterfaceVersion, kColCheckpointsPerLap, kColLapsPerRace, kColStartUtcMs, kColStartOffsetMin,
  kColGameClockStart, kColComplete, kColRaceNumber, kColRaceTime, kColCheckpointCount, kColTopSpeed,
  kColRespawns, kColRumbles, kColGearChanges, kColBrakesUsed, kColFullSpeedMs, kColWheelSlipMs, kColLogHeader,
  kColLogLine, kColLogLineWritten, kColK, kColTime, kColSector, kColSpeed,
};
#define LAPSCOPE_RACE_COLUMNS                                                                               \
  "SELECT r.id, r.map_identifier, r.map_name, r.player_model, r.player_name, r.player_code, r.player_suffix," \
  " r.interface_version, r.checkpoints_per_lap, r.laps_per_race, r.start_utc_ms, r.start_offset_min,"       \
  " r.game_clock_start, r.complete, r.race_number, r.race_time_ms, r.checkpoint_count, r.top_speed_kmh,"     \
  " r.respawns, r.rumbles, r.gear_changes, r.brakes_used, r.full_speed_ms, r.wheel_slip_ms, r.log_header,"   \
  " r.log_line, r.log_line_written, c.k, c.time_ms, c.sector_ms, c.speed_kmh"                              \
  " FROM races r LEFT JOIN checkpoints c ON c.race_id = r.id "

// An integer column within [low, high]; false for NULL, another type or a value outside.
bool ReadInteger(sqlite3_stmt* row, int column, int64_t low, int64_t high, int64_t& value) {
  if (sqlite3_column_type(row, column) != SQLITE_INTEGER) return false;
  value = sqlite3_column_int64(row, column);
  return value >= low && value <= high;
}

bool ReadInt32(sqlite3_stmt* row, int column, int32_t& value) {
  int64_t v = 0;
  if (!ReadInteger(row, column, INT32_MIN, INT32_MAX, v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool ReadUint32(sqlite3_stmt* row, int column, uint32_t& value) {
  int64_t v = 0;
  if (!ReadInteger(row, column, 0, UINT32_MAX, v)) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

bool ReadFlag(sqlite3_stmt* row, int column, bool& value) {
  int64_t v = 0;
  if (!ReadInteger(row, column, 0, 1, v)) return false;
  value = v != 0;
  return true;
}

// A text column as bytes: NULL is empty, a number its text, a blob its bytes. Beyond `limit`
// bytes it is cut before the character that crosses the limit, or refused when `cut` is false.
bool ReadText(sqlite3_stmt* row, int column, std::string& text, bool cut) {
  const unsigned char* bytes = sqlite3_column_text(row, column);
  const int size = sqlite3_column_bytes(row, column);
  text.clear();
  if (!bytes || size <= 0) return true;
  size_t length = static_cast<size_t>(size);
  if (length > kMaxStoredTextBytes) {
    if (!cut) return false;
    length = kMaxStoredTextBytes;
    while (length > 0 && (bytes[length] & 0xC0) == 0x80) --length;  // not inside a character
  }
  text.assign(reinterpret_cast<const char*>(bytes), length);
  return true;
}

// The packed checkpoint times of the current row: a blob of exactly `count` times.
bool ReadPackedTimes(sqlite3_stmt* row, int column, size_t count, std::vector<int32_t>& times) {
  times.clear();
  if (sqlite3_column_type(row, column) != SQLITE_BLOB) return false;
  const unsigned char* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(row, column));
  if (static_cast<size_t>(sqlite3_column_bytes(row, column)) != count * 4 || (count > 0 && !bytes)) return false;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* p = bytes + i * 4;
    times.push_back(static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                         uint32_t(p[3]) << 24));
  }
  return true;
}

// The race columns of the current row; false when a number cannot be taken as it stands.
bool ReadRaceColumns(sqlite3_stmt* row, StoredRace& race, int64_t& checkpointCount) {
  race = StoredRace();
  race.id = sqlite3_column_int64(row, kColId);
  ReadText(row, kColMapIdentifier, race.mapIdentifier, true);
  ReadText(row, kColMapName, race.mapName, true);
  ReadText(row, kColPlayerModel, race.playerModel, true);
  ReadText(row, kColPlayerName, race.playerName, true);
  ReadText(row, kColPlayerCode, race.playerCode, true);
  ReadText(row, kColPlayerSuffix, race.playerSuffix, true);
  bool ok = ReadUint32(row, kColInterfaceVersion, race.interfaceVersion) &&
            ReadUint32(row, kColCheckpointsPerLap, race.checkpointsPerLap) &&
            ReadUint32(row, kColLapsPerRace, race.lapsPerRace) &&
            ReadInteger(row, kColStartUtcMs, INT64_MIN, INT64_MAX, race.startUtcMs) &&
            ReadInt32(row, kColStartOffsetMin, race.startOffsetMinutes) &&
            ReadUint32(row, kColGameClockStart, race.gameClockAtStart) &&
            ReadFlag(row, kColComplete, race.complete) && ReadInt32(row, kColRaceNumber, race.raceNumber) &&
            ReadInteger(row, kColCheckpointCount, 0, kMaxStoredCheckpoints, checkpointCount) &&
            ReadInt32(row, kColTopSpeed, race.topSpeed) && ReadInt32(row, kColRespawns, race.respawns) &&
            ReadInt32(row, kColRumbles, race.rumbles) && ReadInt32(row, kColGearChanges, race.gearChanges) &&
            ReadInt32(row, kColBrakesUsed, race.brakesUsed) && ReadUint32(row, kColFullSpeedMs, race.fullSpeedMs) &&
            ReadUint32(row, kColWheelSlipMs, race.wheelSlipMs) &&
            ReadFlag(row, kColLogLineWritten, race.logLineWritten);
  if (!ok) return false;
  if (race.complete && !ReadInt32(row, kColRaceTime, race.raceTime)) return false;
  race.hasLogLine = sqlite3_column_type(row, kColLogLine) != SQLITE_NULL;
  if (race.hasLogLine && !(ReadText(row, kColLogHeader, race.logHeader, false) &&
                           ReadText(row, kColLogLine, race.logLine, false))) {
    race.hasLogLine = false;
    race.logHeader.clear();
    race.logLine.clear();
  }
  if (!race.hasLogLine) race.logLineWritten = false;
  return true;
}

// Steps through rows of LAPSCOPE_RACE_COLUMNS ordered by race and then k, and hands each
// race that reads whole to `take`; a race whose row or checkpoints do not read is skipped.
// Returns SQLite's result of the last step.
template <typename Take>
int ReadRaces(sqlite3_stmt* statement, Take take) {
  int rc = sqlite3_step(statement);
  while (rc == SQLITE_ROW) {
    StoredRace race;
    int64_t count = 0;
    bool whole = ReadRaceColumns(statement, race, count);
    const int64_t id = race.id;
    // The race's rows: one per checkpoint, or one with no checkpoint for a race without any.
    do {
      if (!whole) continue;
      if (sqlite3_column_type(statement, kColK) == SQLITE_NULL) continue;
      int64_t k = 0;
      StoredCheckpoint c;
      whole = ReadInteger(statement, kColK, 1, count, k) && k == static_cast<int64_t>(race.checkpoints.size()) + 1 &&
              ReadInt32(statement, kColTime, c.time) && ReadInt32(statement, kColSector, c.sector) &&
              ReadInt32(statement, kColSpeed, c.speed);
      if (whole) race.checkpoints.push_back(c);
    } while ((rc = sqlite3_step(statement)) == SQLITE_ROW && sqlite3_column_int64(statement, kColId) == id);
    if (whole && race.checkpoints.size() == static_cast<size_t>(count)) take(race);
  }
  return rc;
}

void BindRaceColumns(sqlite3_stmt* s, const StoredRace& race, const std::string& packedTimes) {
  BindText(s, 1, race.mapIdentifier);
  BindText(s, 2, race.mapName);
  BindText(s, 3, race.playerModel);
  BindText(s, 4, race.playerName);
  BindText(s, 5, race.playerCode);
  BindText(s, 6, race.playerSuffix);
  sqlite3_bind_int64(s, 7, race.interfaceVersion);
  sqlite3_bind_int64(s, 8, race.checkpointsPerLap);
  sqlite3_bind_int64(s, 9, race.lapsPerRace);
  sqlite3_bind_int64(s, 10, race.startUtcMs);
  sqlite3_bind_int(s, 11, race.startOffsetMinutes);
  sqlite3_bind_int64(s, 12, race.gameClockAtStart);
  sqlite3_bind_int(s, 13, race.complete ? 1 : 0);
  sqlite3_bind_int(s, 14, race.raceNumber);
  if (race.complete) sqlite3_bind_int(s, 15, race.raceTime);
  sqlite3_bind_int64(s, 16, static_cast<int64_t>(race.checkpoints.size()));
  sqlite3_bind_blob(s, 17, packedTimes.data(), static_cast<int>(packedTimes.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(s, 18, race.topSpeed);
  sqlite3_bind_int(s, 19, race.respawns);
  sqlite3_bind_int(s, 20, race.rumbles);
  sqlite3_bind_int(s, 21, race.gearChanges);
  sqlite3_bind_int(s, 22, race.brakesUsed);
  sqlite3_bind_int64(s, 23, race.fullSpeedMs);
  sqlite3_bind_int64(s, 24, race.wheelSlipMs);
  sqlite3_bind_int(s, 25, IsPlausibleStoredRace(race) ? 1 : 0);
  if (race.hasLogLine) {
    BindText(s, 26, race.logHeader);
    BindText(s, 27, race.logLine);
  }
  sqlite3_bind_int(s, 28, race.hasLogLine && race.logLineWritten ? 1 : 0);
}

// Days since 1970-01-01 to a civil date (the proleptic Gregorian calendar).
void CivilDate(int64_t days, int64_t& year, int& month, int& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shifted = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
  month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
  year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

bool ShouldRetryLater(StoreStatus status) {
  return status == StoreStatus::kBusy || status == StoreStatus::kCannotWrite;
}

RaceStore::~RaceStore() { Close(); }

void RaceStore::Close() {
  for (CachedStatement& cached : statements_) sqlite3_finalize(cached.statement);
  statements_.clear();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

sqlite3_stmt* RaceStore::Prepared(const char* sql, int& rc) {
  rc = SQLITE_OK;
  for (const CachedStatement& cached : statements_) {
    if (std::strcmp(cached.sql, sql) == 0) return cached.statement;
  }
  sqlite3_stmt* statement = nullptr;
  rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(statement);
    return nullptr;
  }
  statements_.push_back({sql, statement});
  return statement;
}

StoreOutcome OpenRaceStore(RaceStore& store, const std::string& utf8Path, int busyTimeoutMs) {
  store.Close();
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(utf8Path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXRESCODE,
                           nullptr);
  // Closes the connection on every way out but success.
  struct Closer {
    sqlite3*& db;
    ~Closer() {
      if (db) sqlite3_close(db);
    }
  } closer{db};
  if (rc != SQLITE_OK) return FailureOf(db, rc);
  sqlite3_busy_timeout(db, busyTimeoutMs);

  // The version first, before anything could change the file: a later layout is left as it is.
  int64_t version = 0;
  rc = QueryInteger(db, "PRAGMA user_version", version);
  if (rc != SQLITE_OK) return FailureOf(db, rc);
  if (version > kStoreSchemaVersion) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "The race store has layout version %lld, made by a later Lapscope; this one knows %d and "
                  "leaves it untouched.",
                  static_cast<long long>(version), kStoreSchemaVersion);
    return Outcome(StoreStatus::kNewerSchema, message);
  }
  if (version < 0) return Outcome(StoreStatus::kDamaged, "The race store has a negative layout version.");

  // WAL: a reader (a second Lapscope, a database browser) never blocks the writer. Where the
  // file system cannot share memory for it, SQLite keeps its rollback journal.
  rc = Execute(db, "PRAGMA journal_mode = WAL");
  if (rc != SQLITE_OK) return FailureOf(db, rc);
  rc = Execute(db, "PRAGMA synchronous = FULL");
  if (rc == SQLITE_OK) rc = Execute(db, "PRAGMA foreign_keys = ON");
  if (rc != SQLITE_OK) return FailureOf(db, rc);

  if (version < kStoreSchemaVersion) {
    // Made or upgraded in one transaction, so that two instances starting at once do it once
    // and a store of version 1 keeps every race whatever happens meanwhile.
    WriteTransaction transaction(db);
    rc = transaction.Begin();
    if (rc != SQLITE_OK) return FailureOf(db, rc);
    // Another instance may have done it meanwhile; an empty file or a new one has no tables.
    int64_t tables = 0;
    rc = QueryInteger(db, "PRAGMA user_version", version);
    if (rc == SQLITE_OK) rc = QueryInteger(db, "SELECT count(*) FROM sqlite_schema", tables);
    if (rc != SQLITE_OK) return FailureOf(db, rc);
    if (version > kStoreSchemaVersion) return Outcome(StoreStatus::kNewerSchema, "The race store was made by a later Lapscope.");
    if (version == 0 && tables > 0) {
      return Outcome(StoreStatus::kDamaged, "The file is a database, but not a race store: it has other tables.");
    }
    if (version == 0) {
      for (const char* sql : kCreateSchema) {
        rc = Execute(db, sql);
        if (rc != SQLITE_OK) return FailureOf(db, rc);
      }
    }
    if (version < 2) {
      for (const char* sql : kUpgradeTo2) {
        rc = Execute(db, sql);
        if (rc != SQLITE_OK) return FailureOf(db, rc);
      }
    }
    if (version < 3) {
      for (const char* sql : kUpgradeTo3) {
        rc = Execute(db, sql);
        if (rc != SQLITE_OK) return FailureOf(db, rc);
      }
    }
    rc = transaction.Commit();
    if (rc != SQLITE_OK) return FailureOf(db, rc);
  }
  store.db_ = db;
  db = nullptr;
  return StoreOutcome();
}

StoreOutcome StoreRace(RaceStore& store, const StoredRace& race, int64_t& id, const std::string& logLineHolder) {
  if (!store.IsOpen()) return Outcome(StoreStatus::kNotOpen, "The race store is not open.");
  if (race.checkpoints.size() > kMaxStoredCheckpoints) {
    return Outcome(StoreStatus::kInvalidRace, "A race has at most 125 checkpoints.");
  }
  sqlite3* db = store.Handle();
  int rc = SQLITE_OK;
  sqlite3_stmt* insertRace = store.Prepared(
      "INSERT INTO races (map_identifier, map_name, player_model, player_name, player_code, player_suffix,"
      " interface_version, checkpoints_per_lap, laps_per_race, start_utc_ms, start_offset_min, game_clock_start,"
      " complete, race_number, race_time_ms, checkpoint_count, checkpoint_times, top_speed_kmh, respawns, rumbles,"
      " gear_changes, brakes_used, full_speed_ms, wheel_slip_ms, plausible, log_header, log_line,"
      " log_line_written, id)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20,"
      " ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29)"
      " ON CONFLICT DO NOTHING",
      rc);
  if (!insertRace) return Failure(store, rc);
  sqlite3_stmt* findRace = store.Prepared(
      "SELECT id FROM races WHERE map_identifier = ?1 AND player_name = ?2 AND game_clock_start = ?3"
      " AND ifnull(race_time_ms, -1) = ?4 AND checkpoint_times = ?5",
      rc);
  if (!findRace) return Failure(store, rc);
  sqlite3_stmt* insertCheckpoint = store.Prepared(
      "INSERT INTO checkpoints (race_id, k, time_ms, sector_ms, speed_kmh) VALUES (?1, ?2, ?3, ?4, ?5)", rc);
  if (!insertCheckpoint) return Failure(store, rc);
  sqlite3_stmt* insertTrace = store.Prepared(
      "INSERT INTO traces (race_id, format, trace) VALUES (?1, ?2, ?3) ON CONFLICT DO NOTHING", rc);
  if (!insertTrace) return Failure(store, rc);
  sqlite3_stmt* version = store.Prepared("PRAGMA user_version", rc);
  if (!version) return Failure(store, rc);
  sqlite3_stmt* insertClaim = store.Prepared("INSERT OR REPLACE INTO log_claims (race_id, holder) VALUES (?1, ?2)", rc);
  if (!insertClaim) return Failure(store, rc);

  const std::string packedTimes = PackedTimes(race.checkpoints);
  WriteTransaction transaction(db);
  rc = transaction.Begin();
  if (rc != SQLITE_OK) return Failure(store, rc);
  {
    // A later Lapscope that took the store over while this one had it open: left as it is.
    StatementUse use(version);
    rc = sqlite3_step(version);
    if (rc != SQLITE_ROW) return Failure(store, rc);
    if (sqlite3_column_int64(version, 0) > kStoreSchemaVersion) {
      return Outcome(StoreStatus::kNewerSchema, "The race store was changed to a later layout by a later Lapscope.");
    }
  }
  int64_t newId = 0;
  rc = NextRaceId(store, newId);
  if (rc != SQLITE_OK) return Failure(store, rc);
  {
    StatementUse use(insertRace);
    BindRaceColumns(insertRace, race, packedTimes);
    sqlite3_bind_int64(insertRace, 29, newId);
    rc = sqlite3_step(insertRace);
    if (rc != SQLITE_DONE) return Failure(store, rc);
  }
  StoreStatus status = StoreStatus::kStored;
  if (sqlite3_changes(db) == 0) {
    // The same race is there: find its row.
    StatementUse use(findRace);
    BindText(findRace, 1, race.mapIdentifier);
    BindText(findRace, 2, race.playerName);
    sqlite3_bind_int64(findRace, 3, race.gameClockAtStart);
    sqlite3_bind_int64(findRace, 4, race.complete ? race.raceTime : -1);
    sqlite3_bind_blob(findRace, 5, packedTimes.data(), static_cast<int>(packedTimes.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(findRace);
    if (rc == SQLITE_DONE) return Outcome(StoreStatus::kDamaged, "The race's identity is taken, but no row holds it.");
    if (rc != SQLITE_ROW) return Failure(store, rc);
    id = sqlite3_column_int64(findRace, 0);
    status = StoreStatus::kAlreadyStored;
  } else {
    for (size_t i = 0; i < race.checkpoints.size(); ++i) {
      const StoredCheckpoint& c = race.checkpoints[i];
      StatementUse use(insertCheckpoint);
      sqlite3_bind_int64(insertCheckpoint, 1, newId);
      sqlite3_bind_int64(insertCheckpoint, 2, static_cast<int64_t>(i) + 1);
      sqlite3_bind_int(insertCheckpoint, 3, c.time);
      sqlite3_bind_int(insertCheckpoint, 4, c.sector);
      sqlite3_bind_int(insertCheckpoint, 5, c.speed);
      rc = sqlite3_step(insertCheckpoint);
      if (rc != SQLITE_DONE) return Failure(store, rc);
    }
    id = newId;
    if (race.hasLogLine && !race.logLineWritten && !logLineHolder.empty()) {
      // The line is this instance's to append, from the moment the race is in the store.
      StatementUse use(insertClaim);
      sqlite3_bind_int64(insertClaim, 1, id);
      BindText(insertClaim, 2, logLineHolder);
      rc = sqlite3_step(insertClaim);
      if (rc != SQLITE_DONE) return Failure(store, rc);
    }
  }
  if (!race.trace.empty()) {
    // Also for a race another Lapscope stored first, in case it kept no trace of it.
    StatementUse use(insertTrace);
    sqlite3_bind_int64(insertTrace, 1, id);
    sqlite3_bind_int64(insertTrace, 2, TraceFormatVersionOf(race.trace.data(), race.trace.size()));
    sqlite3_bind_blob(insertTrace, 3, race.trace.data(), static_cast<int>(race.trace.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(insertTrace);
    if (rc != SQLITE_DONE) return Failure(store, rc);
  }
  rc = transaction.Commit();
  if (rc != SQLITE_OK) return Failure(store, rc);
  return Outcome(status);
}

StoreOutcome LoadRace(RaceStore& store, int64_t id, StoredRace& race) {
  if (!store.IsOpen()) return Outcome(StoreStatus::kNotOpen, "The race store is not open.");
  int rc = SQLITE_OK;
  sqlite3_stmt* select = store.Prepared(LAPSCOPE_RACE_COLUMNS "WHERE r.id = ?1 ORDER BY c.k", rc);
  if (!select) return Failure(store, rc);
  StatementUse use(select);
  sqlite3_bind_int64(select, 1, id);
  bool found = false;
  rc = ReadRaces(select, [&](StoredRace& read) {
    race = std::move(read);
    found = true;
  });
  if (rc != SQLITE_DONE) return Failure(store, rc);
  return found ? StoreOutcome() : Outcome(StoreStatus::kNotFound, "No readable race with that id.");
}

StoreOutcome LoadMapRaces(RaceStore& store, const std::string& mapIdentifier, std::vector<StoredRace>& races) {
  races.clear();
  if (!store.IsOpen()) return Outcome(StoreStatus::kNotOpen, "The race store is not open.");
  int rc = SQLITE_OK;
  sqlite3_stmt* select = store.Prepared(LAPSCOPE_RACE_COLUMNS "WHERE r.map_identifier = ?1 ORDER BY r.id, c.k", rc);
  if (!select) return Failure(store, rc);
  StatementUse use(select);
  BindText(select, 1, mapIdentifier);
  rc = ReadRaces(select, [&](StoredRace& read) { races.push_back(std::move(read)); });
  if (rc != SQLITE_DONE) return Failure(store, rc);
  return StoreOutcome();
}

StoreOutcome LoadMapBests(RaceStore& store, const std::string& mapIdentifier, const std::string& playerName,
                          std::vector<MapBests>& bests) {
  bests.clear();
  if (!store.IsOpen()) return Outcome(StoreStatus::kNotOpen, "The race store is not open.");
  int rc = SQLITE_OK;
  // One row per race, its checkpoint times from the packed column (the checkpoints table's
  // rows would be twenty reads for each race), in the order of races_by_map, so that SQLite
  // walks the index without sorting.
  sqlite3_stmt* select = store.Prepared(
      "SELECT id, race_time_ms, checkpoint_count, top_speed_kmh, checkpoint_times FROM races"
      " WHERE map_identifier = ?1 AND complete = 1 AND plausible = 1"
      " AND (?2 = '' OR player_name = ?2 OR player_name = '')"
      " ORDER BY checkpoint_count, race_time_ms, id",
      rc);
  if (!select) return Failure(store, rc);
  StatementUse use(select);
  BindText(select, 1, mapIdentifier);
  BindText(select, 2, playerName);
  std::vector<int32_t> times;
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
    int32_t raceTime = 0, topSpeed = 0;
    int64_t count = 0;
    if (!ReadInt32(select, 1, raceTime) || !ReadInteger(select, 2, 0, kMaxStoredCheckpoints, count) ||
        !ReadInt32(select, 3, topSpeed) || !ReadPackedTimes(select, 4, static_cast<size_t>(count), times)) {
      continue;
    }
    if (bests.empty() || bests.back().checkpointCount != count) {
      // Rising counts from the query; a count that came before starts no second entry.
      if (FindMapBests(bests, static_cast<int>(count))) continue;
      bests.emplace_back();
      bests.back().checkpointCount = static_cast<int>(count);
    }
    AddRaceToBests(bests.back(), sqlite3_column_int64(select, 0), true, raceTime, times.data(), times.size(), topSpeed);
  }
  if (rc != SQLITE_DONE) return Failure(store, rc);
  // A count whose races all failed the check on the values read has no bests.
  std::vector<MapBests> kept;
  for (MapBests& b : bests) {
    if (b.hasPersonalBest) kept.push_back(std::move(b));
  }
  bests.swap(kept);
  return StoreOutcome();
}

StoreOutcome LoadRaceTrace(RaceStore& store, int64_t id, std::vector<TraceSample>& samples) {
  samples.clear();
  if (!store.IsOpen()) return Outcome(StoreStatus::kNotOpen, "The race store is not open.");
  int rc = SQLITE_OK;
  sqlite3_stmt* select = store.Prepared("SELECT trace FROM traces WHERE race_id = ?1", rc);
  if (!select) return Failure(store, rc);
  StatementUse use(select);
  sqlite3_bind_int64(select, 1, id);
  rc = sqlite3_step(select);
  if (rc == SQLITE_DONE) return Outcome(StoreStatus::kNotFound, "The race has no trace.");
  if (rc != SQLITE_ROW) return Failure(store, rc);
  // Only a blob is a trace; the format column is for other readers, the blob says its own.
  TraceDecodeResult result = TraceDecodeResult::kDamaged;
  if (sqlite3_column_type(select, 0) == SQLITE_BLOB) {
    const uint8_t* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(select, 0));
    const int size = sqlite3_column_bytes(select, 0);
    result = DecodeTrace(bytes, bytes && size > 0 ? static_cast<size_t>(size) : 0, samples);
  }
  if (result == TraceDecodeResult::kOk) return StoreOutcome();
  char message[160];
  std::snprintf(message, sizeof message, "The trace of race %lld %s.", static_cast<long long>(id),
                result == TraceDecodeResult::kLaterVersion ? "was written by a later Lapscope" : "is damaged");
  return Outcome(StoreStatus::kUnreadableTrace, message);
}

StoreOutcome LoadUnwrittenLogLines(RaceStore& store, std::vector<int64_t>& ids) {
  ids.clear();
  if (!store.IsOpen()) return Outcome(StoreStatus::kNotOpen, "The race store is not open.");
  int rc = SQLITE_OK;
  sqlite3_stmt* select = store.Prepared(
      "SELECT id FROM races WHERE log_line IS NOT NULL AND log_line_written = 0 ORDER BY id", rc);
  if (!select) return Failure(store, rc);
  StatementUse use(select);
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(select, 0));
  if (rc != SQLITE_DONE) return Failure(store, rc);
  return StoreOutcome();
}

StoreOutcome MarkLogLineWritten(RaceStore& store, int64_t id) {
  if (!store.IsOpen()) return Outcome(StoreStatus::kNotOpen, "The race store is not open.");
  int rc = SQLITE_OK;
  sqlite3_stmt* update = store.Prepared(
      "UPDATE races SET log_line_written = 1 WHERE id = ?1 AND log_line IS NOT NULL", rc);
  if (!update) return Failure(store, rc);
  sqlite3_stmt* release = store.Prepared("DELETE FROM log_claims WHERE race_id = ?1", rc);
  if (!release) return Failure(store, rc);
  // The line and its claim together: a line is never written yet held by nobody.
  WriteTransaction transaction(store.Handle());
  rc = transaction.Begin();
  if (rc != SQLITE_OK) return Failure(store, rc);
  {
    StatementUse use(update);
    sqlite3_bind_int64(update, 1, id);
    rc = sqlite3_step(update);
    if (rc != SQLITE_DONE) return Failure(store, rc);
  }
  const bool found = sqlite3_changes(store.Handle()) != 0;
  {
    StatementUse use(release);
    sqlite3_bind_int64(release, 1, id);
    rc = sqlite3_step(release);
    if (rc != SQLITE_DONE) return Failure(store, rc);
  }
  rc = transaction.Commit();
  if (rc != SQLITE_OK) return Failure(store, rc);
  if (!found) return Outcome(StoreStatus::kNotFound, "No race with a log line has that id.");
  return StoreOutcome();
}

StoreOutcome LoadLogLines(RaceStore& store, std::vector<StoredLogLine>& lines) {
  lines.clear();
  if (!store.IsOpen()) return Outcome(StoreStatus::kNotOpen, "The race store is not open.");
  int rc = SQLITE_OK;
  sqlite3_stmt* select = store.Prepared(
      "SELECT id, start_utc_ms, start_offset_min, map_name, log_header, log_line, log_line_written FROM races"
      " WHERE log_line IS NOT NULL ORDER BY id",
      rc);
  if (!select) return Failure(store, rc);
  StatementUse use(select);
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
    StoredLogLine line;
    line.id = sqlite3_column_int64(select, 0);
    if (!ReadInteger(select, 1, INT64_MIN, INT64_MAX, line.startUtcMs) ||
        !ReadInt32(select, 2, line.startOffsetMinutes) || !ReadFlag(select, 6, line.written) ||
        !ReadText(select, 4, line.logHeader, false) || !ReadText(select, 5, line.logLine, false)) {
      continue;
    }
    ReadText(select, 3, line.mapName, true);
    lines.push_back(std::move(line));
  }
  if (rc != SQLITE_DONE) return Failure(store, rc);
  return StoreOutcome();
}

std::string MovedAsideName(const std::string& path, const char* why, int64_t localMs, int attempt) {
  const size_t slash = path.find_last_of("/\\");
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) dot = path.size();  // no extension (".x" is a name)

  const int64_t msPerDay = 86400000;
  int64_t days = localMs / msPerDay, ms = localMs % msPerDay;
  if (ms < 0) {
    ms += msPerDay;
    --days;
  }
  int64_t year = 0;
  int month = 0, day = 0;
  CivilDate(days, year, month, day);
  const int64_t seconds = ms / 1000;
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, " %04lld-%02d-%02d %02d-%02d-%02d", static_cast<long long>(year), month, day,
                static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  std::string name = path.substr(0, dot) + " (" + why + stamp;
  if (attempt > 1) name += " " + std::to_string(attempt);
  return name + ")" + path.substr(dot);
}
