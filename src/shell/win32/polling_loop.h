// The program's only loop: window messages, then one consistent copy of the telemetry block
// or one attempt to attach to the game's shared memory, then a sleep of SuspendPeriod.
#pragma once
#include <windows.h>

#include "telemetry/win32/telemetry_link.h"

// Set until the loop first shows "Waiting for the game...".
extern bool WaitingTextPending;

// The waiting text in status part 0, once per run, while unattached and the status bar exists.
void ShowWaitingText(const TelemetryLink& link);
// Accelerators for the race table or the status bar are meant for the main window.
HWND AcceleratorTarget(const MSG& message);

// Runs until the quit message and returns its code.
int PollingLoop();
