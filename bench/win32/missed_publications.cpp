// Linked into Lapscope-watched.exe, the real program with one witness: every update that
// ProcessSnapshot acts on is checked against the one before it. The telemetry player raises
// the counter by one per publication, so a larger step means that publications came and went
// between two copies. Each such step is appended to missed-publications.txt beside the program
// as "TICK MISSED LONGEST": TICK from GetTickCount64, and LONGEST the longest time in
// milliseconds between two of the loop's copies since the update before (how long the loop was
// held up), so that the long run can tell a table the scenario does not imply from one the
// program could not have seen.
#include <windows.h>

#include <cstdio>

#include "telemetry/telemetry_block.h"

namespace {
ULONGLONG LastCopy = 0;
ULONGLONG LongestBetweenCopies = 0;  // since the last update acted on
}  // namespace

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
      wchar_t path[MAX_PATH];
      const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
      wchar_t* slash = length && length < MAX_PATH ? wcsrchr(path, L'\\') : nullptr;
      if (slash && wcscpy_s(slash + 1, MAX_PATH - (slash + 1 - path), L"missed-publications.txt") == 0) {
        if (FILE* log = _wfopen(path, L"a")) {
          std::fprintf(log, "%llu %u %llu\n", (unsigned long long)GetTickCount64(), counter - lastCounter - 1,
                       (unsigned long long)LongestBetweenCopies);
          std::fclose(log);
        }
      }
    }
    lastCounter = counter;
    LongestBetweenCopies = 0;
  }
  __real__Z15ProcessSnapshotR12SnapshotPair(pair);
}
