// The look through the whole race store that confirms damage a write found.
#include <sqlite3.h>

#include "store/race_store.h"
#include "store/race_store_internal.h"

using namespace race_store_internal;

StoreOutcome CheckRaceStore(RaceStore& store) {
  if (!store.IsOpen()) return Outcome(StoreStatus::kNotOpen, "The race store is not open.");
  sqlite3_stmt* check = nullptr;
  int rc = sqlite3_prepare_v2(store.Handle(), "PRAGMA quick_check(1)", -1, &check, nullptr);
  std::string finding;
  if (rc == SQLITE_OK && (rc = sqlite3_step(check)) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(check, 0);
    finding = text ? reinterpret_cast<const char*>(text) : "";
    rc = SQLITE_OK;
  }
  sqlite3_finalize(check);
  // A store too damaged to be looked through fails here with SQLITE_CORRUPT itself.
  if (rc != SQLITE_OK) return Failure(store, rc);
  if (finding == "ok") return StoreOutcome();
  return Outcome(StoreStatus::kDamaged, "The race store is damaged: " + finding);
}
