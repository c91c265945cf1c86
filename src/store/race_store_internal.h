// What the race store's files share: the outcome of a call, statements run once and reset, and
// the write transaction. For src/store only.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "store/race_store.h"

namespace race_store_internal {

StoreOutcome Outcome(StoreStatus status, std::string message = std::string());

// A failure of a call on an open store. A layout that no longer matches may be a later
// Lapscope's, changed while this one had it open: that one is left alone, not moved aside.
StoreOutcome Failure(RaceStore& store, int rc);

// The id a new race takes: one above the largest id that any table holds or, in a store made
// with AUTOINCREMENT, ever held, so that rows left behind by a race another program deleted
// (most tools run without foreign keys) never become a new race's.
// Called inside the write transaction that stores the race.
int NextRaceId(RaceStore& store, int64_t& id);

// Runs one statement without parameters or rows.
int Execute(sqlite3* db, const char* sql);

// One integer from a statement without parameters.
int QueryInteger(sqlite3* db, const char* sql, int64_t& value);

// Resets a cached statement when the call that used it returns, whatever way it returns.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
  ~StatementUse() {
    if (statement_) {
      sqlite3_reset(statement_);
      sqlite3_clear_bindings(statement_);
    }
  }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

 private:
  sqlite3_stmt* statement_;
};

// A write transaction that rolls back unless committed. BEGIN IMMEDIATE takes the write lock
// at once, so a busy database shows before anything is written.
class WriteTransaction {
 public:
  explicit WriteTransaction(sqlite3* db) : db_(db) {}
  ~WriteTransaction() {
    if (open_) Execute(db_, "ROLLBACK");
  }
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  int Begin() {
    const int rc = Execute(db_, "BEGIN IMMEDIATE");
    open_ = rc == SQLITE_OK;
    return rc;
  }
  int Commit() {
    const int rc = Execute(db_, "COMMIT");
    // A failed COMMIT of a write may leave the transaction open; the destructor rolls it back.
    if (rc == SQLITE_OK || sqlite3_get_autocommit(db_)) open_ = false;
    return rc;
  }

 private:
  sqlite3* db_;
  bool open_ = false;
};

}  // namespace race_store_internal
