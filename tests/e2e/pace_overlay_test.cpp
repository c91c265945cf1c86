// The real Lapscope.exe's pace overlay over a stand-in for the game while the player drives
// races: its styles, the game keeping the foreground, and a click on the locked overlay going
// to the game beneath it.
#include "e2e/e2e_support.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace {

// The game: a window over the whole screen that keeps the foreground and counts its clicks.
int GameClicks = 0;
LRESULT CALLBACK GameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN) ++GameClicks;
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND OpenGameWindow() {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = GameProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"StandInGame";
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
  RegisterClassW(&windowClass);
  return CreateWindowExW(0, L"StandInGame", L"Stand-in game", WS_POPUP | WS_VISIBLE, 0, 0,
                         GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// Handles this thread's messages for a while: the game window's clicks come to it.
void Pump(DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  MSG message;
  while (GetTickCount64() < end) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(10);
  }
}

void ClickAt(int x, int y) {
  SetCursorPos(x, y);
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, input, sizeof input[0]);
}

HWND FindOverlay(DWORD processId) {
  HWND found = nullptr;
  WaitUntil([&] {
    for (HWND w = FindWindowW(L"LapscopePaceOverlay", nullptr); w;
         w = FindWindowExW(nullptr, w, L"LapscopePaceOverlay", nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == processId && IsWindowVisible(w)) found = w;
    }
    return found != nullptr;
  });
  return found;
}

class PaceOverlayE2E : public ::testing::Test {
 protected:
  void SetUp() override { DeleteSettingsKey(); }
  void TearDown() override { DeleteSettingsKey(); }
};

TEST_F(PaceOverlayE2E, ALockedOverlayLetsEveryClickThroughToTheGameWhichKeepsTheForeground) {
  ASSERT_TRUE(WriteSetting(L"PaceOverlay", 1));
  ASSERT_TRUE(WriteSetting(L"OverlayElements", 0x1F));
  Process lapscope;
  ASSERT_TRUE(StartLapscope(lapscope));
  HWND main = WaitForMainWindow(lapscope.id());
  ASSERT_NE(main, nullptr);
  HWND overlay = FindOverlay(lapscope.id());
  ASSERT_NE(overlay, nullptr) << "View > Pace Overlay stored as shown";
  const DWORD wanted = WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT;
  EXPECT_EQ(DWORD(GetWindowLongPtrW(overlay, GWL_EXSTYLE)) & wanted, wanted);
  EXPECT_FALSE(GetWindowLongPtrW(overlay, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME));

  // The game comes after Lapscope, in front of it, as a game started from the desktop does;
  // the player drives the races while it has the foreground.
  HWND game = OpenGameWindow();
  ASSERT_NE(game, nullptr);
  SetForegroundWindow(game);
  Process player;
  ASSERT_TRUE(StartPlayer(player, L"--once \"" + ScenarioDir() + L"best-times.scn\""));
  Pump(1500);
  ASSERT_EQ(GetForegroundWindow(), game);
  RECT r{};
  GetWindowRect(overlay, &r);
  GameClicks = 0;
  for (int i = 0; i < 3; ++i) {
    ClickAt((r.left + r.right) / 2 + 20 * i, (r.top + r.bottom) / 2);
    Pump(300);
  }
  wchar_t beneath[64] = L"";
  GetClassNameW(WindowFromPoint(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}), beneath, 64);
  EXPECT_EQ(GameClicks, 3) << "every click on the locked overlay reaches the game beneath it; at its centre: "
                           << Utf8(beneath);
  EXPECT_EQ(GetForegroundWindow(), game);
  EXPECT_TRUE(IsWindowVisible(overlay));

  player.Kill();
  CloseWindowFromOutside(main);
  EXPECT_EQ(lapscope.WaitForExit(), 0);
  DestroyWindow(game);
}

}  // namespace
