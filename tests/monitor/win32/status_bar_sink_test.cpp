// The read-outs on the real status bar and gauges of a shown main window while the game
// publishes faster than a screen shows: what they read, what they draw, and that nothing is
// left undrawn once the updates stop.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/win32/fake_game.h"
#include "common/win32/win_fixture.h"
#include "common/win32/window_pixels.h"
#include "monitor/format.h"
#include "shell/win32/polling_loop.h"

namespace {

// The status bar and the three gauges, counted by their drawings: a WM_PAINT draws the
// control onto the screen itself, a WM_PRINTCLIENT into the frame's bitmap.
enum Painted { kBar, kSteering, kThrottle, kRumble, kPaintedCount };
int Paints[kPaintedCount];
int Prints[kPaintedCount];

LRESULT CALLBACK CountPaints(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  if (message == WM_PAINT) Paints[id] += 1;
  if (message == WM_PRINTCLIENT) Prints[id] += 1;
  return DefSubclassProc(window, message, wParam, lParam);
}

// Turns the loop for a while, whatever comes.
void Pump(DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  do {
    RunLoopTurn();
    Sleep(1);
  } while (GetTickCount64() < end);
}

// The block of update i of a race: race time, speed, engine speed, steering and throttle
// move in every update, the rest now and then.
TelemetryBlock RaceUpdate(uint32_t i) {
  TelemetryBlock b{};
  WriteU32(b, kOffInterfaceVersion, 3);
  WriteU32(b, kOffUpdateCounter, i + 1);
  WriteI32(b, kOffGameState, kGameRunning);
  WriteI32(b, kOffRaceState, kRaceRunning);
  WriteText(b, kMapNameSlot, "Winter Coast");
  WriteText(b, kPlayerModelSlot, "CanyonCar");
  WriteText(b, kPlayerNameSlot, "Ann");
  WriteI32(b, kOffRaceTime, int32_t(10 * i));
  WriteI32(b, kOffSpeed, int32_t(90 + i % 120));
  WriteF32(b, kOffEngineRpm, 3000.0f + float(i % 500));
  WriteI32(b, kOffGear, int32_t(1 + i / 50 % 5));
  WriteF32(b, kOffSteering, float(int(i % 190) - 95) / 100.0f);
  WriteF32(b, kOffThrottle, float(i % 101) / 100.0f);
  WriteF32(b, kOffRumbleIntensity, float(i % 7) / 10.0f);
  WriteI32(b, kOffBraking, int32_t(i / 30 % 2));
  return b;
}

// The pixels of the status bar with its gauges, as the window holds them.
std::vector<uint32_t> StatusBarPixels() { return PixelsOf(StatusBar); }

class StatusDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    MeasurementSystem = 0;
    window = CreateHiddenMainWindow();
    ASSERT_NE(window, nullptr);
    SetWindowPos(window, nullptr, 0, 0, 1400, 400, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    const HWND controls[kPaintedCount] = {StatusBar, SteeringGauge, ThrottleGauge, RumbleGauge};
    for (int i = 0; i < kPaintedCount; ++i) {
      ASSERT_NE(controls[i], nullptr);
      SetWindowSubclass(controls[i], CountPaints, i, 0);
    }
    InitSnapshotPair(pair);
    Pump(100);
    ForgetPaints();
  }
  void TearDown() override {
    if (window && IsWindow(window)) DestroyWindow(window);
    DrainMessages();
    DeleteSettingsKey();
  }
  static void ForgetPaints() {
    for (int& p : Paints) p = 0;
    for (int& p : Prints) p = 0;
  }
  // Updates `from` to `to` as the polling loop hands them over, with no message in between.
  void Burst(uint32_t from, uint32_t to) {
    for (uint32_t i = from; i <= to; ++i) {
      pair.current = RaceUpdate(i);
      ProcessSnapshot(pair);
    }
  }

