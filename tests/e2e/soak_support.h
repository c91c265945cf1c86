// The long run: a scenario of many races, written by a generator that knows the table it
// implies, played through the real Lapscope.exe by the telemetry player. Races finish or are
// restarted part-way; the game visits its menus and changes maps; auto-removal is switched on
// and off through the Edit menu command while the player waits. At every pause the driver
// samples the program's private memory and its object counts.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace e2e {

using SoakRow = std::vector<std::wstring>;

// A point where the player waits (at `wait-for pause-K`) after `races` races: the driver may
// switch auto-removal there, then samples, then lets the player go on.
struct SoakPause {
  int races = 0;
  bool toggleAutoRemove = false;
  std::vector<SoakRow> rows;  // the table's rows at this point
};

struct SoakPlan {
  std::string scenario;  // the player's scenario, UTF-8
  std::vector<SoakPause> pauses;
  // With stops after each race: the table's rows after race K (from 1) at raceStops[K - 1],
  // where the player waits (at `wait-for race-K`) until the driver has seen them.
  std::vector<std::vector<SoakRow>> raceStops;
  // The table the scenario leaves behind.
  SoakRow titles;
  std::vector<SoakRow> rows;
  bool autoRemoveAtEnd = true;
  // What the scenario holds, for the report.
  int complete = 0, incomplete = 0, removed = 0, mapChanges = 0, menuVisits = 0, toggles = 0;
};

// `races` races (at least 6), a pause every `pauseEvery` races; `seed` chooses the rest.
// Auto-removal starts on. Every map has a fixed number of checkpoints (2 to 4, one lap);
// a race either passes all of them or is restarted after 0 to all but one; map changes and
// visits to the menus come between races, at least one of each, none in the last two pauses'
// stretch; the last race is complete. With `stopAfterEachRace` the player also waits after
// every race until the driver has seen the table the race leaves: the program then cannot
// miss a race's last publication, whatever the machine's load (the long run leaves this off,
// as it counts what a loaded program misses).
SoakPlan MakeSoakPlan(int races, int pauseEvery, unsigned seed, bool stopAfterEachRace = false);

struct SoakSample {
  int races = 0;
  int rows = 0;              // rows of the race table
  int plannedRows = 0;       // rows the scenario implies at this point
  bool sameTable = false;    // every cell as the scenario implies
  ULONGLONG judgedAt = 0;    // GetTickCount64 when the table was read
  SIZE_T privateBytes = 0;   // GetProcessMemoryInfo: PrivateUsage
  SIZE_T workingSet = 0;     // GetProcessMemoryInfo: WorkingSetSize
  // Under Wine, which gives no PrivateUsage for another process: Linux's figures of the
  // program's process (/proc/PID/status), in bytes; 0 elsewhere.
  SIZE_T residentAnonymous = 0;  // RssAnon: private memory in use
  SIZE_T data = 0;               // VmData: private writable address space
  DWORD userObjects = 0;     // GetGuiResources
  DWORD gdiObjects = 0;
  DWORD windows = 0;         // the process's windows, top-level and child
  DWORD handles = 0;         // GetProcessHandleCount
};

struct SoakResult {
  std::string failure;  // empty when the run went through
  std::vector<SoakSample> samples;
  int firstPauseDiffering = -1;  // the first pause at which the rows were not the plan's
  int firstRaceDiffering = -1;   // the first race after whose stop the rows were not the plan's
  SoakRow titles;
  std::vector<SoakRow> rows;
  bool autoRemoveStored = false;  // "AutoDelete" as the program saved it at exit
  long lapscopeExit = -1;
  double seconds = 0;
};

// Plays the plan through a fresh Lapscope.exe (the settings key removed first) with the
// player at `speed` times the clock, each publication kept `gapMs`. At a pause and at a
// race's stop the table is judged once it is the planned one, or after a generous wait
// (`firstPauseDiffering`, `firstRaceDiffering`). The table is read when the player is done; the program is then closed and its stored settings read back.
// `program` is the executable's name in the programs' folder.
SoakResult RunSoak(const SoakPlan& plan, int speed = 100, int gapMs = 150, const wchar_t* program = L"Lapscope.exe");

// The samples as a table, one line per sample.
std::string SoakSampleTable(const std::vector<SoakSample>& samples);

}  // namespace e2e
