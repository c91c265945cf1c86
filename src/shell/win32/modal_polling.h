// Recording while a modal loop runs: a menu pulled down, a dialog or message box, the Save As
// dialog, a window being moved or sized. The polling loop waits for such a loop to return, and
// the window thread may be busy meanwhile with the loop's own work for a second or more (the
// file dialog filling its view under Wine), longer than the game keeps an update. So while
// the loop runs, a reader thread takes the consistent copies at the polling period and queues
// each new one, and a thread timer (every modal loop of the window thread dispatches it) hands
// the queued copies, in order, to ProcessSnapshot on the window thread and draws the frames.
// Both start as a modal loop begins and stop at the polling loop's next cycle, which pays no
// more than the test of Running() for them when nothing modal ran.
#pragma once
#include <windows.h>

#include <vector>

#include "telemetry/win32/telemetry_link.h"

// The polling loop's link to the game and its pair of copies.
struct LoopTelemetry {
  TelemetryLink link;
  SnapshotPair pair;
};

class ModalPolling {
 public:
  ModalPolling() { InitializeCriticalSection(&lock_); }
  ModalPolling(const ModalPolling&) = delete;
  ModalPolling& operator=(const ModalPolling&) = delete;
  ~ModalPolling() {
    Stop();
    DeleteCriticalSection(&lock_);
  }

  // The running loop's telemetry; null when none runs, and then nothing is started.
  void SetLoop(LoopTelemetry* loop) { loop_ = loop; }
  // A modal loop begins: the timer runs, and the reader once the game is attached. Kept when
  // running.
  void Start();
  // The reader ends, what it queued is processed, the timer is killed.
  void Stop();
  bool Running() const { return timer_ != 0; }
  // The timer's tick: an attach attempt while unattached, the queued copies, the frames.
  void Tick();

 private:
  static DWORD WINAPI ReadCopies(void* self);
  void StartReader();
  void StopReader();
  void ProcessQueued();

  LoopTelemetry* loop_ = nullptr;
  UINT_PTR timer_ = 0;
  HANDLE reader_ = nullptr;
  HANDLE stopReading_ = nullptr;
  const uint8_t* view_ = nullptr;  // the reader's, set before it starts
  DWORD period_ = 0;               // likewise
  CRITICAL_SECTION lock_;
  std::vector<TelemetryBlock> queued_;  // guarded by lock_
  std::vector<TelemetryBlock> taken_;   // the window thread's, out of the lock
  bool processing_ = false;             // taken_ is being handed to ProcessSnapshot
};
extern ModalPolling ModalPolls;

// Called as a modal loop of any of the program's windows begins (WM_ENTERMENULOOP,
// WM_ENTERSIZEMOVE, WM_ENTERIDLE) or before a call that runs one.
void KeepPollingInModalLoop();
