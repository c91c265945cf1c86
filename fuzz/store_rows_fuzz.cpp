// Rows of the race store as another program may have written them: the tables with the
// store's names and columns but without their types or constraints, so that any value can
// stand anywhere (NULLs, texts for numbers, reals, numbers beyond 32 or 64 bits, huge texts
// and blobs), read with the store's readers and its bests.
//
// Input: a byte for the number of races (0-8), then per race a value for each of the 29
// columns of `races` in order (id first); a byte for the number of checkpoint rows (0-63),
// then per row a value for each of race_id, k, time_ms, sector_ms, speed_kmh; then a byte
// whose bit 0 asks for the player "p" (else every player); then a byte for the number of
// trace rows (0-7), then per row a value for race_id and format and, for the trace, a byte
// whose bit 0 asks for raw bytes (a length byte times 4, then the bytes) or else a value.
// A value is a kind byte (mod 8):
// 0 NULL; 1 a number from a table of edges (a byte); 2 a signed 32-bit number; 3 a 64-bit
// number; 4 a real (8 bytes); 5 a text from a small table (a byte); 6 a text of a length
// byte and that many bytes; 7 a text of two-byte characters (even byte) or a blob (odd) of
// the byte times 16 bytes, or for a byte of 128 and more of 65,536 - 128 + the byte bytes.
#include <sqlite3.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "store/race_store.h"

