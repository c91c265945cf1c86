#include "shell/win32/modal_polling.h"

#include <algorithm>

#include "monitor/win32/live_frames.h"
#include "shell/settings.h"
#include "shell/win32/polling_loop.h"

ModalPolling ModalPolls;

// Copies queued while the window thread is held up: a minute of updates at 200 a second
// (about 20 MB). Beyond it the reader skips updates until the window thread takes the queue,
// so that memory stays bounded.
constexpr size_t kMaxQueuedCopies = 12000;

void KeepPollingInModalLoop() { ModalPolls.Start(); }

static void CALLBACK ModalPollTick(HWND, UINT, UINT_PTR, DWORD) { ModalPolls.Tick(); }

void ModalPolling::Start() {
  if (timer_ || !loop_) return;
  // A thread timer: dispatched by every modal loop of the thread, whichever window owns it.
  timer_ = SetTimer(nullptr, 0, std::max<UINT>(Settings.SuspendPeriod, USER_TIMER_MINIMUM), ModalPollTick);
  if (timer_ && loop_->link.view) StartReader();
}

void ModalPolling::Stop() {
  if (!timer_) return;
  KillTimer(nullptr, timer_);
  timer_ = 0;
  StopReader();
  // Before anything newer: the loop's own copy comes next.
  ProcessQueued();
}

void ModalPolling::Tick() {
  if (!loop_) return;
  if (!reader_) {
    // An attach attempt; or, should the thread not start, a copy taken on this thread.
    PollTelemetry(loop_->link, loop_->pair);
    if (loop_->link.view) StartReader();
  }
  ProcessQueued();
  DrawDueFrames();
}

DWORD WINAPI ModalPolling::ReadCopies(void* param) {
  ModalPolling& self = *static_cast<ModalPolling*>(param);
  TelemetryBlock copy;
  uint32_t lastCounter = 0;
  bool anyCopy = false;
  do {
    if (!TakeConsistentCopy(self.view_, copy)) continue;
    const uint32_t counter = ReadU32(copy, kOffUpdateCounter);
    if (anyCopy && counter == lastCounter) continue;
    EnterCriticalSection(&self.lock_);
    const bool room = self.queued_.size() < kMaxQueuedCopies;
    if (room) self.queued_.push_back(copy);
    LeaveCriticalSection(&self.lock_);
    if (!room) continue;
    anyCopy = true;
    lastCounter = counter;
  } while (WaitForSingleObject(self.stopReading_, self.period_) == WAIT_TIMEOUT);
  return 0;
}

void ModalPolling::StartReader() {
  if (reader_) return;
  view_ = loop_->link.view;
  period_ = Settings.SuspendPeriod;
  stopReading_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (stopReading_) reader_ = CreateThread(nullptr, 0, ReadCopies, this, 0, nullptr);
  if (!reader_ && stopReading_) {
    CloseHandle(stopReading_);
    stopReading_ = nullptr;
  }
}

void ModalPolling::StopReader() {
  if (!reader_) return;
  SetEvent(stopReading_);
  WaitForSingleObject(reader_, INFINITE);
  CloseHandle(reader_);
  CloseHandle(stopReading_);
  reader_ = nullptr;
  stopReading_ = nullptr;
}

void ModalPolling::ProcessQueued() {
  // A modal loop begun while a copy is processed ticks in here again: those copies wait, in order,
  // for the next tick.
  if (!loop_ || processing_) return;
  processing_ = true;
  EnterCriticalSection(&lock_);
  taken_.swap(queued_);
  LeaveCriticalSection(&lock_);
  for (const TelemetryBlock& copy : taken_) {
    loop_->pair.current = copy;
    ProcessCopy(loop_->pair);
  }
  taken_.clear();
  processing_ = false;
}
