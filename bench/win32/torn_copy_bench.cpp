// Torn copies: a writer thread rewrites the telemetry block through the real named mapping
// without end, while the real Lapscope window and polling loop run on the main thread. Every
// publication is self-consistent by construction (each byte of the block is derived from its
// counter), and every update passes through a torn state: the first half of the next block
// written, the counter still the old one. The polling loop's calls of ProcessSnapshot and
// TakeConsistentCopy are wrapped at link time (--wrap), so that every block the loop hands
// over is checked against the block its counter stands for, before the real ProcessSnapshot
// gets it. A third thread sends a message to the list view every 10 ms and keeps the worst
// round trip, beside that of an idle window on a thread of its own.
//
// Usage: torn_copy_bench [UPDATES [HOLD_US [TORN_US [PERIOD_MS]]]]
//   UPDATES    processed updates to reach (default 100000)
//   HOLD_US    how long the writer keeps each publication (default 2000)
//   TORN_US    how long it then keeps the torn state (default 2000); with both 0 it rewrites
//              nonstop, lingering a few microseconds in each torn state
//   PERIOD_MS  SuspendPeriod stored for the window before it starts (default 1)
// The writer starts 10 s after the window, so that the answers of a window that only waits
// can be set beside those under the writer.
// Exit code 0 when no inconsistent block passed the update check and every message was
// answered within 100 ms; 1 otherwise.
#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <thread>

#include "common/settings_key.h"
#include "common/win32/fake_game.h"
#include "shell/win32/app.h"
#include "shell/win32/main_window.h"
#include "shell/win32/polling_loop.h"
#include "telemetry/telemetry_block.h"
#include "telemetry/win32/telemetry_link.h"

namespace {

constexpr size_t kHalf = kTelemetryBlockSize / 2;
constexpr double kAnswerTargetMs = 100;

// A small mixing function: every byte the block carries outside its named fields.
uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// The block published with counter c. The named fields follow a game that races, at an
// eighth of the update rate (s = c / 8): a race of 30 steps every 40, a checkpoint every 5
// steps of it, a new map, model and player every 500 steps (the table is emptied there, so it
// never grows without end). Everything else is filler derived from c itself, so that half of
// one block and half of another never read as either.
void BlockFor(uint32_t c, TelemetryBlock& b) {
  for (size_t i = 0; i < kTelemetryBlockSize; i += 4) {
    const uint32_t v = Mix(c * 2654435761U + uint32_t(i));
    std::memcpy(b.bytes + i, &v, 4);
  }
  WriteU32(b, kOffInterfaceVersion, 3);
  WriteU32(b, kOffUpdateCounter, c);
  WriteI32(b, kOffGameState, kGameRunning);
  const uint32_t s = c / 8, map = s / 500;
  char text[64];
  std::snprintf(text, sizeof text, "Model %u", map % 7);
  WriteText(b, kPlayerModelSlot, text);
  std::snprintf(text, sizeof text, "TornMap%08u", map);
  WriteText(b, kMapIdentifierSlot, text);
  std::snprintf(text, sizeof text, "Torn Copy Circuit %u", map);
  WriteText(b, kMapNameSlot, text);
  const uint32_t phase = s % 40;
  WriteI32(b, kOffRaceState, phase < 30 ? kRaceRunning : kRaceBeforeStart);
  WriteI32(b, kOffRaceTime, int32_t(phase * 100));
  WriteI32(b, kOffRespawns, int32_t(s % 3));
  const uint32_t count = phase < 30 ? phase / 5 : 0;
  WriteU32(b, kOffCheckpointCount, count);
  for (uint32_t k = 0; k < kCheckpointTimesCount; ++k)
    WriteI32(b, kOffCheckpointTimes + 4 * k, k < count ? int32_t((k + 1) * 500) : 0);
  WriteU32(b, kOffCheckpointsPerLap, 3);
  WriteU32(b, kOffLapsPerRace, 2);
  WriteI32(b, kOffTimestamp, int32_t(s));
  WriteF32(b, kOffSteering, float(int(s % 201) - 100) / 100.0f);
  WriteF32(b, kOffThrottle, float(s % 101) / 100.0f);
  WriteI32(b, kOffBraking, int32_t(s % 2));
  WriteF32(b, kOffEngineRpm, 1500.0f + float(s % 8500));
  WriteI32(b, kOffGear, int32_t(1 + s % 6));
  for (int w = 0; w < 4; ++w) WriteI32(b, kOffWheelContact + 4 * w, 1);
  for (int w = 0; w < 4; ++w) WriteI32(b, kOffWheelSlip + 4 * w, int32_t((s >> w) & 1));
  WriteF32(b, kOffRumbleIntensity, float(s % 4) / 3.0f);
  WriteI32(b, kOffSpeed, int32_t(s % 320));
  WriteText(b, kPlayerTrigramSlot, "TRN");
  WriteText(b, kPlayerSuffixSlot, "");
  std::snprintf(text, sizeof text, "Writer %u", map % 11);
  WriteText(b, kPlayerNameSlot, text);
}

struct Figures {
  std::atomic<uint64_t> copies{0};              // cycles with a view: TakeConsistentCopy called
  std::atomic<uint64_t> givenUp{0};             // cycles in which every try was torn
  std::atomic<uint64_t> handed{0};              // blocks handed to ProcessSnapshot
  std::atomic<uint64_t> processed{0};           // of those, with a new counter
  std::atomic<uint64_t> inconsistentProcessed{0};
  std::atomic<uint64_t> midWriteProcessed{0};   // of those, the writer's unfinished next block
  std::atomic<uint64_t> inconsistentIgnored{0}; // torn, but the counter was already processed
  std::atomic<uint64_t> published{0};
};
Figures Seen;
uint64_t TargetUpdates = 100000;
uint32_t LastProcessedCounter = 0;  // GUI thread only
TelemetryBlock Expected;            // GUI thread only
TelemetryBlock Successor;           // GUI thread only
ULONGLONG StartTick = 0;
std::atomic<bool> Closing{false};  // set once the target is reached and the window is told to close

}  // namespace