namespace {

constexpr int kRaceColumns = 29;

const char* const kLooseTables =
    "DROP TABLE traces; DROP TABLE checkpoints; DROP TABLE races;"
    "CREATE TABLE races (id INTEGER PRIMARY KEY, map_identifier, map_name, player_model, player_name,"
    " player_code, player_suffix, interface_version, checkpoints_per_lap, laps_per_race, start_utc_ms,"
    " start_offset_min, game_clock_start, complete, race_number, race_time_ms, checkpoint_count,"
    " checkpoint_times, top_speed_kmh, respawns, rumbles, gear_changes, brakes_used, full_speed_ms,"
    " wheel_slip_ms, plausible, log_header, log_line, log_line_written);"
    "CREATE TABLE checkpoints (race_id, k, time_ms, sector_ms, speed_kmh);"
    "CREATE TABLE traces (race_id, format, trace);"
    "CREATE INDEX races_by_map ON races (map_identifier, complete, plausible, checkpoint_count, race_time_ms);";

void BindValue(FuzzInput& in, sqlite3_stmt* statement, int index) {
  static const int64_t kEdges[] = {0,         1,         2,          3,          -1,        125,
                                   126,       1000,      2000,       3000,       INT32_MAX, INT32_MIN,
                                   INT32_MAX + int64_t(1), UINT32_MAX, UINT32_MAX + int64_t(1), INT64_MAX,
                                   INT64_MIN, 0x80000000};
  static const char* const kTexts[] = {"m", "p", "", "CarSport", "1000", "m\0", "\xC3\xA9", "\xFF"};
  switch (in.Byte() % 8) {
    case 0: sqlite3_bind_null(statement, index); break;
    case 1: sqlite3_bind_int64(statement, index, kEdges[in.Byte() % (sizeof kEdges / sizeof kEdges[0])]); break;
    case 2: sqlite3_bind_int64(statement, index, int32_t(in.U32())); break;
    case 3: sqlite3_bind_int64(statement, index, int64_t(uint64_t(in.U32()) | uint64_t(in.U32()) << 32)); break;
    case 4: {
      const uint64_t bits = uint64_t(in.U32()) | uint64_t(in.U32()) << 32;
      double real;
      std::memcpy(&real, &bits, sizeof real);
      sqlite3_bind_double(statement, index, real);
      break;
    }
    case 5: {
      const char* text = kTexts[in.Byte() % (sizeof kTexts / sizeof kTexts[0])];
      sqlite3_bind_text(statement, index, text, -1, SQLITE_TRANSIENT);
      break;
    }
    case 6: {
      const std::string bytes = in.Bytes(in.Byte());
      sqlite3_bind_text(statement, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
      break;
    }
    default: {
      // Up to 2 KB, or from just below the readers' limit to just beyond it.
      const uint8_t b = in.Byte();
      const size_t size = b < 128 ? size_t(b) * 16 : kMaxStoredTextBytes - 128 + b;
      std::string bytes;
      if (b & 1) {
        bytes.assign(size, '\x80');
      } else {
        while (bytes.size() < size) bytes += "\xC3\xA9";  // two bytes a character: cut between them?
      }
      if (b & 1) {
        sqlite3_bind_blob(statement, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_text(statement, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
      }
      break;
    }
  }
}

void InsertRows(FuzzInput& in, sqlite3* db, const char* sql, int columns, int rows) {
  sqlite3_stmt* statement = nullptr;
  FUZZ_CHECK(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK);
  for (int row = 0; row < rows; ++row) {
    for (int column = 1; column <= columns; ++column) BindValue(in, statement, column);
    sqlite3_step(statement);  // a duplicate id fails, as it would for the other program
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
}

bool SameRace(const StoredRace& a, const StoredRace& b) {
  if (a.checkpoints.size() != b.checkpoints.size()) return false;
  for (size_t i = 0; i < a.checkpoints.size(); ++i) {
    if (a.checkpoints[i].time != b.checkpoints[i].time || a.checkpoints[i].sector != b.checkpoints[i].sector ||
        a.checkpoints[i].speed != b.checkpoints[i].speed)
      return false;
  }
  return a.id == b.id && a.mapIdentifier == b.mapIdentifier && a.mapName == b.mapName &&
         a.playerName == b.playerName && a.complete == b.complete && a.raceTime == b.raceTime &&
         a.topSpeed == b.topSpeed && a.hasLogLine == b.hasLogLine && a.logLine == b.logLine &&
         a.logLineWritten == b.logLineWritten;
}

// The row of the personal best holds its race time and its checkpoint times packed, is
// complete and is the player's.
bool PersonalBestRowMatches(sqlite3* db, const MapBests& b, const std::string& player) {
  sqlite3_stmt* statement = nullptr;
  FUZZ_CHECK(sqlite3_prepare_v2(db, "SELECT race_time_ms, checkpoint_times, complete, player_name FROM races WHERE id = ?1",
                                -1, &statement, nullptr) == SQLITE_OK);
  sqlite3_bind_int64(statement, 1, b.personalBestId);
  bool matches = sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) == SQLITE_INTEGER &&
                 sqlite3_column_int64(statement, 0) == b.personalBestTime &&
                 sqlite3_column_int64(statement, 2) == 1 &&
                 (player.empty() || sqlite3_column_type(statement, 3) == SQLITE_TEXT);
  if (matches && !player.empty()) {
    matches = reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)) == player;
  }
  if (matches) {
    const size_t size = size_t(sqlite3_column_bytes(statement, 1));
    const unsigned char* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, 1));
    matches = size == b.personalBestCheckpoints.size() * 4;
    for (size_t i = 0; matches && i < b.personalBestCheckpoints.size(); ++i) {
      int32_t time;
      std::memcpy(&time, bytes + 4 * i, 4);  // little-endian, as the machines that run this
      matches = time == b.personalBestCheckpoints[i];
    }
  }
  sqlite3_finalize(statement);
  return matches;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  RaceStore store;
  FUZZ_CHECK(OpenRaceStore(store, ":memory:").status == StoreStatus::kOk);
  sqlite3* db = store.Handle();
  FUZZ_CHECK(sqlite3_exec(db, kLooseTables, nullptr, nullptr, nullptr) == SQLITE_OK);

