// The pace overlay of the real main window: its styles, that it never takes the foreground,
// dragging and sizing it unlocked, the screen after every frame, its placement per layout of
// the monitors, the density, and its keys.
#include "monitor/win32/pace_overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/settings_key.h"
#include "common/win32/race_window_fixture.h"
#include "common/win32/window_pixels.h"
#include "resource.h"
#include "shell/overlay_layout.h"
#include "shell/win32/pace_overlay_shell.h"

namespace {

// A plain top-level window standing in for the game: it takes the foreground and counts the
// clicks it gets.
struct StandIn {
  HWND window = nullptr;
  static int clicks;
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN) ++clicks;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  StandIn(int x, int y, int width, int height) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = Proc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"OverlayTestGame";
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RegisterClassW(&windowClass);
    window = CreateWindowExW(0, L"OverlayTestGame", L"Game", WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(window);
    clicks = 0;
  }
  ~StandIn() { DestroyWindow(window); }
};
int StandIn::clicks = 0;

void Click(int x, int y) {
  SetCursorPos(x, y);
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, input, sizeof input[0]);
}

// Presses the mouse at one point, moves it by (dx, dy) in a few steps and lets go.
void Drag(POINT from, int dx, int dy) {
  SetCursorPos(from.x, from.y);
  std::vector<INPUT> inputs;
  INPUT down{};
  down.type = INPUT_MOUSE;
  down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs.push_back(down);
  for (int step = 1; step <= 4; ++step) {
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    move.mi.dx = MulDiv(from.x + dx * step / 4, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
    move.mi.dy = MulDiv(from.y + dy * step / 4, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
    inputs.push_back(move);
  }
  INPUT up{};
  up.type = INPUT_MOUSE;
  up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  inputs.push_back(up);
  SendInput(UINT(inputs.size()), inputs.data(), sizeof inputs[0]);
}

// Handles what waits for a while, so that input sent is taken.
void Settle(DWORD ms = 300) {
  const ULONGLONG end = GetTickCount64() + ms;
  while (GetTickCount64() < end) {
    RunLoopTurn();
    Sleep(5);
  }
}

std::string Utf8Of(const std::wstring& text) { return std::string(text.begin(), text.end()); }

RECT Rect(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

PaceReading Racing(int32_t gap) {
  PaceReading reading;
  reading.hasReference = true;
  reading.referenceIsPersonalBest = true;
  reading.referenceTime = 43100;
  reading.raceUnderWay = true;
  reading.hasGap = true;
  reading.gapCheckpoint = 2;
  reading.gap = gap;
  reading.hasPossible = true;
  reading.possible = 42950;
  return reading;
}

class PaceOverlayOfMainWindow : public RaceWindowTest {
 protected:
  void SetUp() override { Open(); }
  void Open() {
    OpenRaceWindow();
    ASSERT_NE(window, nullptr);
    overlay = PaceOverlayView.Window();
    ASSERT_NE(overlay, nullptr);
  }
  // The program started again, with the settings stored when its window closed.
  void Restart() {
    DestroyWindow(window);
    DrainMessages();
    window = CreateHiddenMainWindow();
    ASSERT_NE(window, nullptr);
    overlay = PaceOverlayView.Window();
    ASSERT_NE(overlay, nullptr);
  }
  void Command(unsigned command) { SendMessageW(window, WM_COMMAND, command, 0); }
  // Shown with every element, at a known place.
  void ShowWithEverything() {
    Settings.OverlayElements = kOverlayAllElements;
    Command(IDM_PACE_OVERLAY);
    ASSERT_TRUE(GetWindowLongPtrW(overlay, GWL_STYLE) & WS_VISIBLE);
    SetWindowPos(overlay, nullptr, 40, 40, 420, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(DrawOverlay());
  }
  // Turns the loop until the overlay drew every change of the pace and, past the 50 ms a live
  // gap waits, the status bar's texts; false when that takes longer than any frame may.
  static bool DrawOverlay() {
    const ULONGLONG start = GetTickCount64();
    do {
      if (!RunLoopTurn() || GetTickCount64() - start > 2000) return false;
      Sleep(2);
    } while (PaceOverlayView.ChangesPending() || GetTickCount64() - start < 60);
    PumpPaints();
    return true;
  }
  std::wstring Shown(OverlayTextSlot slot) const { return PaceOverlayView.Text(slot).text; }

  HWND overlay = nullptr;
};

// Shown from the View menu: topmost, layered, no caption, border or taskbar button, never
// activated; locked the mouse passes through it, unlocked it moves and sizes.
TEST_F(PaceOverlayOfMainWindow, ItsStylesLockedAndUnlocked) {
  EXPECT_FALSE(GetWindowLongPtrW(overlay, GWL_STYLE) & WS_VISIBLE) << "off by default";
  Command(IDM_PACE_OVERLAY);
  EXPECT_EQ(Settings.PaceOverlay, 1u);
  const LONG_PTR style = GetWindowLongPtrW(overlay, GWL_STYLE);
  EXPECT_TRUE(style & WS_VISIBLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & (WS_CAPTION | WS_BORDER | WS_THICKFRAME | WS_SYSMENU));
  const DWORD wanted = WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT;
  EXPECT_EQ(DWORD(GetWindowLongPtrW(overlay, GWL_EXSTYLE)) & wanted, wanted) << "locked by default";
  EXPECT_EQ(GetWindow(overlay, GW_OWNER), nullptr) << "an owned window would hide with a minimized main window";
  BYTE alpha = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(overlay, nullptr, &alpha, &flags));
  EXPECT_EQ(flags & LWA_ALPHA, DWORD(LWA_ALPHA));
  EXPECT_EQ(alpha, 204) << "80 %";
  Command(IDM_OVERLAY_OPACITY_40);
  ASSERT_TRUE(GetLayeredWindowAttributes(overlay, nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 102);
  EXPECT_EQ(SendMessageW(overlay, WM_MOUSEACTIVATE, WPARAM(window), MAKELPARAM(HTCAPTION, WM_LBUTTONDOWN)),
            MA_NOACTIVATE);

  const RECT r = Rect(overlay);
  const int midX = (r.left + r.right) / 2, midY = (r.top + r.bottom) / 2;
  EXPECT_EQ(SendMessageW(overlay, WM_NCHITTEST, 0, MAKELPARAM(midX, midY)), HTTRANSPARENT);
  Command(IDM_OVERLAY_LOCK);
  EXPECT_EQ(Settings.OverlayLocked, 0u);
  EXPECT_FALSE(GetWindowLongPtrW(overlay, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
  const struct {
    int x, y;
    LRESULT hit;
  } points[] = {{midX, midY, HTCAPTION},          {r.left, midY, HTLEFT},
                {r.right - 1, midY, HTRIGHT},     {midX, r.top, HTTOP},
                {midX, r.bottom - 1, HTBOTTOM},   {r.left + 1, r.top + 1, HTTOPLEFT},
                {r.right - 2, r.bottom - 2, HTBOTTOMRIGHT}};
  for (const auto& p : points) EXPECT_EQ(SendMessageW(overlay, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), p.hit);
  Command(IDM_OVERLAY_LOCK);
  EXPECT_TRUE(GetWindowLongPtrW(overlay, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
  Command(IDM_OVERLAY_HIDE);
  EXPECT_EQ(Settings.PaceOverlay, 0u);
  EXPECT_FALSE(GetWindowLongPtrW(overlay, GWL_STYLE) & WS_VISIBLE);
}

// Shown and clicked, locked or not, the game keeps the foreground; unlocked, dragging by any
// point moves the overlay and dragging an edge sizes it, never below what its elements need.
TEST_F(PaceOverlayOfMainWindow, TheGameKeepsTheForegroundAndUnlockedItIsDraggedAndSized) {
  StandIn game(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  Settle();
  ASSERT_EQ(GetForegroundWindow(), game.window);
  ShowWithEverything();
  Settle();
  EXPECT_EQ(GetForegroundWindow(), game.window) << "shown";
  RECT r = Rect(overlay);
  Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Settle();
  EXPECT_EQ(GetForegroundWindow(), game.window) << "clicked while locked";

  Command(IDM_OVERLAY_LOCK);
  Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Settle();
  EXPECT_EQ(GetForegroundWindow(), game.window) << "clicked while unlocked";
  EXPECT_EQ(StandIn::clicks, 1) << "only the locked overlay lets the click through";

  Drag(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, 60, 40);
  Settle();
  RECT moved = Rect(overlay);
  EXPECT_EQ(moved.left, r.left + 60);
  EXPECT_EQ(moved.top, r.top + 40);
  EXPECT_EQ(moved.right - moved.left, r.right - r.left) << "moved, not sized";
  EXPECT_EQ(GetForegroundWindow(), game.window) << "dragged";

  Drag(POINT{moved.right - 2, (moved.top + moved.bottom) / 2}, 80, 0);
  Settle();
  RECT sized = Rect(overlay);
  EXPECT_EQ(sized.left, moved.left);
  EXPECT_EQ(sized.right, moved.right + 80);
  Drag(POINT{(sized.left + sized.right) / 2, sized.bottom - 2}, 0, -400);
  Settle();
  sized = Rect(overlay);
  EXPECT_EQ(sized.bottom - sized.top, PaceOverlayView.MinimumSize().cy) << "held at the least height";
  EXPECT_EQ(GetForegroundWindow(), game.window) << "sized";
}

// During a race only what changed goes onto the screen: the gap, the bar between its old and
// new ends, an element whose text changed. After each frame the screen holds what drawing the
// overlay whole would show.
TEST_F(PaceOverlayOfMainWindow, EveryFrameLeavesTheScreenAsAWholeDrawingWould) {
  ShowWithEverything();
  PaceOverlayView.ShowPaceReading(Racing(300));
  ASSERT_TRUE(DrawOverlay());
  EXPECT_EQ(Shown(kOverlayCheckpointSlot), L"CP 2 +0.300");
  EXPECT_EQ(Shown(kOverlayReferenceSlot), L"PB 0:43.100");
  EXPECT_EQ(Shown(kOverlayPossibleSlot), L"Possible 0:42.950");
  int speed = 180;
  for (int32_t gap : {2500, 40, -40, -3000, -2999, 0, 7, 61234}) {
    SCOPED_TRACE(gap);
    PaceOverlayView.ShowLiveGap(true, gap);
    const std::wstring raceTime = L"0:1" + std::to_wstring(speed % 10) + L".345";
    const std::wstring kmh = std::to_wstring(++speed) + L" km/h";
    StatusBarView.SetPartTexts(kPartRaceTime, reinterpret_cast<const char16_t*>(raceTime.c_str()), u"");
    StatusBarView.SetPartTexts(kPartSpeed, reinterpret_cast<const char16_t*>(kmh.c_str()), u"");
    const unsigned frames = PaceOverlayView.FrameCount();
    ASSERT_TRUE(DrawOverlay());
    EXPECT_GT(PaceOverlayView.FrameCount(), frames);
    char16_t delta[kTextUnits];
    FormatTimeDelta(delta, gap);
    EXPECT_EQ(Shown(kOverlayGapSlot), reinterpret_cast<const wchar_t*>(delta));
    EXPECT_EQ(Shown(kOverlayRaceTimeSlot), L"Time " + raceTime);
    EXPECT_EQ(Shown(kOverlaySpeedSlot), kmh);
    const std::vector<uint32_t> piecewise = PixelsOf(overlay);
    SendMessageW(overlay, WM_SYSCOLORCHANGE, 0, 0);  // the whole overlay drawn again
    ASSERT_TRUE(DrawOverlay());
    const std::vector<uint32_t> whole = PixelsOf(overlay);
    ASSERT_FALSE(whole.empty());
    EXPECT_TRUE(whole == piecewise);
  }
  // Hidden, it draws nothing.
  Command(IDM_OVERLAY_HIDE);
  const unsigned hidden = PaceOverlayView.FrameCount();
  PaceOverlayView.ShowLiveGap(true, -77);
  Settle(150);
  EXPECT_EQ(PaceOverlayView.FrameCount(), hidden);
}

// At any density every element switched on lies whole inside the overlay and apart from the
// others and the bar; a move to a denser monitor scales it like the main window.
TEST_F(PaceOverlayOfMainWindow, EveryElementIsWholeAtItsLeastSizeAndAfterADensityChange) {
  ShowWithEverything();
  PaceReading longest = Racing(-(9 * 60000 + 59999));
  longest.gapCheckpoint = 125;
  longest.referenceTime = longest.possible = 59 * 60000 + 59999;
  PaceOverlayView.ShowPaceReading(longest);
  StatusBarView.SetPartTexts(kPartRaceTime, u"59:59.999", u"");
  StatusBarView.SetPartTexts(kPartSpeed, u"999 km/h", u"");
  const int bigBefore = [&] {
    SetWindowPos(overlay, nullptr, 0, 0, 1, 1, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);  // held at its least
    EXPECT_TRUE(DrawOverlay());
    return int(PaceOverlayView.Text(kOverlayGapSlot).extent.cy);
  }();
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    if (dpi != 96) {
      const RECT r = Rect(overlay);
      RECT suggested{r.left, r.top, r.left + 10, r.top + 10};
      SendMessageW(overlay, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
      ASSERT_TRUE(DrawOverlay());
      EXPECT_GE(PaceOverlayView.Text(kOverlayGapSlot).extent.cy, bigBefore * 3 / 2 - 1) << "the type scaled";
    }
    const RECT r = Rect(overlay);
    const SIZE least = PaceOverlayView.MinimumSize();
    EXPECT_EQ(r.right - r.left, least.cx);
    EXPECT_EQ(r.bottom - r.top, least.cy);
    RECT client;
    GetClientRect(overlay, &client);
    std::vector<RECT> places{PaceOverlayView.Well()};
    for (int slot = 0; slot < kOverlaySlotCount; ++slot) {
      const OverlayText& text = PaceOverlayView.Text(OverlayTextSlot(slot));
      ASSERT_NE(text.text[0], 0) << "slot " << slot;
      EXPECT_LE(text.extent.cx, text.place.right - text.place.left) << "slot " << slot;
      EXPECT_LE(text.extent.cy, text.place.bottom - text.place.top) << "slot " << slot;
      RECT inside;
      EXPECT_TRUE(IntersectRect(&inside, &text.place, &client) && EqualRect(&inside, &text.place)) << "slot " << slot;
      for (const RECT& other : places) EXPECT_FALSE(IntersectRect(&inside, &text.place, &other)) << "slot " << slot;
      places.push_back(text.place);
    }
    const RECT well = PaceOverlayView.Well();
    EXPECT_GE(well.right - well.left, MulDiv(160, dpi, 96));
    EXPECT_GE(well.bottom - well.top, MulDiv(14, dpi, 96));
  }
}

// Its placement is kept for the layout of the monitors; one that lies off every screen comes
// back onto the nearest.
TEST_F(PaceOverlayOfMainWindow, ItsPlacementIsKeptPerLayoutAndBroughtBackOnScreen) {
  std::vector<ScreenRect> screens;
  EnumDisplayMonitors(nullptr, nullptr, [](HMONITOR, HDC, LPRECT r, LPARAM list) -> BOOL {
    reinterpret_cast<std::vector<ScreenRect>*>(list)->push_back(ScreenRect{r->left, r->top, r->right, r->bottom});
    return TRUE;
  }, reinterpret_cast<LPARAM>(&screens));
  ASSERT_FALSE(screens.empty());
  const std::string ascii = OverlayPlacementName(screens.data(), screens.size());
  const std::wstring name(ascii.begin(), ascii.end());
  const ScreenRect& screen = screens[0];

  SetWindowPos(overlay, nullptr, screen.left + 130, screen.top + 90, 400, 180, SWP_NOZORDER | SWP_NOACTIVATE);
  Restart();
  DWORD type = 0;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadSetting(name.c_str(), type, bytes)) << "kept under " << ascii;
  EXPECT_EQ(bytes.size(), 44u);
  RECT r = Rect(overlay);
  EXPECT_EQ(r.left, screen.left + 130);
  EXPECT_EQ(r.top, screen.top + 90);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(r.bottom - r.top, 180);

  // Left where a monitor no longer is: far right of every screen.
  SetWindowPos(overlay, nullptr, 40000, screen.top + 90, 400, 180, SWP_NOZORDER | SWP_NOACTIVATE);
  Restart();
  r = Rect(overlay);
  const ScreenRect placed{r.left, r.top, r.right, r.bottom};
  bool onScreen = false;
  for (const ScreenRect& s : screens) onScreen = onScreen || RectsOverlap(placed, s);
  EXPECT_TRUE(onScreen) << r.left << "," << r.top;
  EXPECT_EQ(r.top, screen.top + 90);
  EXPECT_EQ(r.right - r.left, 400) << "its size kept";
}

// The keys work while another window has the focus; a key another program holds is told once
// and the other key still works.
TEST_F(PaceOverlayOfMainWindow, ItsKeysShowAndLockItAndAKeyTakenIsToldOnce) {
  DestroyWindow(window);
  DrainMessages();
  // Ctrl+Shift+O taken before the program starts.
  HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(RegisterHotKey(other, 7, MOD_CONTROL | MOD_SHIFT, 'O'));
  Open();
  const std::wstring note = PaceOverlayKeyNote();
  EXPECT_NE(note.find(L"Ctrl+Shift+O is taken by another program"), std::wstring::npos) << Utf8Of(note);
  EXPECT_NE(note.find(L"OverlayHotKey"), std::wstring::npos);
  EXPECT_EQ(note.find(L"Ctrl+Shift+L"), std::wstring::npos) << "the lock key was had";
  StandIn game(0, 0, 200, 200);
  Settle();
  const auto press = [](std::initializer_list<WORD> keys) {
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
      INPUT in{};
      in.type = INPUT_KEYBOARD;
      in.ki.wVk = key;
      inputs.push_back(in);
    }
    for (auto key = keys.end(); key != keys.begin();) {
      INPUT in{};
      in.type = INPUT_KEYBOARD;
      in.ki.wVk = *--key;
      in.ki.dwFlags = KEYEVENTF_KEYUP;
      inputs.push_back(in);
    }
    SendInput(UINT(inputs.size()), inputs.data(), sizeof inputs[0]);
  };
  Command(IDM_PACE_OVERLAY);
  ASSERT_EQ(Settings.OverlayLocked, 1u);
  press({VK_CONTROL, VK_SHIFT, 'L'});
  Settle();
  EXPECT_EQ(Settings.OverlayLocked, 0u) << "the lock key works with the game in the foreground";
  EXPECT_EQ(GetForegroundWindow(), game.window);
  press({VK_CONTROL, VK_SHIFT, 'O'});
  Settle();
  EXPECT_EQ(Settings.PaceOverlay, 1u) << "taken by the other window, not ours";
  UnregisterHotKey(other, 7);
  DestroyWindow(other);

  // Free at the next start: it shows and hides the overlay, and nothing is told.
  DestroyWindow(window);
  DrainMessages();
  Open();
  EXPECT_EQ(PaceOverlayKeyNote(), L"");
  SetForegroundWindow(game.window);
  Settle();
  press({VK_CONTROL, VK_SHIFT, 'O'});
  Settle();
  EXPECT_EQ(Settings.PaceOverlay, 1u);
  EXPECT_TRUE(GetWindowLongPtrW(overlay, GWL_STYLE) & WS_VISIBLE);
  press({VK_CONTROL, VK_SHIFT, 'O'});
  Settle();
  EXPECT_EQ(Settings.PaceOverlay, 0u);
  EXPECT_FALSE(GetWindowLongPtrW(overlay, GWL_STYLE) & WS_VISIBLE);
  EXPECT_EQ(GetForegroundWindow(), game.window);
}

}  // namespace
