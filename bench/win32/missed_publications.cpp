// Linked into Lapscope-watched.exe, the real program with one witness: every update that
// ProcessSnapshot acts on is checked against the one before it. The telemetry player raises
// the counter by one per publication, so a larger step means that publications came and went
// between two copies (the loop was held up longer than the player kept them). Each such step
// is appended to missed-publications.txt beside the program as "TICK MISSED", TICK being
// GetTickCount64, so that the long run can tell a table the scenario does not imply from one
// the program could not have seen.
#include <windows.h>

#include <cstdio>

#include "telemetry/telemetry_block.h"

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
          std::fprintf(log, "%llu %u\n", (unsigned long long)GetTickCount64(), counter - lastCounter - 1);
          std::fclose(log);
        }
      }
    }
    lastCounter = counter;
  }
  __real__Z15ProcessSnapshotR12SnapshotPair(pair);
}
