// Every race that ends, on its way into the race store (races.sqlite in Lapscope's folder)
// and, for a finished race while the user keeps a race log, into the race log's CSV file.
//
// Nothing is lost on the way: a race that cannot be stored now (the database busy or locked
// by another program, a read-only folder, a full disk) waits in memory, in order, and is
// stored at the next race's end or by a slow retry timer; a damaged database is moved aside
// under a new name, never deleted, and a fresh one started. A race that another Lapscope
// stored already adds nothing, so that the store and the log hold every race once. A log line
// stays marked unwritten in the store until it is in its file, and is taken up again by the
// next run if this one ends first.
#pragma once
#include <windows.h>

#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "monitor/monitor.h"
#include "store/race_store.h"
#include "table/race_log.h"
#include "table/win32/balloon_note.h"

class RaceKeeperFile : public RaceKeeper {
 public:
  void KeepRace(const StoredRace& race, const RaceLogEntry* logEntry) override;
  void LoadMapBests(const std::string& mapIdentifier, const std::string& playerName,
                    std::vector<MapBests>& bests) override;
  int64_t StoredIdOfRow(uint32_t rowId) override;
  // A trace that cannot be read (a later Lapscope's, damaged) is told once per race in the
  // note; the race and the rest of the store are used as ever.
  bool LoadRaceTrace(int64_t raceId, std::vector<TraceSample>& samples) override;

  // Stores the waiting races in order, stopping at the first that still cannot be stored.
  // True when none waits any more.
  bool StoreWaitingRaces();

  // The program ends: everything waiting is tried once more, and what still cannot be written
  // anywhere is told before the program goes. Closes the store.
  void FinishAtExit();

  // The database; empty means races.sqlite in LapscopeDataFolder().
  std::wstring path;
  RaceStore store;
  struct Waiting {
    StoredRace race;
    bool hasLogEntry = false;
    RaceLogEntry logEntry;
    bool logHandedOver = false;  // the log line went to the race log without its race (a store
                                 // this run cannot use, or the program's end)
  };
  std::deque<Waiting> waiting;

  // The note that tells of a store that cannot be written, or of a damaged one moved aside.
  BalloonNote note;
  bool failing = false;  // told once per failing streak
  int notesShown = 0;
  UINT_PTR retryTimer = 0;
  UINT retryMilliseconds = 10000;
  // The log lines an earlier run left unwritten were taken up.
  bool logResumed = false;
  // The store cannot be used in this run (made by a later Lapscope).
  bool unusable = false;
  // The store's id of each stored race that has a row in the table, by the row's identity.
  // The list view may give a removed row's identity to a later row, so a race's row forgets
  // any earlier race of its identity when the race ends.
  std::unordered_map<uint32_t, int64_t> storedIdOfRow;
  // The races whose unreadable trace was told.
  std::unordered_set<int64_t> unreadableTracesTold;
};
extern RaceKeeperFile RaceKeeping;

// The store's id of the race whose row has this identity (TableModel::RowId), or 0 while that
// race is not stored (still under way, or waiting for the store) or when no row has it.
int64_t StoredRaceIdOfRow(uint32_t rowId);

// Back to the state at process start: no store open, nothing waiting, nothing told.
void ResetRaceKeeping();

// How the user is told at the end that races could not be kept: a message box, or a test's
// stand-in.
extern void (*TellAtExit)(const wchar_t* text);
