// The race store: every race Lapscope saw, in a SQLite database (layout in the README,
// "Race store"). One RaceStore is one connection; use it from one thread at a time (a
// writer thread opens its own). Every value is bound as a statement parameter.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/race_history.h"
#include "base/race_trace.h"
#include "store/stored_race.h"

struct sqlite3;
struct sqlite3_stmt;

// The layout this program writes, kept in PRAGMA user_version. Version 2 added the races'
// traces, version 3 the claims on log lines; a store of an earlier version is upgraded in place
// when it is opened, every race kept.
constexpr int kStoreSchemaVersion = 3;

// How long a call waits for another connection (a second Lapscope, a database browser) to
// finish its write before it gives up with kBusy. Another Lapscope holds the database for a
// few milliseconds per race; a program that holds it longer is not waited for, since the
// caller keeps the race and tries again later instead of holding up its own work.
constexpr int kStoreBusyTimeoutMs = 1000;

// Texts read back are cut to this many bytes (at a character boundary): the game's texts are
// at most 256 bytes, and a database another program wrote may hold anything. A log line or
// title longer than this is taken as no log line at all rather than cut.
constexpr size_t kMaxStoredTextBytes = 65536;

enum class StoreStatus {
  kOk,             // opened, read, or changed
  kStored,         // the race is new in the store
  kAlreadyStored,  // the same race was there already (a second Lapscope, a retry): nothing added
  kNotFound,       // no readable race with that id
  kBusy,           // another connection holds the database: try again later
  kCannotWrite,    // read-only, disk full, I/O error, out of memory: try again later
  kDamaged,        // not a database, damaged, or not laid out as a race store: move it aside
  kNewerSchema,    // made by a later Lapscope: left untouched and not opened
  kInvalidRace,    // cannot be stored as it is (more than kMaxStoredCheckpoints checkpoints)
  kNotOpen,        // the store is not open
  kUnreadableTrace,  // the race's trace was written by a later Lapscope or is damaged: that race
                     // has no trace here, and the rest of the store is as usable as before
  kConstraintFailed,  // the store's constraints refused this race (another program's trigger or
                      // check): nothing of it was written, and other races go in as before
};

struct StoreOutcome {
  StoreStatus status = StoreStatus::kOk;
  int sqliteCode = 0;   // SQLite's extended result code; 0 when SQLite reported nothing
  std::string message;  // SQLite's message or the store's own, UTF-8; empty on success
};

// Whether the same call may succeed later with nothing changed but time: kBusy, kCannotWrite.
bool ShouldRetryLater(StoreStatus status);

// Owns one connection and the statements prepared on it. Not copyable.
class RaceStore {
 public:
  RaceStore() = default;
  ~RaceStore();
  RaceStore(const RaceStore&) = delete;
  RaceStore& operator=(const RaceStore&) = delete;

  bool IsOpen() const { return db_ != nullptr; }
  sqlite3* Handle() const { return db_; }
  void Close();

  // The statement for `sql`, prepared once per connection and text (which must outlive the
  // store: a literal); null when it cannot be prepared (`rc` says why). The caller resets it.
  sqlite3_stmt* Prepared(const char* sql, int& rc);

 private:
  friend StoreOutcome OpenRaceStore(RaceStore& store, const std::string& utf8Path, int busyTimeoutMs);
  struct CachedStatement {
    const char* sql;
    sqlite3_stmt* statement;
  };
  sqlite3* db_ = nullptr;
  std::vector<CachedStatement> statements_;
};

// Opens the database at `utf8Path`, creating it and its tables when the file is new or empty
// (in one transaction, so that two instances starting at once make it once). Journal: WAL;
// each commit is flushed to the disk before it returns. On any failure the store stays closed:
// kDamaged for a file that is not a race store (the caller moves it aside: MovedAsideName),
// kNewerSchema for a later layout, kBusy or kCannotWrite to try again later.
StoreOutcome OpenRaceStore(RaceStore& store, const std::string& utf8Path, int busyTimeoutMs = kStoreBusyTimeoutMs);