  InsertRows(in, db, "INSERT INTO races VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15,"
                     " ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29)",
             kRaceColumns, in.Byte() % 9);
  InsertRows(in, db, "INSERT INTO checkpoints VALUES (?1, ?2, ?3, ?4, ?5)", 5, in.Byte() % 64);
  const std::string player = (in.Byte() & 1) ? "p" : "";
  {
    sqlite3_stmt* statement = nullptr;
    FUZZ_CHECK(sqlite3_prepare_v2(db, "INSERT INTO traces VALUES (?1, ?2, ?3)", -1, &statement, nullptr) == SQLITE_OK);
    for (int row = in.Byte() % 8; row > 0; --row) {
      BindValue(in, statement, 1);
      BindValue(in, statement, 2);
      if (in.Byte() & 1) {
        const std::string bytes = in.Bytes(size_t(in.Byte()) * 4);
        sqlite3_bind_blob(statement, 3, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
      } else {
        BindValue(in, statement, 3);
      }
      sqlite3_step(statement);
      sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
  }

  // Every race read is whole: texts within their limit, checkpoints within 125, a log line
  // flag that agrees with its line, and read alike alone and in the listing.
  std::vector<StoredRace> races;
  FUZZ_CHECK(LoadMapRaces(store, "m", races).status == StoreStatus::kOk);
  for (const StoredRace& race : races) {
    FUZZ_CHECK(race.mapIdentifier == "m");
    FUZZ_CHECK(race.checkpoints.size() <= kMaxStoredCheckpoints);
    FUZZ_CHECK(race.mapName.size() <= kMaxStoredTextBytes && race.playerCode.size() <= kMaxStoredTextBytes);
    FUZZ_CHECK(race.hasLogLine || (!race.logLineWritten && race.logLine.empty()));
    FUZZ_CHECK(race.complete || race.raceTime == 0);
    StoredRace alone;
    FUZZ_CHECK(LoadRace(store, race.id, alone).status == StoreStatus::kOk);
    FUZZ_CHECK(SameRace(alone, race));
    // Its trace reads whole or is reported for this race alone.
    std::vector<TraceSample> samples;
    const StoreStatus traced = LoadRaceTrace(store, race.id, samples).status;
    FUZZ_CHECK(traced == StoreStatus::kOk || traced == StoreStatus::kNotFound || traced == StoreStatus::kUnreadableTrace);
    FUZZ_CHECK(traced == StoreStatus::kOk || samples.empty());
  }

  // The bests come from plausible complete races that read whole: no zero or negative
  // optimal time, no gold sector slower than the personal best's own sector.
  std::vector<MapBests> bests;
  FUZZ_CHECK(LoadMapBests(store, "m", player, bests).status == StoreStatus::kOk);
  int previousCount = -1;
  for (const MapBests& b : bests) {
    FUZZ_CHECK(b.checkpointCount > previousCount);
    previousCount = b.checkpointCount;
    FUZZ_CHECK(b.hasPersonalBest);
    const size_t count = size_t(b.checkpointCount);
    FUZZ_CHECK(b.personalBestCheckpoints.size() == count);
    FUZZ_CHECK(IsPlausibleRace(true, b.personalBestTime, b.personalBestCheckpoints.data(), count));
    // The personal best is the row it names, as stored.
    FUZZ_CHECK(PersonalBestRowMatches(db, b, player));
    int32_t previous = 0;
    for (size_t i = 0; i < count; ++i) {
      FUZZ_CHECK(b.hasBestSector[i] && b.bestSectors[i] > 0);
      FUZZ_CHECK(b.bestSectors[i] <= b.personalBestCheckpoints[i] - previous);
      FUZZ_CHECK(b.hasBestCheckpoint[i] && b.bestCheckpoints[i] > 0 && b.bestCheckpoints[i] <= b.personalBestCheckpoints[i]);
      previous = b.personalBestCheckpoints[i];
    }
    int32_t sum = 0;
    if (SumOfBest(b, sum)) FUZZ_CHECK(sum > 0 && sum <= b.personalBestTime);
    FUZZ_CHECK(!b.hasBestTopSpeed || b.bestTopSpeed >= 0);
  }

  std::vector<int64_t> waiting;
  FUZZ_CHECK(LoadUnwrittenLogLines(store, waiting).status == StoreStatus::kOk);
  return 0;
}
