// The ids new races take.
#include <sqlite3.h>

#include <climits>

#include "store/race_store_internal.h"

namespace race_store_internal {

// StoreRace calls this inside its write transaction, so no other writer can take the id before the
// insert. `id` is set only with SQLITE_OK.
int NextRaceId(RaceStore& store, int64_t& id) {
  int rc = SQLITE_OK;
  // The other tables count too: a claim has no foreign key and may outlive its race, and a new
  // race with that id would inherit it.
  sqlite3_stmt* largest = store.Prepared(
      "SELECT max(ifnull((SELECT max(id) FROM races), 0), ifnull((SELECT max(race_id) FROM checkpoints), 0),"
      " ifnull((SELECT max(race_id) FROM traces), 0), ifnull((SELECT max(race_id) FROM log_claims), 0))",
      rc);
  if (!largest) return rc;
  sqlite3_stmt* sequence = store.Prepared("SELECT count(*) FROM sqlite_schema WHERE name = 'sqlite_sequence'", rc);
  if (!sequence) return rc;
  int64_t next = 0;
  bool hasSequence = false;
  {
    StatementUse use(largest);
    if ((rc = sqlite3_step(largest)) != SQLITE_ROW) return rc;
    next = sqlite3_column_int64(largest, 0);
  }
  {
    StatementUse use(sequence);
    if ((rc = sqlite3_step(sequence)) != SQLITE_ROW) return rc;
    hasSequence = sqlite3_column_int64(sequence, 0) != 0;
  }
  if (hasSequence) {
    // Only a store that has the table can prepare this.
    sqlite3_stmt* given = store.Prepared("SELECT ifnull(max(seq), 0) FROM sqlite_sequence WHERE name = 'races'", rc);
    if (!given) return rc;
    StatementUse use(given);
    if ((rc = sqlite3_step(given)) != SQLITE_ROW) return rc;
    // With 7 the largest id in the tables and 9 the last one given, the new race takes 10.
    if (sqlite3_column_int64(given, 0) > next) next = sqlite3_column_int64(given, 0);
  }
  // One more would overflow.
  if (next == INT64_MAX) return SQLITE_FULL;
  id = next + 1;
  return SQLITE_OK;
}

}  // namespace race_store_internal
