// The polling loop against real named mappings and a real (hidden) main window.
#include "shell/win32/polling_loop.h"

#include <gtest/gtest.h>
#include <mmsystem.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "common/win32/fake_game.h"
#include "resource.h"
#include "common/win32/win_fixture.h"

namespace {

TelemetryBlock RunningBlock(uint32_t counter) {
  TelemetryBlock b{};
  WriteU32(b, kOffInterfaceVersion, 3);
  WriteU32(b, kOffUpdateCounter, counter);
  WriteI32(b, kOffGameState, kGameRunning);
  WriteText(b, kPlayerModelSlot, "CanyonCar");
  WriteI32(b, kOffSpeed, 88);
  return b;
}

// Gives the link back however a test ends, so no object outlives its test.
struct LinkGuard {
  TelemetryLink link;
  ~LinkGuard() { ReleaseTelemetry(link); }
};

TEST(TelemetryLink, DetachedWhileNoObjectExists) {
  TelemetryLink link;
  AttachTelemetry(link);
  EXPECT_EQ(link.mapping, nullptr);
  EXPECT_EQ(link.view, nullptr);
}

TEST(TelemetryLink, AttachesToAWholeMappingAndCopiesTheBlock) {
  FakeGame game;
  ASSERT_TRUE(game.Create(4096));
  const TelemetryBlock published = RunningBlock(42);
  game.Publish(published);
  LinkGuard guard;
  TelemetryLink& link = guard.link;
  AttachTelemetry(link);
  ASSERT_NE(link.mapping, nullptr);
  ASSERT_NE(link.view, nullptr);
  TelemetryBlock copy;
  ASSERT_TRUE(TakeConsistentCopy(link.view, copy));
  EXPECT_EQ(0, std::memcmp(copy.bytes, published.bytes, kTelemetryBlockSize));
  ReleaseTelemetry(link);
  EXPECT_EQ(link.mapping, nullptr);
  EXPECT_EQ(link.view, nullptr);
}

// Whatever the system does with a 4096-byte view of a smaller object, the link either has no
// view or one whose whole block is readable.
TEST(TelemetryLink, SmallObjectNeverGivesAViewShorterThanTheBlock) {
  for (DWORD size : {1u, 100u, 1695u, 1696u, 2000u}) {
    FakeGame game;
    ASSERT_TRUE(game.Create(size));
    LinkGuard guard;
    TelemetryLink& link = guard.link;
    AttachTelemetry(link);
    EXPECT_NE(link.mapping, nullptr) << size << ": the object opens and stays open";
    if (link.view) {
      MEMORY_BASIC_INFORMATION region;
      ASSERT_EQ(VirtualQuery(link.view, &region, sizeof region), sizeof region);
      EXPECT_EQ(region.State, DWORD(MEM_COMMIT));
      EXPECT_GE(region.RegionSize, kTelemetryBlockSize) << size;
      TelemetryBlock copy;
      TakeConsistentCopy(link.view, copy);
    }
  }
}

// An object whose pages are only reserved cannot be read: the view is given back and only
// the view is retried, with the object kept open meanwhile.
TEST(TelemetryLink, UncommittedObjectNeverCopiedFrom) {
  FakeGame game;
  ASSERT_TRUE(game.Create(4096, PAGE_READWRITE | SEC_RESERVE));
  LinkGuard guard;
  TelemetryLink& link = guard.link;
  AttachTelemetry(link);
  ASSERT_NE(link.mapping, nullptr);
  EXPECT_EQ(link.view, nullptr);
  const HANDLE opened = link.mapping;
  AttachTelemetry(link);
  EXPECT_EQ(link.mapping, opened);
  EXPECT_EQ(link.view, nullptr);
}

TEST(PollingLoop, AcceleratorTargetIsTheMainWindowForItselfTableAndStatusBar) {
  AppInstance = GetModuleHandleW(nullptr);
  HWND window = CreateHiddenMainWindow();
  ASSERT_NE(window, nullptr);
  MSG message{};
  message.hwnd = RaceTable;
  EXPECT_EQ(AcceleratorTarget(message), window);
  message.hwnd = StatusBar;
  EXPECT_EQ(AcceleratorTarget(message), window);
  message.hwnd = window;
  EXPECT_EQ(AcceleratorTarget(message), window);
  // Any other window keeps its keys: no accelerator is translated for it.
  message.hwnd = SteeringGauge;
  EXPECT_EQ(AcceleratorTarget(message), nullptr);
  message.hwnd = nullptr;
  EXPECT_EQ(AcceleratorTarget(message), nullptr);
  DestroyWindow(window);
  DrainMessages();
}

// Asks the GUI thread for a status part's text from another thread, as a user's click would
// need an answer: fails when the window does not answer in time.
bool ReadPartFromOutside(int part, std::wstring& text, UINT timeoutMs = 5000) {
  wchar_t buffer[512] = L"";
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(StatusBar, SB_GETTEXTLENGTHW, part, 0, SMTO_NORMAL, timeoutMs, &length)) return false;
  if (LOWORD(length) >= 512) return false;
  DWORD_PTR ignored = 0;
  if (!SendMessageTimeoutW(StatusBar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(buffer), SMTO_NORMAL, timeoutMs,
                           &ignored))
    return false;
  text = buffer;
  return true;
}

