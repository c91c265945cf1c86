// The link to the game's shared memory: attaching to it and taking consistent copies of the
// telemetry block that the game rewrites from its own process.
#pragma once
#include <windows.h>

#include <cstdint>

#include "telemetry/telemetry_block.h"

// The link to the game only moves forward: Detached (no mapping object), Opened (object, no
// view), Attached (view mapped, kept until the quit message).
struct TelemetryLink {
  HANDLE mapping = nullptr;
  const uint8_t* view = nullptr;
};

// How often one cycle retries a copy that the game overwrote meanwhile before it gives up
// until the next cycle, so that a writer that never pauses cannot stall the window.
constexpr int kConsistentCopyTries = 64;

// One attach attempt: opens the mapping object if needed, then maps a read-only view of its
// first 4096 bytes. A view that does not span a whole readable block is given back.
void AttachTelemetry(TelemetryLink& link);
void ReleaseTelemetry(TelemetryLink& link);
// Copies the block while UpdateCounter reads the same before and after. False when every
// try was torn by a concurrent publication.
bool TakeConsistentCopy(const uint8_t* view, TelemetryBlock& out);