// Stores `race` in one transaction and sets `id` to its row. A race already there (same map,
// player name, game clock at the start, race time when complete, and checkpoint times) is
// not added again: kAlreadyStored with the id of the row that holds it; its trace is added
// when that row has none. An incomplete race is stored without a race time. The checkpoints'
// `sector` values are stored as given, and the trace's bytes as they are. A new race's id is
// above every id the store holds or gave. With a `logLineHolder`, a new race's unwritten log
// line is claimed for it in the same transaction (ClaimUnwrittenLogLines). A store that a later
// Lapscope took over meanwhile gives kNewerSchema, with nothing written.
StoreOutcome StoreRace(RaceStore& store, const StoredRace& race, int64_t& id,
                       const std::string& logLineHolder = std::string());

// Looks the whole database through (PRAGMA quick_check): kOk when it is sound, kDamaged with
// SQLite's first finding when not, or the failure that kept it from looking.
StoreOutcome CheckRaceStore(RaceStore& store);

// Reads the race with `id`. A row is taken whole or not at all: a number that is not an
// integer in its range, a checkpoint missing or beyond the count, gives kNotFound.
StoreOutcome LoadRace(RaceStore& store, int64_t id, StoredRace& race);

// Every readable race of a map, in the order they were stored; unreadable rows are skipped.
StoreOutcome LoadMapRaces(RaceStore& store, const std::string& mapIdentifier, std::vector<StoredRace>& races);

// The bests of a map, one entry per checkpoint count that has a complete plausible race, in
// rising count. With a `playerName`, only that player's races count; with an empty one, every
// race of the map (the game reports no player before interface version 3). Plausibility is
// checked again on the values read, whatever the row's `plausible` column says.
StoreOutcome LoadMapBests(RaceStore& store, const std::string& mapIdentifier, const std::string& playerName,
                          std::vector<MapBests>& bests);

// The trace of the race with `id`, decoded. kNotFound when the race has none; kUnreadableTrace
// when its blob cannot be read (a later format, damage, not a blob), with a message that says
// which. `samples` is empty unless kOk.
StoreOutcome LoadRaceTrace(RaceStore& store, int64_t id, std::vector<TraceSample>& samples);

// The races whose log line is not in the race log yet, in the order they were stored.
StoreOutcome LoadUnwrittenLogLines(RaceStore& store, std::vector<int64_t>& ids);
// Takes the log lines that are not in the race log yet and that no running instance holds for
// `holder`, in one transaction, in the order they were stored: a line is free when nobody
// claimed it, when `holder` did, or when its holder no longer runs (`holderRuns` says false).
// Two instances that take lines up at once never both get the same line.
StoreOutcome ClaimUnwrittenLogLines(RaceStore& store, const std::string& holder,
                                    bool (*holderRuns)(const std::string& holder), std::vector<int64_t>& ids);
// Notes that the race's log line is in the race log now, and lets go of its claim.
StoreOutcome MarkLogLineWritten(RaceStore& store, int64_t id);

// A race's line in the race log and what names its file, as the store keeps them.
struct StoredLogLine {
  int64_t id = 0;
  int64_t startUtcMs = 0;
  int32_t startOffsetMinutes = 0;
  std::string mapName;
  std::string logHeader;  // without the line end
  std::string logLine;    // without the line end
  bool written = false;   // in its file, as far as the store knows
};
// Every race's log line, written or not, in the order the races were stored: what a race log
// holds when every line went in. A row whose numbers cannot be taken as they stand, or whose
// title or line is longer than kMaxStoredTextBytes, is skipped.
StoreOutcome LoadLogLines(RaceStore& store, std::vector<StoredLogLine>& lines);

// The name a file is moved aside to, beside it, saying `why`: a damaged database
// "races.sqlite" becomes "races (damaged 2026-03-26 18-05-09).sqlite", with " 2", " 3" ...
// before the closing parenthesis for `attempt` 2, 3 ... when that name is taken. `localMs` is
// the local time in milliseconds since 1970. A database's "-wal" and "-shm" files, when
// present, go along under the new name with the same endings, since the WAL may hold its last
// transactions.
std::string MovedAsideName(const std::string& path, const char* why, int64_t localMs, int attempt);
