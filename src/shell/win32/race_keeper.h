// Every race that ends, on its way into the race store (races.sqlite in Lapscope's folder)
// and, for a finished race while the user keeps a race log, into the race log's CSV file.
//
// Nothing is lost on the way: a race that cannot be stored now (the database busy or locked
// by another program, a read-only folder, a full disk) waits, in order, and is stored at the
// next race's end or by a slow retry timer; while it waits it is kept in a journal file beside
// the store as well, so that a crash, a kill or the end of the Windows session loses nothing:
// the next start stores it (shell/win32/race_journal_files.h). A damaged database (found so when
// it is opened, or by a write that a look through the whole file confirms) is moved aside under
// a new name with its journal files, never deleted, and a fresh one started; a race the store's
// own rules refuse waits on its own without holding up the others. A race that another Lapscope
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
#include "shell/win32/race_journal_files.h"
#include "store/race_store.h"
#include "table/race_log.h"
#include "table/win32/balloon_note.h"

// What a rebuild of the race log from the store did (RaceKeeperFile::RebuildRaceLog).
struct RaceLogRebuild {
  std::wstring storeProblem;  // why the store could not be read; empty when it was
  std::wstring folder;        // the race log's folder
  size_t lines = 0;           // the log lines the store holds
  int filesWritten = 0;
  int filesAlreadyWhole = 0;  // held the rebuilt bytes already, and were left as they were
  struct Move {
    std::wstring file, aside;  // a file that held other bytes, and where they went
  };
  std::vector<Move> movedAside;
  struct Failure {
    std::wstring file;
    DWORD error;
  };
  std::vector<Failure> failed;  // left as they were
};

class RaceKeeperFile : public RaceKeeper {
 public:
  void KeepRace(const StoredRace& race, const RaceLogEntry* logEntry) override;
  void LoadMapBests(const std::string& mapIdentifier, const std::string& playerName,
                    std::vector<MapBests>& bests) override;
  int64_t StoredIdOfRow(uint32_t rowId) override;
  // A trace that cannot be read (a later Lapscope's, damaged) is told once per race in the
  // note; the race and the rest of the store are used as ever.
  bool LoadRaceTrace(int64_t raceId, std::vector<TraceSample>& samples) override;

  // Stores the waiting races in order, stopping at the first that still cannot be stored and,
  // unless `all`, once the call has taken flushBudgetUs (after one race at least). True when
  // none waits any more. While more wait behind a store that works, the retry timer takes the
  // next ones a moment later.
  bool StoreWaitingRaces(bool all = false);
  // How long one call on the polling loop's thread goes on storing waiting races: a race costs
  // from 0.4 ms to several milliseconds there, with its log line, on a loaded machine
  // (bench/README.md), so that a call stays near a polling period however many races waited
  // for a store that another program held.
  unsigned flushBudgetUs = 2000;
  // The clock that budget is measured by, in microseconds; null for the performance counter.
  int64_t (*flushClockUs)() = nullptr;
  // The pause between two such calls while races wait behind a store that works.
  static constexpr UINT kDrainMilliseconds = 15;

  // The program ends: everything waiting is tried once more; what still waits stays in the
  // journal for the next start, and unless `tell` is false (the end of the Windows session,
  // when nothing may be asked) the user is told how many races that is, and what could not be
  // kept anywhere. Closes the store.
  void FinishAtExit(bool tell = true);

  // The main window is about to close: races that wait are given kCloseBusyTimeoutMs to get
  // into a store that another program holds, while the window's title says so.
  void StoreWaitingRacesAtClose(HWND window);
  static constexpr int kCloseBusyTimeoutMs = 3000;

  // At start: the races that instances which are gone left in their journals wait again, in
  // order, and are stored; each journal is removed only once its races are stored.
  void TakeUpJournals();

  // Writes every race-log file that the store holds lines for as a fresh log would hold them,
  // had every stored line been appended in the order the races were stored. A file that holds
  // those bytes already is left alone; one that holds others is moved aside under a new name
  // ("... (replaced DATE TIME).csv"), never deleted, and the new one takes its place. Files of
  // which the store holds nothing are not touched. A file that cannot be written now (held by
  // another program, read-only) is left as it was and reported.
  RaceLogRebuild RebuildRaceLog();

  // The database; empty means races.sqlite in LapscopeDataFolder().
  std::wstring path;
  RaceStore store;
  struct Waiting {
    StoredRace race;
    bool hasLogEntry = false;
    RaceLogEntry logEntry;
    bool logHandedOver = false;  // the log line went to the race log without its race (a store
                                 // this run cannot use, a race the store refused, or the program's end)
    bool refused = false;  // the store's constraints refused it: tried again at the end, or in a
                           // fresh store
    bool journalled = false;  // in a journal file, with its log line
  };
  std::deque<Waiting> waiting;
  // The journal files of the waiting races: this instance's own and those taken over at start.
  RaceJournalFiles journal;
  bool journalsTakenUp = false;
  // How long a call waits for a store that another connection holds. On the GUI thread a store
  // held by another program is not waited for: the race waits instead, and the polling loop
  // goes on. At the close a few seconds are worth it.
  static constexpr int kBusyTimeoutMs = 50;
  int busyTimeoutMs = kBusyTimeoutMs;

  // The note that tells of a store that cannot be written, or of a damaged one moved aside.
  BalloonNote note;
  bool failing = false;  // told once per failing streak
  int notesShown = 0;
  UINT_PTR retryTimer = 0;
  UINT retryTimerPeriod = 0;
  UINT retryMilliseconds = 10000;  // the period while the store fails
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
  // The races whose log line is in its file but not yet noted so in the store (which was busy):
  // noted at the next try.
  std::vector<int64_t> marksWaiting;
  // A race the store refused was told in this run.
  bool refusalTold = false;
  // The map and player whose bests were asked for last, loaded again from a fresh store when
  // the store is moved aside (reloadBests) in place of those of the store that went.
  struct BestsAsked {
    bool asked = false;
    std::string mapIdentifier, playerName;
  } bestsAsked;
  bool reloadBests = false;
};
extern RaceKeeperFile RaceKeeping;

// The store's id of the race whose row has this identity (TableModel::RowId), or 0 while that
// race is not stored (still under way, or waiting for the store) or when no row has it.
int64_t StoredRaceIdOfRow(uint32_t rowId);

// Back to the state at process start: no store open, nothing waiting, nothing told.
void ResetRaceKeeping();

// What a rebuild did, as the user is told it.
std::wstring RaceLogRebuildReport(const RaceLogRebuild& rebuild);

// How the user is told at the end that races could not be kept: a message box, or a test's
// stand-in.
extern void (*TellAtExit)(const wchar_t* text);
