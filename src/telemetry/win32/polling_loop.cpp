/*
 * Drives the whole program from one thread, cycle by cycle: it empties the message queue, does one
 * telemetry step and sleeps. The telemetry step either tries to attach or copies the block into
 * `pair.current` and hands the pair to ProcessSnapshot. One TelemetryLink and one SnapshotPair,
 * both local to PollingLoop, carry the state between cycles. The quit message is the loop's only
 * exit, and it undoes the timer request and the link.
 */
#include "telemetry/win32/polling_loop.h"

#include <commctrl.h>
#include <mmsystem.h>

#include <atomic>
#include <cstring>

#include "monitor/monitor.h"
#include "resource.h"
#include "shell/settings.h"
#include "shell/win32/app.h"
#include "shell/win32/main_window.h"

bool WaitingTextPending = true;

// The whole block must lie in committed, readable memory before anything is copied from it.
static bool ViewSpansBlock(const void* view) {
  MEMORY_BASIC_INFORMATION region;
  if (VirtualQuery(view, &region, sizeof region) != sizeof region) return false;
  const DWORD unreadable = PAGE_NOACCESS | PAGE_GUARD;
  // RegionSize counts from BaseAddress, so the view's offset into the region is subtracted to
  // leave the bytes from the view to the region's end.
  return region.State == MEM_COMMIT && !(region.Protect & unreadable) &&
         region.RegionSize - (static_cast<const uint8_t*>(view) - static_cast<const uint8_t*>(region.BaseAddress)) >=
             kTelemetryBlockSize;
}

void AttachTelemetry(TelemetryLink& link) {
  // A handle opened earlier is kept, so after a failed mapping the next attempt repeats only the
  // mapping.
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
  // Works from every state of the link, and the reset to null makes a second call harmless.
  if (link.view) UnmapViewOfFile(link.view);
  if (link.mapping) CloseHandle(link.mapping);
  link = TelemetryLink{};
}

// The game writes at any time from its own process: every read of the counter must really
// happen, in order with the copy around it.
static uint32_t ReadSharedCounter(const uint8_t* view) {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  const volatile uint8_t* p = view + kOffUpdateCounter;
  // The lowest byte comes first: bytes 1, 2, 0, 0 give 513. Reading through volatile keeps the
  // compiler from reusing the value of the earlier read.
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
  // `out` now holds the last torn copy, so a caller must not use it after false.
  return false;
}

void ShowWaitingText(const TelemetryLink& link) {
  if (!WaitingTextPending || link.view || !StatusBar) return;
  // Cleared before the string is loaded, so a failed load is not tried again.
  WaitingTextPending = false;
  wchar_t text[256];
  if (LoadStringW(AppInstance, IDS_WAITING, text, 256) > 0 && StatusBar) {
    SendMessageW(StatusBar, SB_SETTIPTEXTW, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(StatusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text));
  }
}

HWND AcceleratorTarget(const MSG& message) {
  // Thread messages have no window; the first test keeps them from matching a RaceTable or
  // StatusBar that is still null.
  if (message.hwnd && (message.hwnd == RaceTable || message.hwnd == StatusBar)) return GetParent(message.hwnd);
  return message.hwnd;
}

bool PollTelemetry(TelemetryLink& link, SnapshotPair& pair) {
  if (!link.view) {
    // Attaching goes first so that a successful attempt suppresses the waiting text. The first
    // copy is still left to the next cycle.
    AttachTelemetry(link);
    ShowWaitingText(link);
    return false;
  }
  // A view mapped in an earlier cycle. A copy torn on every try waits for the next cycle.
  if (!TakeConsistentCopy(link.view, pair.current)) return false;
  ProcessSnapshot(pair);
  return true;
}

int PollingLoop() {
  SnapshotPair pair;
  InitSnapshotPair(pair);

  TIMECAPS caps;
  if (timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR)
    Settings.SuspendPeriod = ClampSuspendPeriod(Settings.SuspendPeriod, caps.wPeriodMin, caps.wPeriodMax);
  // timeEndPeriod must be given the same value as this call, and is called only if this one
  // succeeded.
  const bool timerRaised = timeBeginPeriod(Settings.SuspendPeriod) == TIMERR_NOERROR;

  HACCEL accelerators = LoadAcceleratorsW(AppInstance, MAKEINTRESOURCEW(IDR_MAIN));
  TelemetryLink link;
  MSG message;
  for (;;) {
    // PeekMessageW returns at once on an empty queue, which lets telemetry go on without input. It
    // also returns true for WM_QUIT, hence the explicit test.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        if (timerRaised) timeEndPeriod(Settings.SuspendPeriod);
        ReleaseTelemetry(link);
        return static_cast<int>(static_cast<uint32_t>(message.wParam));
      }
      // A keystroke taken as an accelerator has already been handled and must not be dispatched as
      // well.
      if (!TranslateAcceleratorW(AcceleratorTarget(message), accelerators, &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    PollTelemetry(link, pair);
    Sleep(Settings.SuspendPeriod);
  }
}
