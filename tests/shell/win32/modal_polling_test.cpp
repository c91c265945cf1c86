// The real polling loop and main window while a modal loop holds up the window thread: the
// updates that the game publishes meanwhile are all recorded, in order.
#include "shell/win32/modal_polling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/win32/fake_game.h"
#include "common/win32/win_fixture.h"
#include "monitor/race_trace_recording.h"
#include "shell/win32/polling_loop.h"

namespace {

TelemetryBlock RaceBlock(uint32_t counter, int32_t raceState, int32_t raceTime) {
  TelemetryBlock b{};
  WriteU32(b, kOffInterfaceVersion, 2);
  WriteU32(b, kOffUpdateCounter, counter);
  WriteI32(b, kOffGameState, kGameRunning);
  WriteI32(b, kOffRaceState, raceState);
  WriteI32(b, kOffRaceTime, raceTime);
  WriteI32(b, kOffSpeed, 100 + raceTime / 100);
  return b;
}

// A window whose WM_APP plays a dialog busy with its own work: it says a modal loop begins,
// as the program's windows do, then holds the thread until Release is set.
HANDLE HoldingStarted = nullptr;
HANDLE Release = nullptr;
LRESULT CALLBACK HoldingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_APP) return DefWindowProcW(window, message, wParam, lParam);
  KeepPollingInModalLoop();
  SetEvent(HoldingStarted);
  WaitForSingleObject(Release, 20000);
  return 0;
}

bool ReadPart(int part, std::wstring& text) {
  wchar_t buffer[256] = L"";
  DWORD_PTR ignored = 0;
  if (!SendMessageTimeoutW(StatusBar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(buffer), SMTO_NORMAL, 5000, &ignored))
    return false;
  text = buffer;
  return true;
}
bool WaitForPart(int part, const wchar_t* expected) {
  std::wstring text;
  for (int i = 0; i < 500; ++i) {
    if (ReadPart(part, text) && text == expected) return true;
    Sleep(10);
  }
  return false;
}

TEST(ModalPolling, AWindowThreadHeldUpInAModalLoopLosesNoUpdate) {
  ResetProgramState();
  HWND window = CreateHiddenMainWindow();
  ASSERT_NE(window, nullptr);
  WNDCLASSW holdingClass = {};
  holdingClass.lpfnWndProc = HoldingProc;
  holdingClass.hInstance = GetModuleHandleW(nullptr);
  holdingClass.lpszClassName = L"LapscopeTestHolding";
  RegisterClassW(&holdingClass);
  HWND holding = CreateWindowExW(0, L"LapscopeTestHolding", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(holding, nullptr);
  HoldingStarted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Release = CreateEventW(nullptr, TRUE, FALSE, nullptr);

  constexpr int kHeldUpdates = 10;
  std::atomic<bool> raceSeen{false}, held{false};
  std::thread game([&] {
    FakeGame shared;
    if (shared.Create(4096)) {
      shared.Publish(RaceBlock(1, kRaceBeforeStart, 0));
      raceSeen = WaitForPart(1, L"Race: BeforeStart");
      shared.Publish(RaceBlock(2, kRaceRunning, 0));
      raceSeen = raceSeen && WaitForPart(1, L"Race: Running");
      PostMessageW(holding, WM_APP, 0, 0);
      held = WaitForSingleObject(HoldingStarted, 10000) == WAIT_OBJECT_0;
      // Each kept long enough for a reader that polls every few milliseconds, and all of them
      // gone before the window thread is free again.
      for (int k = 1; k <= kHeldUpdates; ++k) {
        Sleep(60);
        shared.Publish(RaceBlock(uint32_t(2 + k), kRaceRunning, 100 * k));
      }
      Sleep(60);
    }
    SetEvent(Release);
    PostMessageW(window, WM_CLOSE, 0, 0);
    for (int i = 0; i < 500 && IsWindow(window); ++i) Sleep(10);
  });
  EXPECT_EQ(PollingLoop(), 0);
  game.join();
  EXPECT_TRUE(raceSeen);
  EXPECT_TRUE(held);
  std::vector<int32_t> times;
  for (const TraceSample& sample : RaceTraceSamples()) times.push_back(sample.raceTime);
  std::vector<int32_t> expected;
  for (int k = 0; k <= kHeldUpdates; ++k) expected.push_back(100 * k);
  EXPECT_EQ(times, expected) << "every update of the race, the held-up ones too, in order";

  DestroyWindow(holding);
  UnregisterClassW(L"LapscopeTestHolding", GetModuleHandleW(nullptr));
  CloseHandle(HoldingStarted);
  CloseHandle(Release);
  DrainMessages();
  DeleteSettingsKey();
  ResetBaseState();
}

}  // namespace