namespace {

// Whether a block is the writer caught while it writes the block after `counter`: the counter
// still the old one, every other word either the old block's or the next one's. The counter,
// read the same before and after the copy, cannot tell that from a publication; a block that is
// torn any other way (words of an older or later block) is one the check should have refused.
bool WriteInProgress(uint32_t counter, const TelemetryBlock& seen) {
  BlockFor(counter + 1, Successor);
  for (size_t i = 0; i < kTelemetryBlockSize; i += 4)
    if (std::memcmp(seen.bytes + i, Expected.bytes + i, 4) != 0 && std::memcmp(seen.bytes + i, Successor.bytes + i, 4) != 0)
      return false;
  return true;
}

}  // namespace

// The loop's calls, seen on their way to the real functions.
extern "C" bool __real__Z18TakeConsistentCopyPKhR14TelemetryBlock(const uint8_t* view, TelemetryBlock& out);
extern "C" bool __wrap__Z18TakeConsistentCopyPKhR14TelemetryBlock(const uint8_t* view, TelemetryBlock& out) {
  const bool taken = __real__Z18TakeConsistentCopyPKhR14TelemetryBlock(view, out);
  ++Seen.copies;
  if (!taken) ++Seen.givenUp;
  return taken;
}

extern "C" void __real__Z15ProcessSnapshotR12SnapshotPair(SnapshotPair& pair);
extern "C" void __wrap__Z15ProcessSnapshotR12SnapshotPair(SnapshotPair& pair) {
  ++Seen.handed;
  const uint32_t counter = ReadU32(pair.current, kOffUpdateCounter);
  BlockFor(counter, Expected);
  const bool consistent = std::memcmp(Expected.bytes, pair.current.bytes, kTelemetryBlockSize) == 0;
  // The same test ProcessSnapshot makes first: only a changed counter is acted on.
  const bool fresh = IntChanged(pair, kOffUpdateCounter);
  if (fresh) {
    ++Seen.processed;
    LastProcessedCounter = counter;
    if (!consistent) {
      ++Seen.inconsistentProcessed;
      if (WriteInProgress(counter, pair.current)) ++Seen.midWriteProcessed;
    }
  } else if (!consistent) {
    ++Seen.inconsistentIgnored;
  }
  __real__Z15ProcessSnapshotR12SnapshotPair(pair);
  if (fresh && Seen.processed.load() % 10000 == 0) {
    std::printf("  %llu processed after %.0f s, %llu cycles, %llu torn ignored, %llu torn processed\n",
                (unsigned long long)Seen.processed.load(), double(GetTickCount64() - StartTick) / 1000.0,
                (unsigned long long)Seen.copies.load(), (unsigned long long)Seen.inconsistentIgnored.load(),
                (unsigned long long)Seen.inconsistentProcessed.load());
    std::fflush(stdout);
  }
  if (Seen.processed.load() == TargetUpdates && fresh && !Closing.exchange(true))
    PostMessageW(GetAncestor(RaceTable, GA_ROOT), WM_CLOSE, 0, 0);
}