bool WaitForPart(int part, const std::wstring& expected, int seconds = 20) {
  std::wstring text;
  for (int i = 0; i < seconds * 50; ++i) {
    if (ReadPartFromOutside(part, text) && text == expected) return true;
    Sleep(20);
  }
  return false;
}

class LoopRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    window = CreateHiddenMainWindow();
    ASSERT_NE(window, nullptr);
    guiThread = GetCurrentThreadId();
  }
  void TearDown() override {
    if (IsWindow(window)) DestroyWindow(window);
    DrainMessages();
    DeleteSettingsKey();
    ResetBaseState();
  }
  HWND window = nullptr;
  DWORD guiThread = 0;
};

// A key as the loop handles it: WM_KEYDOWN for the window that has the focus.
void LoopKey(HACCEL accelerators, HWND to, WPARAM key) {
  MSG message{};
  message.hwnd = to;
  message.message = WM_KEYDOWN;
  message.wParam = key;
  message.lParam = LPARAM(MapVirtualKeyW(UINT(key), MAPVK_VK_TO_VSC)) << 16 | 1;
  DispatchLoopMessage(accelerators, message);
  DrainMessages();
}

// F2 on the table opens the rename box through the accelerator; inside the box, Delete deletes
// the selected digits like in any text field instead of becoming the Delete command (which
// the box would swallow); on the table, Delete deletes the selected row again.
TEST_F(LoopRun, RenameBoxKeepsItsKeysAndTheTableGetsTheAccelerators) {
  HACCEL accelerators = LoadAcceleratorsW(AppInstance, MAKEINTRESOURCEW(IDR_MAIN));
  ASSERT_NE(accelerators, nullptr);
  AddRaceRow(Outputs.RaceTable, 12);
  AddRaceRow(Outputs.RaceTable, 13);
  LVITEMW item{};
  item.stateMask = item.state = LVIS_SELECTED;
  SendMessageW(RaceTable, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&item));

  LoopKey(accelerators, RaceTable, VK_F2);
  HWND edit = reinterpret_cast<HWND>(SendMessageW(RaceTable, LVM_GETEDITCONTROL, 0, 0));
  ASSERT_NE(edit, nullptr) << "F2 opens the rename box";
  wchar_t text[64] = L"";
  GetWindowTextW(edit, text, 64);
  EXPECT_STREQ(text, L"12");
  SendMessageW(edit, EM_SETSEL, 0, -1);
  LoopKey(accelerators, edit, VK_DELETE);
  GetWindowTextW(edit, text, 64);
  EXPECT_STREQ(text, L"") << "Delete deleted the selected digits";
  EXPECT_EQ(SendMessageW(RaceTable, LVM_GETITEMCOUNT, 0, 0), 2) << "and no row";

  SendMessageW(RaceTable, LVM_CANCELEDITLABEL, 0, 0);
  DrainMessages();
  LoopKey(accelerators, RaceTable, VK_DELETE);
  EXPECT_EQ(SendMessageW(RaceTable, LVM_GETITEMCOUNT, 0, 0), 1) << "Delete on the table deletes the selected row";
  DestroyAcceleratorTable(accelerators);
}