  // The screen after a frame must be what the controls draw when all of them repaint.
  static void ExpectFullRedrawLooksTheSame(const char* after) {
    const std::vector<uint32_t> shown = StatusBarPixels();
    ASSERT_FALSE(shown.empty());
    RedrawWindow(StatusBar, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const std::vector<uint32_t> redrawn = StatusBarPixels();
    ASSERT_EQ(shown.size(), redrawn.size());
    RECT bar;
    GetClientRect(StatusBar, &bar);
    size_t differ = 0;
    while (differ < shown.size() && shown[differ] == redrawn[differ]) ++differ;
    int part = 0;
    RECT partRect{};
    while (differ < shown.size() && SendMessageW(StatusBar, SB_GETRECT, part, reinterpret_cast<LPARAM>(&partRect)) &&
           long(differ % bar.right) >= partRect.right)
      ++part;
    EXPECT_EQ(differ, shown.size()) << "after " << after << ", the screen differs from a full redraw, first at x "
                                    << differ % bar.right << ", y " << differ / bar.right << ", in part " << part
                                    << " which reads \"" << testing::PrintToString(StatusText(part)) << "\"";
  }

  HWND window = nullptr;
  SnapshotPair pair;
};

TEST_F(StatusDrawing, BurstReadsTheLastUpdateAndIsDrawnOnceAFrame) {
  Burst(0, 299);
  // Nothing drew while the updates came: a status bar would otherwise draw each changed
  // text at once, hundreds of times here.
  for (int p : Paints) EXPECT_EQ(p, 0);
  for (int p : Prints) EXPECT_EQ(p, 0);
  // Tips and the trackbar hold the last update at once.
  EXPECT_EQ(StatusTip(4), L"0:02.990");
  EXPECT_EQ(StatusTip(7), L"149 km/h");
  EXPECT_EQ(SendMessageW(SteeringGauge, TBM_GETPOS, 0, 0), 14);
  EXPECT_EQ(SendMessageW(SteeringGauge, TBM_GETSELSTART, 0, 0), 0);
  EXPECT_EQ(SendMessageW(SteeringGauge, TBM_GETSELEND, 0, 0), 14);

  ASSERT_TRUE(DrawStatusFrame());
  // One frame drew it all; no control painted itself onto the screen, then or later.
  for (int p : Paints) EXPECT_EQ(p, 0);
  Pump(50);
  for (int p : Paints) EXPECT_EQ(p, 0) << "a control was left to repaint itself after the frame";
  // Each gauge drew its new state once, into the picture the frame keeps of it.
  EXPECT_EQ(Prints[kSteering], 1);
  EXPECT_EQ(Prints[kThrottle], 1);
  EXPECT_EQ(Prints[kRumble], 1);

  // Read from outside, every part and gauge answers the last update.
  const struct {
    int part;
    const wchar_t* text;
  } expected[] = {
      {0, L"Game: Running"}, {1, L"Race: Running"}, {2, L"Winter Coast"}, {3, L"\tCanyonCar"},
      {4, L"\t0:02.990"},    {5, L""},              {7, L"\t149 km/h"},    {8, L"\t3299 rpm"},   {9, L"\tGear: 1"},
      {13, L"\tBraking"},    {14, L"Ann"},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(StatusText(e.part), e.text) << "part " << e.part;
    EXPECT_EQ(StatusTip(e.part), e.text[0] == L'\t' ? e.text + 1 : e.text) << "part " << e.part;
  }
  EXPECT_EQ(SendMessageW(ThrottleGauge, PBM_GETPOS, 0, 0), 97);
  EXPECT_EQ(SendMessageW(RumbleGauge, PBM_GETPOS, 0, 0), 50);
  Pump(50);
  for (int p : Paints) EXPECT_EQ(p, 0) << "reading made a control draw again what the frame showed";

  // From now on the status bar does not draw itself while racing: the sink draws its texts,
  // and the gauges' states shown before are drawn from their kept pictures.
  ForgetPaints();
  Burst(300, 309);
  Burst(0, 0);
  ASSERT_TRUE(DrawStatusFrame());
  Pump(50);
  EXPECT_EQ(Prints[kBar], 0);
  for (int p : Paints) EXPECT_EQ(p, 0);
  EXPECT_EQ(StatusText(kPartRaceTime), L"\t0:00.000");
  ExpectFullRedrawLooksTheSame("a second burst");
}

// A read between an update and its frame already answers the update; the frame still comes.
TEST_F(StatusDrawing, ReadsBeforeTheFrameAnswerTheLatestUpdate) {
  Burst(0, 20);
  ASSERT_TRUE(DrawStatusFrame());
  Burst(21, 33);
  ASSERT_TRUE(StatusBarView.ChangesPending());
  EXPECT_EQ(StatusText(kPartRaceTime), L"\t0:00.330");
  EXPECT_EQ(StatusText(kPartSpeed), L"\t123 km/h");
  EXPECT_EQ(SendMessageW(ThrottleGauge, PBM_GETPOS, 0, 0), 33);
  EXPECT_EQ(SendMessageW(RumbleGauge, PBM_GETPOS, 0, 0), 50);
  EXPECT_TRUE(StatusBarView.ChangesPending());
  ASSERT_TRUE(DrawStatusFrame());
  ExpectFullRedrawLooksTheSame("a read before the frame");
  // Another writer's text is not overwritten by an older one of the sink's.
  Burst(34, 34);
  SendMessageW(StatusBar, SB_SETTEXTW, kPartRaceTime, reinterpret_cast<LPARAM>(L"elsewhere"));
  ASSERT_TRUE(DrawStatusFrame());
  EXPECT_EQ(StatusText(kPartRaceTime), L"elsewhere");
  ExpectFullRedrawLooksTheSame("another writer's text");
}

// Once the updates stop, the screen shows exactly what a full redraw would show.
TEST_F(StatusDrawing, NothingIsLeftUndrawnWhenUpdatesStop) {
  const std::vector<uint32_t> before = StatusBarPixels();
  Burst(0, 150);
  ASSERT_TRUE(DrawStatusFrame());
  Burst(151, 157);  // a few more, so that the last frame follows a drawn one
  ASSERT_TRUE(DrawStatusFrame());
  const std::vector<uint32_t> shown = StatusBarPixels();
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown, before) << "the updates drew nothing at all";

