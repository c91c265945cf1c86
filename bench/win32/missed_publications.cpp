// Linked into Lapscope-watched.exe, the real program with a witness: every update that
// ProcessSnapshot acts on is checked against the one before it. The telemetry player raises
// the counter by one per publication, so a larger step means that publications came and went
// between two copies. Each such step is appended to missed-publications.txt beside the program
// as "TICK MISSED LONGEST BEFORE NOW": TICK from GetTickCount64, LONGEST the longest time in
// milliseconds between two of the loop's copies since the update before (how long the loop was
// held up), and BEFORE and NOW the race state the program last acted on and the one it sees now
// (2 then 1: a race is running whose start, the return to BeforeStart, the program never saw),
// so that the long run and the crash run can tell a table or a store the scenario does not imply
// from one the program could not have seen.
#include <windows.h>

#include <cstdio>

#include "monitor/monitor.h"
#include "telemetry/telemetry_block.h"

namespace {
ULONGLONG LastCopy = 0;
ULONGLONG LongestBetweenCopies = 0;  // since the last update acted on

// Appends a line to the file `name` beside the program.
void AppendNote(const wchar_t* name, const char* line) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  wchar_t* slash = length && length < MAX_PATH ? wcsrchr(path, L'\\') : nullptr;
  if (!slash || wcscpy_s(slash + 1, MAX_PATH - (slash + 1 - path), name) != 0) return;
  if (FILE* log = _wfopen(path, L"a")) {
    std::fputs(line, log);
    std::fclose(log);
  }
}
}  // namespace

// Every race the program hands over to its keeper (the race store and the race log), as
// "TICK COMPLETE RACE_TIME CHECKPOINTS LAST_CHECKPOINT_TIME KEEP_US" in race-ends.txt beside
// the program: the crash run asks the store for each race that ended, from the program's point
// of view, more than a second before the kill. KEEP_US is how long the hand-over took.
extern "C" void __real__Z13KeepEndedRaceRK14TelemetryBlockbPK12RaceLogEntry(const TelemetryBlock& current,
                                                                             bool complete, const RaceLogEntry* entry);
extern "C" void __wrap__Z13KeepEndedRaceRK14TelemetryBlockbPK12RaceLogEntry(const TelemetryBlock& current,
                                                                             bool complete, const RaceLogEntry* entry) {
  const bool handedOver = Outputs.Races && (Monitor.RaceUnderWay || complete);
  const ULONGLONG endedAt = GetTickCount64();
  LARGE_INTEGER frequency, from, to;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&from);
  __real__Z13KeepEndedRaceRK14TelemetryBlockbPK12RaceLogEntry(current, complete, entry);
  QueryPerformanceCounter(&to);
  if (!handedOver) return;
  const StoredRace& race = Monitor.Race;
  char line[128];
  std::snprintf(line, sizeof line, "%llu %d %d %d %d %lld\n", (unsigned long long)endedAt, race.complete ? 1 : 0,
                int(race.raceTime), int(race.checkpoints.size()),
                race.checkpoints.empty() ? 0 : int(race.checkpoints.back().time),
                (long long)((to.QuadPart - from.QuadPart) * 1000000 / frequency.QuadPart));
  AppendNote(L"race-ends.txt", line);
}

extern "C" bool __real__Z18TakeConsistentCopyPKhR14TelemetryBlock(const uint8_t* view, TelemetryBlock& out);
extern "C" bool __wrap__Z18TakeConsistentCopyPKhR14TelemetryBlock(const uint8_t* view, TelemetryBlock& out) {
  const ULONGLONG now = GetTickCount64();
  if (LastCopy && now - LastCopy > LongestBetweenCopies) LongestBetweenCopies = now - LastCopy;
  LastCopy = now;
  return __real__Z18TakeConsistentCopyPKhR14TelemetryBlock(view, out);
}

extern "C" void __real__Z15ProcessSnapshotR12SnapshotPair(SnapshotPair& pair);
extern "C" void __wrap__Z15ProcessSnapshotR12SnapshotPair(SnapshotPair& pair) {
  static uint32_t lastCounter = 0;
  const uint32_t counter = ReadU32(pair.current, kOffUpdateCounter);
  if (IntChanged(pair, kOffUpdateCounter)) {
    if (lastCounter != 0 && counter - lastCounter > 1) {
      char line[128];
      std::snprintf(line, sizeof line, "%llu %u %llu %d %d\n", (unsigned long long)GetTickCount64(),
                    counter - lastCounter - 1, (unsigned long long)LongestBetweenCopies,
                    int(ReadI32(pair.lastSeen, kOffRaceState)), int(ReadI32(pair.current, kOffRaceState)));
      AppendNote(L"missed-publications.txt", line);
    }
    lastCounter = counter;
    LongestBetweenCopies = 0;
  }
  __real__Z15ProcessSnapshotR12SnapshotPair(pair);
}
