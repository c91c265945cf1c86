#include "telemetry/win32/telemetry_link.h"

#include <atomic>
#include <cstring>

// The whole block must lie in committed, readable memory before anything is copied from it.
static bool ViewSpansBlock(const void* view) {
  MEMORY_BASIC_INFORMATION region;
  if (VirtualQuery(view, &region, sizeof region) != sizeof region) return false;
  const DWORD unreadable = PAGE_NOACCESS | PAGE_GUARD;
  return region.State == MEM_COMMIT && !(region.Protect & unreadable) &&
         region.RegionSize - (static_cast<const uint8_t*>(view) - static_cast<const uint8_t*>(region.BaseAddress)) >=
             kTelemetryBlockSize;
}

void AttachTelemetry(TelemetryLink& link) {
  if (!link.mapping) link.mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, kTelemetryMappingName);
  if (!link.mapping || link.view) return;
  // Fails on an object smaller than 4096 bytes; retried every cycle like the open.
  void* view = MapViewOfFile(link.mapping, FILE_MAP_READ, 0, 0, kTelemetryMappingSize);
  if (view && !ViewSpansBlock(view)) {
    UnmapViewOfFile(view);
    view = nullptr;
  }
  link.view = static_cast<const uint8_t*>(view);
}

void ReleaseTelemetry(TelemetryLink& link) {
  if (link.view) UnmapViewOfFile(link.view);
  if (link.mapping) CloseHandle(link.mapping);
  link = TelemetryLink{};
}

// The game writes at any time from its own process: every read of the counter must really
// happen, in order with the copy around it.
static uint32_t ReadSharedCounter(const uint8_t* view) {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  const volatile uint8_t* p = view + kOffUpdateCounter;
  const uint32_t value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  std::atomic_thread_fence(std::memory_order_seq_cst);
  return value;
}

bool TakeConsistentCopy(const uint8_t* view, TelemetryBlock& out) {
  for (int tries = 0; tries < kConsistentCopyTries; ++tries) {
    const uint32_t before = ReadSharedCounter(view);
    std::memcpy(out.bytes, view, kTelemetryBlockSize);
    if (ReadSharedCounter(view) == before) return true;
  }
  return false;
}
