// Which running Lapscope appends a log line that is not in the race log yet.
#include <sqlite3.h>

#include "store/race_store.h"
#include "store/race_store_internal.h"

using namespace race_store_internal;

// Takes for `holder` the unwritten lines that nobody holds, that it holds already, or whose holder
// `holderRuns` reports gone. `ids` is filled only after the commit, so a failure leaves it empty
// and the caller appends no line it may not own.
StoreOutcome ClaimUnwrittenLogLines(RaceStore& store, const std::string& holder,
                                    bool (*holderRuns)(const std::string& holder), std::vector<int64_t>& ids) {
  ids.clear();
  if (!store.IsOpen()) return Outcome(StoreStatus::kNotOpen, "The race store is not open.");
  int rc = SQLITE_OK;
  sqlite3_stmt* select = store.Prepared(
      "SELECT r.id, c.holder FROM races r LEFT JOIN log_claims c ON c.race_id = r.id"
      " WHERE r.log_line IS NOT NULL AND r.log_line_written = 0 ORDER BY r.id",
      rc);
  if (!select) return Failure(store, rc);
  // race_id is the primary key, so taking over a gone holder's line replaces its row.
  sqlite3_stmt* claim = store.Prepared("INSERT OR REPLACE INTO log_claims (race_id, holder) VALUES (?1, ?2)", rc);
  if (!claim) return Failure(store, rc);
  // Read and claimed under the write lock: another instance claims before or after, not between.
  WriteTransaction transaction(store.Handle());
  rc = transaction.Begin();
  if (rc != SQLITE_OK) return Failure(store, rc);
  // Collected first and claimed after the scan, so that log_claims does not change under the
  // select that joins it.
  std::vector<int64_t> free;
  {
    StatementUse use(select);
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(select, 1);
      const std::string claimedBy = text ? reinterpret_cast<const char*>(text) : "";
      // `text` is null for a line without a claim. `holderRuns` is called with the write lock
      // held, so a slow one keeps other writers waiting.
      if (text && claimedBy != holder && holderRuns(claimedBy)) continue;
      free.push_back(sqlite3_column_int64(select, 0));
    }
    if (rc != SQLITE_DONE) return Failure(store, rc);
  }
  for (int64_t id : free) {
    StatementUse use(claim);
    sqlite3_bind_int64(claim, 1, id);
    sqlite3_bind_text(claim, 2, holder.data(), static_cast<int>(holder.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(claim);
    if (rc != SQLITE_DONE) return Failure(store, rc);
  }
  rc = transaction.Commit();
  if (rc != SQLITE_OK) return Failure(store, rc);
  ids.swap(free);
  return StoreOutcome();
}