namespace {

// Waits `us` microseconds: by sleeping from a millisecond on, else by spinning.
void Linger(uint32_t us, LONGLONG ticksPerSecond) {
  if (us >= 1000) {
    Sleep(us / 1000);
    return;
  }
  LARGE_INTEGER now, end;
  QueryPerformanceCounter(&end);
  end.QuadPart += ticksPerSecond * us / 1000000;
  do QueryPerformanceCounter(&now);
  while (now.QuadPart < end.QuadPart);
}

struct WriterPace {
  uint32_t holdUs;      // a publication stays this long
  uint32_t tornUs;      // then the torn state stays this long
  DWORD baselineMs;     // the game starts this long after the window
};

// The game: it creates the mapping after a while, then publishes without end. Each update
// writes the first half of the next block, lingers in that torn state (the counter still the
// old one), writes the rest and then the counter.
void Write(const WriterPace pace, std::atomic<bool>& started, std::atomic<bool>& stop) {
  Sleep(pace.baselineMs);
  // Left open: the loop may still copy until its window is gone; the mapping goes with the process.
  FakeGame* game = new FakeGame;
  game->Create(DWORD(kTelemetryMappingSize));
  uint8_t* view = game->view;
  if (!view) {
    std::fprintf(stderr, "torn_copy_bench: cannot create the shared memory\n");
    stop = true;
    return;
  }
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  TelemetryBlock next;
  uint32_t counter = 1, spin = 1;
  BlockFor(counter, next);
  std::memcpy(view, next.bytes, kTelemetryBlockSize);
  started = true;
  while (!stop) {
    Linger(pace.holdUs, frequency.QuadPart);
    BlockFor(++counter, next);
    std::memcpy(view, next.bytes, kOffUpdateCounter);
    std::memcpy(view + kOffUpdateCounter + 4, next.bytes + kOffUpdateCounter + 4, kHalf - kOffUpdateCounter - 4);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (pace.tornUs) {
      Linger(pace.tornUs, frequency.QuadPart);
    } else {
      spin = Mix(spin) | 1;  // nonstop: a varying few microseconds
      for (volatile uint32_t i = 0; i < (spin & 1023); ++i) {
      }
    }
    std::memcpy(view + kHalf, next.bytes + kHalf, kTelemetryBlockSize - kHalf);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::memcpy(view + kOffUpdateCounter, next.bytes + kOffUpdateCounter, 4);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    ++Seen.published;
  }
}

struct Answers {
  uint64_t sent = 0, unanswered = 0, late = 0;
  double worstMs = 0;
  double worstAtSeconds = 0;     // when the worst answer came, from the start
  uint64_t worstAtProcessed = 0;  // and how many updates had been processed by then
};

// A control: a plain window on a thread of its own that does nothing but answer. Its round
// trips show what the machine's load alone costs at the same moments.
std::atomic<HWND> ControlWindow{nullptr};
void RunControlWindow() {
  HWND window = CreateWindowExW(0, L"STATIC", L"control", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ControlWindow = window;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  DestroyWindow(window);
}

// One round trip; false when the answer does not count because the loop is closing the window.
bool Ask(HWND window, UINT message, Answers& answers, LONGLONG ticksPerSecond) {
  LARGE_INTEGER before, after;
  DWORD_PTR result = 0;
  QueryPerformanceCounter(&before);
  const LRESULT answered = SendMessageTimeoutW(window, message, 0, 0, SMTO_NORMAL, 5000, &result);
  QueryPerformanceCounter(&after);
  if (Closing) return false;
  const double ms = 1000.0 * double(after.QuadPart - before.QuadPart) / double(ticksPerSecond);
  ++answers.sent;
  if (!answered) ++answers.unanswered;
  if (ms > kAnswerTargetMs) ++answers.late;
  if (ms > answers.worstMs) {
    answers.worstMs = ms;
    answers.worstAtSeconds = double(GetTickCount64() - StartTick) / 1000.0;
    answers.worstAtProcessed = Seen.processed.load();
  }
  return true;
}

// Sends LVM_GETITEMCOUNT to the list view every 10 ms, as any other program may: the GUI
// thread must answer it; and WM_NULL to the control window. Kept apart for the time before
// the game starts and after: answers[phase][0] the list view, [phase][1] the control.
void Probe(HWND table, const std::atomic<bool>& started, std::atomic<bool>& stop, Answers (&answers)[2][2]) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  while (!stop) {
    const int phase = started ? 1 : 0;
    if (!Ask(table, LVM_GETITEMCOUNT, answers[phase][0], frequency.QuadPart)) break;
    Ask(ControlWindow, WM_NULL, answers[phase][1], frequency.QuadPart);
    Sleep(10);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  TargetUpdates = argc > 1 ? std::wcstoull(argv[1], nullptr, 10) : 100000;
  WriterPace pace{2000, 2000, 10000};
  if (argc > 2) pace.holdUs = uint32_t(std::wcstoul(argv[2], nullptr, 10));
  if (argc > 3) pace.tornUs = uint32_t(std::wcstoul(argv[3], nullptr, 10));
  const DWORD period = argc > 4 ? DWORD(std::wcstoul(argv[4], nullptr, 10)) : 1;
  if (TargetUpdates == 0 || period < 1 || period > 100) {
    std::fprintf(stderr, "usage: torn_copy_bench [UPDATES [HOLD_US [TORN_US [PERIOD_MS]]]]\n");
    return 2;
  }

  // The program's own start-up, with the period stored where it reads it.
  WriteSetting(L"SuspendPeriod", period);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  ReadScreenDpi();
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
  if (!InitCommonControlsEx(&controls)) return 1;
  LoadWindowStrings(instance);
  if (!RegisterMainWindowClass(instance) || !CreateMainWindow(instance, SW_SHOWNOACTIVATE)) {
    std::fprintf(stderr, "torn_copy_bench: no main window\n");
    return 1;
  }

  std::atomic<bool> started{false}, stop{false};
  Answers answers[2][2];
  StartTick = GetTickCount64();
  timeBeginPeriod(1);
  std::thread control(RunControlWindow);
  while (!ControlWindow) Sleep(1);
  std::thread writer(Write, pace, std::ref(started), std::ref(stop));
  std::thread probe(Probe, RaceTable, std::cref(started), std::ref(stop), std::ref(answers));
  PollingLoop();
  const double seconds = double(GetTickCount64() - StartTick) / 1000.0;
  stop = true;
  probe.join();
  writer.join();
  PostMessageW(ControlWindow, WM_QUIT, 0, 0);
  control.join();
  timeEndPeriod(1);

  std::printf("torn copies: SuspendPeriod %lu ms; the writer keeps each publication %u us, then its torn "
              "successor %u us; %.1f s\n", period, pace.holdUs, pace.tornUs, seconds);
  std::printf("  publications written (each torn first):     %llu\n", (unsigned long long)Seen.published.load());
  std::printf("  cycles with a copy attempt:                  %llu\n", (unsigned long long)Seen.copies.load());
  std::printf("  cycles given up (every try torn):            %llu\n", (unsigned long long)Seen.givenUp.load());
  std::printf("  blocks handed to ProcessSnapshot:            %llu\n", (unsigned long long)Seen.handed.load());
  std::printf("  processed updates (new counter):             %llu\n", (unsigned long long)Seen.processed.load());
  std::printf("  torn, counter already processed (ignored):   %llu\n",
              (unsigned long long)Seen.inconsistentIgnored.load());
  std::printf("  torn and processed:                          %llu\n",
              (unsigned long long)Seen.inconsistentProcessed.load());
  std::printf("    of them the writer's next block, unfinished: %llu\n",
              (unsigned long long)Seen.midWriteProcessed.load());
  std::printf("    of them torn any other way (refusable):      %llu\n",
              (unsigned long long)(Seen.inconsistentProcessed.load() - Seen.midWriteProcessed.load()));
  const char* phases[] = {"before the game (waiting)", "while the game writes"};
  const char* windows[] = {"Lapscope's list view", "idle control window"};
  for (int phase = 0; phase < 2; ++phase)
    for (int w = 0; w < 2; ++w) {
      const Answers& a = answers[phase][w];
      std::printf("  %-20s %-26s %llu messages, %llu unanswered, %llu over %.0f ms, worst %.1f ms "
                  "(at %.1f s, %llu processed)\n", windows[w], phases[phase], (unsigned long long)a.sent,
                  (unsigned long long)a.unanswered, (unsigned long long)a.late, kAnswerTargetMs, a.worstMs,
                  a.worstAtSeconds, (unsigned long long)a.worstAtProcessed);
    }
  const bool ok = Seen.processed.load() >= TargetUpdates && Seen.inconsistentProcessed.load() == 0 &&
                  answers[1][0].unanswered == 0 && answers[1][0].worstMs < kAnswerTargetMs;
  return ok ? 0 : 1;
}