  RedrawWindow(StatusBar, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  const std::vector<uint32_t> redrawn = StatusBarPixels();
  EXPECT_TRUE(shown == redrawn) << "a read-out was left as an earlier update drew it";
}

// Each frame puts on the screen exactly what the controls would draw themselves, whichever
// parts and gauges it carries, also after the status bar changed its size.
TEST_F(StatusDrawing, EveryFrameLooksLikeAFullRedraw) {
  Burst(0, 40);
  ASSERT_TRUE(DrawStatusFrame());
  ExpectFullRedrawLooksTheSame("the first race updates");

  // Only the identity, in the last part under the size grip.
  StatusBarView.SetPartTexts(kPartIdentity, u"Bo KOR 7", u"Bo KOR 7");
  ASSERT_TRUE(DrawStatusFrame());
  ExpectFullRedrawLooksTheSame("a new identity");

  // Steering to the other side, the throttle and rumble at their ends.
  StatusBarView.SetSteering(0, 100, 100);
  StatusBarView.SetProgress(Gauge::Throttle, 100);
  StatusBarView.SetProgress(Gauge::Rumble, 0);
  ASSERT_TRUE(DrawStatusFrame());
  ExpectFullRedrawLooksTheSame("gauges at their ends");

  // A new font for the status bar and a shorter thumb for the trackbar: what the frames drew
  // for the old looks is not used again.
  LOGFONTW logFont{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof logFont, &logFont);
  logFont.lfHeight = logFont.lfHeight * 5 / 4;
  HFONT bigger = CreateFontIndirectW(&logFont);
  SendMessageW(StatusBar, WM_SETFONT, reinterpret_cast<WPARAM>(bigger), TRUE);
  SendMessageW(SteeringGauge, TBM_SETTHUMBLENGTH, 6, 0);
  Pump(50);
  Burst(41, 50);
  StatusBarView.SetSteering(0, 100, 100);  // a state drawn before with the old thumb
  ASSERT_TRUE(DrawStatusFrame());
  ExpectFullRedrawLooksTheSame("a new font and thumb length");

  // A narrower window: the bitmap follows the status bar's new size.
  SetWindowPos(window, nullptr, 0, 0, 900, 380, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  Pump(100);
  Burst(51, 60);
  ASSERT_TRUE(DrawStatusFrame());
  ExpectFullRedrawLooksTheSame("a resize and more updates");
  // Narrower than its parts, the status bar still has its texts drawn by the frames, and
  // nothing is drawn for the braking part, throttle and rumble beyond its edge, though they
  // change (braking from update 90 on, the throttle to states not shown before).
  RECT bar, braking;
  GetClientRect(StatusBar, &bar);
  ASSERT_TRUE(SendMessageW(StatusBar, SB_GETRECT, kPartBraking, reinterpret_cast<LPARAM>(&braking)));
  ASSERT_GE(braking.left, bar.right) << "the window is not narrow enough for this check";
  ForgetPaints();
  Burst(61, 95);
  ASSERT_TRUE(DrawStatusFrame());
  EXPECT_EQ(Prints[kBar], 0) << "the status bar drew its own texts after the resize";
  EXPECT_EQ(Prints[kThrottle], 0) << "a gauge beyond the edge was drawn";
  EXPECT_EQ(Prints[kRumble], 0) << "a gauge beyond the edge was drawn";
  EXPECT_EQ(StatusText(kPartBraking), L"\tBraking");
  ExpectFullRedrawLooksTheSame("more updates after the resize");
  // Wide again, they show the latest update.
  SetWindowPos(window, nullptr, 0, 0, 1400, 380, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  Pump(100);
  EXPECT_EQ(SendMessageW(ThrottleGauge, PBM_GETPOS, 0, 0), 95);
  ExpectFullRedrawLooksTheSame("the window made wide again");
  SetWindowPos(window, nullptr, 0, 0, 900, 380, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  Pump(100);

  // Parts of other widths (as another density gives them): the texts move with their parts.
  int edges[kStatusPartCount + 1];
  const int partCount = static_cast<int>(SendMessageW(StatusBar, SB_GETPARTS, kStatusPartCount + 1,
                                                      reinterpret_cast<LPARAM>(edges)));
  ASSERT_GT(partCount, kPartSpeed);
  for (int part = 0; part < partCount; ++part) {
    if (edges[part] > 0) edges[part] = edges[part] * 9 / 10;
  }
  SendMessageW(StatusBar, SB_SETPARTS, partCount, reinterpret_cast<LPARAM>(edges));
  Pump(50);
  Burst(96, 105);
  ASSERT_TRUE(DrawStatusFrame());
  ExpectFullRedrawLooksTheSame("narrower parts");

  // The game enters its menus: every part and gauge is emptied in one frame.
  pair.current = RaceUpdate(106);
  WriteI32(pair.current, kOffGameState, kGameMenus);
  ProcessSnapshot(pair);
  ASSERT_TRUE(DrawStatusFrame());
  EXPECT_EQ(StatusText(kPartRaceTime), L"");
  EXPECT_EQ(SendMessageW(ThrottleGauge, PBM_GETPOS, 0, 0), 0);
  ExpectFullRedrawLooksTheSame("the menus");
  SendMessageW(StatusBar, WM_SETFONT, 0, FALSE);
  DeleteObject(bigger);
}

// A minimized window draws no frames; restored, it shows the latest update: restoring repaints
// the controls, and each takes the values still pending before it paints.
TEST_F(StatusDrawing, MinimizedDrawsNothingAndRestoredShowsTheLatest) {
  Burst(0, 40);
  ASSERT_TRUE(DrawStatusFrame());
  ShowWindow(window, SW_SHOWMINNOACTIVE);
  Pump(50);
  ASSERT_TRUE(IsIconic(window));
  const unsigned frames = StatusBarView.FrameCount();
  ForgetPaints();
  for (uint32_t i = 41; i <= 140; i += 10) {
    Burst(i, i + 9);
    Pump(20);
  }
  EXPECT_EQ(StatusBarView.FrameCount(), frames) << "frames were drawn while minimized";
  EXPECT_FALSE(StatusBarView.ChangesPending());
  for (int p : Prints) EXPECT_EQ(p, 0);
  // Nothing has read the controls meanwhile (a read would flush the values itself): the
  // restore has values to flush.
  ASSERT_TRUE(StatusBarView.ValuesPending());

  ShowWindow(window, SW_SHOWNOACTIVATE);
  Pump(100);
  ASSERT_FALSE(IsIconic(window));
  // The screen as the restore drew it, taken before anything reads the controls.
  const std::vector<uint32_t> restored = StatusBarPixels();
  EXPECT_FALSE(StatusBarView.ValuesPending()) << "values were left pending after the restore";
  EXPECT_EQ(StatusText(kPartRaceTime), L"\t0:01.400");
  EXPECT_EQ(SendMessageW(SteeringGauge, TBM_GETPOS, 0, 0), 44);  // 0.45f, just below 45 %
  EXPECT_TRUE(StatusBarPixels() == restored) << "reading the controls drew them again";
  ExpectFullRedrawLooksTheSame("the window restored");
  // And racing on, the frames come again.
  Burst(141, 150);
  ASSERT_TRUE(DrawStatusFrame());
  EXPECT_GT(StatusBarView.FrameCount(), frames);
  ExpectFullRedrawLooksTheSame("updates after the restore");
}

// Without gauges the steering, throttle and rumble read-outs are texts in their parts, and
// the frame draws those parts too.
TEST_F(StatusDrawing, TextsInPlaceOfMissingGaugesAreDrawn) {
  for (HWND* gauge : {&SteeringGauge, &ThrottleGauge, &RumbleGauge}) {
    DestroyWindow(*gauge);
    *gauge = nullptr;
  }
  BindStatusBar();
  Pump(50);
  Burst(0, 30);
  ASSERT_TRUE(DrawStatusFrame());
  EXPECT_EQ(StatusText(kPartSteering), L"\tSteering: -65 %");
  EXPECT_EQ(StatusText(kPartThrottle), L"\tThrottle:  30 %");
  ExpectFullRedrawLooksTheSame("updates without gauges");
}

// The read-outs promise at most forty frames a second, one per 25 ms: the bounds below are
// that figure, not the program's constant, so that a shorter period shows.
constexpr ULONGLONG kMostFramesPerSecond = 40;
unsigned MostFrames(ULONGLONG elapsedMs) { return unsigned(elapsedMs * kMostFramesPerSecond / 1000 + 2); }

// Updates far faster than a screen's frames are drawn at most forty times a second, while they
// come and not only at their end.
TEST_F(StatusDrawing, FramesComeAtMostOnceAFramePeriod) {
  const unsigned framesBefore = StatusBarView.FrameCount();
  const ULONGLONG start = GetTickCount64();
  uint32_t i = 0;
  while (GetTickCount64() - start < 500) {
    Burst(i, i);
    ++i;
    Pump(1);
  }
  ASSERT_TRUE(DrawStatusFrame());
  const ULONGLONG elapsed = GetTickCount64() - start;
  const unsigned frames = StatusBarView.FrameCount() - framesBefore;
  EXPECT_GE(frames, 8u) << "the frames did not follow the updates";
  EXPECT_LE(frames, MostFrames(elapsed)) << frames << " frames for " << i << " updates in " << elapsed << " ms";
  ExpectFullRedrawLooksTheSame("a stream of updates");
}

// Writes that change nothing on screen are dropped; a text that another writer put into a
// part is still replaced.
TEST_F(StatusDrawing, WritesThatChangeNothingDrawNothing) {
  Burst(0, 10);
  ASSERT_TRUE(DrawStatusFrame());
  Pump(50);
  ForgetPaints();

  StatusBarView.SetPartTexts(4, u"0:00.100", u"\t0:00.100");
  StatusBarView.SetPartTexts(13, u"", u"\t");
  StatusBarView.SetSteering(0, 0, 0);  // update 10: steering -0.85
  StatusBarView.SetSteering(-85, 0, -85);
  StatusBarView.SetProgress(Gauge::Throttle, 10);
  StatusBarView.SetProgress(Gauge::Rumble, 30);
  // The steering went somewhere and back within the frame: the trackbar is drawn once more;
  // the rest held these values already.
  EXPECT_TRUE(DrawStatusFrame());
  Pump(50);
  for (int p : Paints) EXPECT_EQ(p, 0);
  EXPECT_EQ(Prints[kBar], 0);
  EXPECT_EQ(Prints[kThrottle], 0);
  EXPECT_EQ(Prints[kRumble], 0);
  EXPECT_LE(Prints[kSteering], 1);

  ForgetPaints();
  StatusBarView.SetSteering(-85, 0, -85);
  EXPECT_FALSE(StatusBarView.ChangesPending());
  Pump(50);
  for (int p : Paints) EXPECT_EQ(p, 0);
  for (int p : Prints) EXPECT_EQ(p, 0);

  // Another writer moved the thumb and set a read-out's tip: the sink's next writes of the
  // values it wrote before put them back.
  SendMessageW(SteeringGauge, TBM_SETPOS, TRUE, 40);
  StatusBarView.SetSteering(-85, 0, -85);
  EXPECT_EQ(SendMessageW(SteeringGauge, TBM_GETPOS, 0, 0), -85);
  SendMessageW(StatusBar, SB_SETTIPTEXTW, 4, reinterpret_cast<LPARAM>(L"elsewhere"));
  StatusBarView.SetPartTexts(4, u"0:00.100", u"\t0:00.100");
  EXPECT_EQ(StatusTip(4), L"0:00.100");

  // The waiting text goes straight to part 0; an empty game state must still replace it.
  SendMessageW(StatusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L"Waiting for the game..."));
  SendMessageW(StatusBar, SB_SETTIPTEXTW, 0, reinterpret_cast<LPARAM>(L"Waiting for the game..."));
  StatusBarView.SetPartTexts(0, u"", u"");
  ASSERT_TRUE(DrawStatusFrame());
  EXPECT_EQ(StatusText(0), L"");
  EXPECT_EQ(StatusTip(0), L"");
}

// Ends the polling loop once the game has been quiet for a while, noting whether a change
// still waited for its frame then.
std::atomic<bool> GameDone{false};
int QuietTicks = 0;
bool PendingWhenQuiet = true;
void CALLBACK QuitWhenQuiet(HWND, UINT, UINT_PTR, DWORD) {
  if (!GameDone || ++QuietTicks < 5) return;
  PendingWhenQuiet = StatusBarView.ChangesPending();
  PostQuitMessage(0);
}

// The real polling loop takes a race from the game faster than a screen shows it: frames come
// while the updates do, at most once a frame period, and once the game stops, nothing waits
// to be drawn and the screen shows the last update.
TEST_F(StatusDrawing, PollingLoopDrawsARaceAndLeavesNothingStale) {
  FakeGame game;
  ASSERT_TRUE(game.Create(4096));
  game.Publish(RaceUpdate(0));
  GameDone = false;
  QuietTicks = 0;
  PendingWhenQuiet = true;
  const UINT_PTR watch = SetTimer(nullptr, 0, 20, QuitWhenQuiet);
  ASSERT_NE(watch, 0u);
  ULONGLONG publishing = 0;
  std::thread publisher([&] {
    const ULONGLONG start = GetTickCount64();
    for (uint32_t i = 1; i <= 400; ++i) {
      game.Publish(RaceUpdate(i));
      Sleep(3);
    }
    publishing = GetTickCount64() - start;
    GameDone = true;
  });
  const unsigned framesBefore = StatusBarView.FrameCount();
  const ULONGLONG start = GetTickCount64();
  PollingLoop();
  const ULONGLONG elapsed = GetTickCount64() - start;
  const unsigned frames = StatusBarView.FrameCount() - framesBefore;
  publisher.join();
  KillTimer(nullptr, watch);

  EXPECT_FALSE(PendingWhenQuiet) << "a change still waited for its frame after the game stopped";
  EXPECT_GE(frames, publishing * kMostFramesPerSecond / 1000 / 4)
      << frames << " frames while the game published for " << publishing << " ms";
  EXPECT_LE(frames, MostFrames(elapsed)) << frames << " frames in " << elapsed << " ms";
  ExpectFullRedrawLooksTheSame("the game stopped publishing");
  EXPECT_EQ(StatusText(kPartSpeed), L"\t130 km/h");  // update 400
}

}  // namespace
