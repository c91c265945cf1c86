// The game's side of the telemetry: a named mapping that a test or a benchmark fills and
// publishes into. A Lapscope running beside it would take it for the game and record its races,
// so it is made only in a throw-away prefix.
#pragma once
#include <windows.h>

#include <cstring>

#include "common/win32/in_throwaway_prefix.h"
#include "telemetry/telemetry_block.h"

struct FakeGame {
  HANDLE mapping = nullptr;
  uint8_t* view = nullptr;

  bool Create(DWORD size, DWORD protect = PAGE_READWRITE) {
    RequireThrowAwayPrefix();
    mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, protect, 0, size, kTelemetryMappingName);
    if (!mapping) return false;
    view = static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    return true;
  }
  void Publish(const TelemetryBlock& block) {
    // The body first, then the counter, as the game does.
    std::memcpy(view, block.bytes, kOffUpdateCounter);
    std::memcpy(view + kOffUpdateCounter + 4, block.bytes + kOffUpdateCounter + 4,
                kTelemetryBlockSize - kOffUpdateCounter - 4);
    MemoryBarrier();
    std::memcpy(view + kOffUpdateCounter, block.bytes + kOffUpdateCounter, 4);
  }
  ~FakeGame() {
    if (view) UnmapViewOfFile(view);
    if (mapping) CloseHandle(mapping);
  }
};
