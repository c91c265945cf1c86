// The program's only loop: window messages, then one consistent copy of the telemetry block
// or one attempt to attach to the game's shared memory, then a sleep of SuspendPeriod.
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
// Runs until the quit message and returns its code.
int PollingLoop();

// While a modal loop runs (a menu, a dialog or message box, the Save As dialog, a window being
// moved or sized), the polling loop waits for it to return, and the races go on meanwhile. A
// timer polls in its place then: started when such a loop begins, stopped by the polling
// loop's next cycle, which pays no more than the test of Running() for it when nothing modal
// ran. The timer is killed with its owner.
class ModalPollTimer {
 public:
  ModalPollTimer() = default;
  ModalPollTimer(const ModalPollTimer&) = delete;
  ModalPollTimer& operator=(const ModalPollTimer&) = delete;
  ~ModalPollTimer() { Stop(); }
  // Kept when it runs already.
  void Start();
  void Stop();
  bool Running() const { return timer_ != 0; }

 private:
  UINT_PTR timer_ = 0;
};
extern ModalPollTimer ModalPolling;

// Called as a modal loop of any of the program's windows begins (WM_ENTERMENULOOP,
// WM_ENTERSIZEMOVE, WM_ENTERIDLE) or before a call that runs one.
void KeepPollingInModalLoop();
// One tick of the timer: the running loop's polls and frame passes for one timer period.
void PollWhileModal();
