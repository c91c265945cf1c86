// The program's only loop: window messages, then one consistent copy of the telemetry block
// or one attempt to attach to the game's shared memory, then a sleep of SuspendPeriod. While a
// modal loop holds it up, modal_polling.h records in its place.
#pragma once
#include <windows.h>

#include "telemetry/win32/telemetry_link.h"

// Set until the loop first shows "Waiting for the game...".
extern bool WaitingTextPending;

// The waiting text in status part 0, once per run, while unattached and the status bar exists.
void ShowWaitingText(const TelemetryLink& link);
// The window whose accelerators a key message asks for: the main window when the key went to
// it, the race table or the status bar; null for any other window, whose keys stay its own.
HWND AcceleratorTarget(const MSG& message);
// One message of the loop: an accelerator's command for the main window, or the message itself.
void DispatchLoopMessage(HACCEL accelerators, MSG& message);

// One cycle's telemetry step: with a view, one consistent copy handed to ProcessSnapshot;
// without, an attach attempt. True when a copy was processed.
bool PollTelemetry(TelemetryLink& link, SnapshotPair& pair);
// The copy in pair.current handed to ProcessSnapshot, the columns it adds drawn together.
void ProcessCopy(SnapshotPair& pair);
// Runs until the quit message and returns its code.
int PollingLoop();