TEST_F(LoopRun, WaitsForTheGameThenShowsItsReadOutsAndClosesWithZero) {
  std::atomic<bool> sawWaiting{false}, sawGame{false}, sawSpeed{false};
  std::thread outside([&] {
    sawWaiting = WaitForPart(0, L"Waiting for the game...");
    FakeGame game;
    if (game.Create(4096)) {
      game.Publish(RunningBlock(1));
      sawGame = WaitForPart(0, L"Game: Running");
      sawSpeed = WaitForPart(7, L"\t88 km/h");
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    // The mapping must outlive the loop's last copy: wait until the window is gone.
    for (int i = 0; i < 500 && IsWindow(window); ++i) Sleep(10);
  });
  const int code = PollingLoop();
  outside.join();
  EXPECT_TRUE(sawWaiting);
  EXPECT_TRUE(sawGame);
  EXPECT_TRUE(sawSpeed);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(IsWindow(window));
  HKEY key;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

// A writer that rewrites the block without pause tears most copies; the loop gives up on
// a cycle after a bounded number of tries and keeps answering its window's messages.
TEST_F(LoopRun, StaysResponsiveWhileTheGameRewritesNonstop) {
  FakeGame game;
  ASSERT_TRUE(game.Create(4096));
  game.Publish(RunningBlock(1));
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    TelemetryBlock b = RunningBlock(1);
    uint32_t counter = 1;
    volatile uint8_t* shared = game.view;
    while (!stop) {
      ++counter;
      // Counter first and last, so every copy in between reads two different values.
      for (int i = 0; i < 4; ++i) shared[kOffUpdateCounter + i] = uint8_t(counter >> (8 * i));
      for (size_t i = 48; i < kTelemetryBlockSize; ++i) shared[i] = b.bytes[i];
      ++counter;
      for (int i = 0; i < 4; ++i) shared[kOffUpdateCounter + i] = uint8_t(counter >> (8 * i));
    }
  });
  std::atomic<int> answered{0};
  std::thread outside([&] {
    std::wstring text;
    // First the attach: wait until the part shows anything but the waiting text... or not;
    // responsiveness is what counts here.
    for (int i = 0; i < 20; ++i) {
      if (ReadPartFromOutside(0, text, 10000)) ++answered;
      DWORD_PTR result = 0;
      if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result)) ++answered;
      Sleep(50);
    }
    PostThreadMessageW(guiThread, WM_QUIT, 7, 0);
  });
  const int code = PollingLoop();
  outside.join();
  stop = true;
  writer.join();
  EXPECT_EQ(answered.load(), 40);
  EXPECT_EQ(code, 7) << "the exit code is the quit message's wParam";
}

// A game that tears every copy, deterministically: the reader's view becomes a guard page, so
// each read of it traps. The handler lets the read happen (the system lifts the guard for
// it), and one instruction later, when the read was one of the counter's bytes, advances the
// counter through the game's writable view; then it arms the guard again. So every counter
// read before a copy differs from the one after it.
struct TearingGame {
  static uint8_t* gameView;
  static const uint8_t* readerView;
  static ULONG_PTR lastAddress;
  static long counterReads;

