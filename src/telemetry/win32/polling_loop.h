// The program's only loop: window messages, then one consistent copy of the telemetry block
// or one attempt to attach to the game's shared memory, then a sleep of SuspendPeriod.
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

// Set until the loop first shows "Waiting for the game...".
extern bool WaitingTextPending;

// One attach attempt: opens the mapping object if needed, then maps a read-only view of its
// first 4096 bytes. A view that does not span a whole readable block is given back.
void AttachTelemetry(TelemetryLink& link);
void ReleaseTelemetry(TelemetryLink& link);
// Copies the block while UpdateCounter reads the same before and after. False when every
// try was torn by a concurrent publication.
bool TakeConsistentCopy(const uint8_t* view, TelemetryBlock& out);
// The waiting text in status part 0, once per run, while unattached and the status bar exists.
void ShowWaitingText(const TelemetryLink& link);
// Accelerators for the race table or the status bar are meant for the main window.
HWND AcceleratorTarget(const MSG& message);

// One cycle's telemetry step: with a view, one consistent copy handed to ProcessSnapshot;
// without, an attach attempt. True when a copy was processed.
bool PollTelemetry(TelemetryLink& link, SnapshotPair& pair);
// Runs until the quit message and returns its code.
int PollingLoop();