  static LONG CALLBACK OnException(EXCEPTION_POINTERS* e) {
    const ULONG_PTR page = reinterpret_cast<ULONG_PTR>(readerView);
    switch (e->ExceptionRecord->ExceptionCode) {
      case STATUS_GUARD_PAGE_VIOLATION:
        lastAddress = e->ExceptionRecord->ExceptionInformation[1];
        if (lastAddress < page || lastAddress >= page + 4096) return EXCEPTION_CONTINUE_SEARCH;
        e->ContextRecord->EFlags |= 0x100;  // trap after this one instruction
        return EXCEPTION_CONTINUE_EXECUTION;
      case STATUS_SINGLE_STEP: {
        if (lastAddress - page >= kOffUpdateCounter && lastAddress - page < kOffUpdateCounter + 4)
          ++*reinterpret_cast<volatile uint32_t*>(gameView + kOffUpdateCounter);
        // The counter is read byte by byte; a block copy never starts a read at an odd offset.
        if (lastAddress - page == kOffUpdateCounter + 1) ++counterReads;
        DWORD old;
        VirtualProtect(const_cast<uint8_t*>(readerView), 4096, PAGE_READONLY | PAGE_GUARD, &old);
        return EXCEPTION_CONTINUE_EXECUTION;
      }
      default: return EXCEPTION_CONTINUE_SEARCH;
    }
  }

  void* handler = nullptr;
  bool Start(uint8_t* game, const uint8_t* reader) {
    gameView = game;
    readerView = reader;
    counterReads = 0;
    handler = AddVectoredExceptionHandler(1, OnException);
    DWORD old;
    return handler && VirtualProtect(const_cast<uint8_t*>(reader), 4096, PAGE_READONLY | PAGE_GUARD, &old);
  }
  void Stop() {
    DWORD old;
    VirtualProtect(const_cast<uint8_t*>(readerView), 4096, PAGE_READONLY, &old);
    if (handler) RemoveVectoredExceptionHandler(handler);
    handler = nullptr;
  }
  ~TearingGame() { Stop(); }
};
uint8_t* TearingGame::gameView = nullptr;
const uint8_t* TearingGame::readerView = nullptr;
ULONG_PTR TearingGame::lastAddress = 0;
long TearingGame::counterReads = 0;

// When every try is torn the cycle gives up after its bounded tries and processes nothing;
// the next cycle, with the game quiet again, processes the block.
TEST_F(LoopRun, CycleTornOnEveryTryGivesUpThenTheNextRecovers) {
  FakeGame game;
  ASSERT_TRUE(game.Create(4096));
  game.Publish(RunningBlock(1));
  LinkGuard guard;
  TelemetryLink& link = guard.link;
  SnapshotPair pair;
  InitSnapshotPair(pair);
  EXPECT_FALSE(PollTelemetry(link, pair)) << "the first cycle attaches";
  ASSERT_NE(link.view, nullptr);
  ASSERT_TRUE(DrawStatusFrame());
  const std::wstring before = StatusText(0);
  const TelemetryBlock lastSeen = pair.lastSeen;

  TearingGame tearing;
  ASSERT_TRUE(tearing.Start(game.view, link.view));
  EXPECT_FALSE(PollTelemetry(link, pair));
  tearing.Stop();
  // Two counter reads per try, and no try beyond the bound.
  EXPECT_EQ(TearingGame::counterReads, 2 * kConsistentCopyTries);
  EXPECT_FALSE(StatusBarView.ChangesPending());
  EXPECT_EQ(StatusText(0), before);
  EXPECT_EQ(0, std::memcmp(pair.lastSeen.bytes, lastSeen.bytes, kTelemetryBlockSize));

  EXPECT_TRUE(PollTelemetry(link, pair));
  ASSERT_TRUE(DrawStatusFrame());
  EXPECT_EQ(StatusText(0), L"Game: Running");
  EXPECT_EQ(ReadU32(pair.lastSeen, kOffUpdateCounter), ReadU32(*reinterpret_cast<TelemetryBlock*>(game.view), kOffUpdateCounter));
}

TEST_F(LoopRun, SuspendPeriodNarrowedToTheTimerRange) {
  TIMECAPS caps;
  ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), UINT(TIMERR_NOERROR));
  for (uint32_t period : {0u, 0xFFFFFFFFu}) {
    Settings.SuspendPeriod = period;
    PostThreadMessageW(guiThread, WM_QUIT, 0, 0);
    PollingLoop();
    const uint32_t expected = period == 0 ? caps.wPeriodMin : caps.wPeriodMax;
    EXPECT_EQ(Settings.SuspendPeriod, expected);
  }
}

}  // namespace
