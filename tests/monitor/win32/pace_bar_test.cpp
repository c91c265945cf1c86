// The pace bar in the real main window, 640 pixels wide at 96 dpi: the pixels it puts on the
// screen ahead, behind and with no reference, the room of each of its texts, its frames, and
// its text.
#include "monitor/win32/pace_bar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/win32/race_window_fixture.h"
#include "common/win32/window_pixels.h"
#include "shell/window_layout.h"
#include "table/win32/best_time_drawing.h"

namespace {

// A colour as a 32-bit screen pixel holds it.
uint32_t Pixel(COLORREF colour) {
  return uint32_t(GetRValue(colour)) << 16 | uint32_t(GetGValue(colour)) << 8 | GetBValue(colour);
}

PaceReading Against(int32_t gap) {
  PaceReading reading;
  reading.hasReference = true;
  reading.referenceTime = 43100;
  reading.hasGap = true;
  reading.gapCheckpoint = 3;
  reading.gap = gap;
  return reading;
}

std::wstring Delta(int32_t gap) {
  char16_t text[kTextUnits];
  FormatTimeDelta(text, gap);
  return reinterpret_cast<const wchar_t*>(text);
}

class PaceBarInMainWindow : public RaceWindowTest {
 protected:
  void SetUp() override {
    OpenRaceWindow();
    ASSERT_NE(window, nullptr);
    bar = PaceBarView.Window();
    ASSERT_NE(bar, nullptr);
    SetWindowPos(window, nullptr, 0, 0, 640, 400, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ASSERT_TRUE(DrawPaceBar());
  }

  // Turns the loop until the bar drew every change and the screen has it; false when that
  // takes longer than any frame may.
  static bool DrawPaceBar() {
    const ULONGLONG end = GetTickCount64() + 2000;
    do {
      if (!RunLoopTurn() || GetTickCount64() > end) return false;
      if (PaceBarView.ChangesPending()) Sleep(1);
    } while (PaceBarView.ChangesPending());
    PumpPaints();
    return true;
  }
  static void Show(const PaceReading& reading) {
    PaceBarView.ShowPaceReading(reading);
    ASSERT_TRUE(DrawPaceBar());
  }

  // The pixels of `colour` on the middle row of the bar's well, left and right of its centre
  // column; and the room on each side of it.
  struct Sides {
    int left = 0, right = 0;
  };
  Sides OnTheMiddleRow(COLORREF colour) const {
    const std::vector<uint32_t> pixels = PixelsOf(bar);
    RECT client;
    GetClientRect(bar, &client);
    const RECT well = PaceBarView.Well();
    const int y = (well.top + well.bottom) / 2;
    Sides sides;
    for (int x = well.left; x < well.right; ++x) {
      if (pixels[size_t(y) * size_t(client.right) + size_t(x)] != Pixel(colour)) continue;
      if (x < Centre()) sides.left += 1;
      if (x > Centre()) sides.right += 1;
    }
    return sides;
  }
  // Inside the well's one-pixel edge, its middle column is the zero.
  static int Centre() {
    const RECT well = PaceBarView.Well();
    return (well.left + 1 + well.right - 1) / 2;
  }
  static int Room() {
    const RECT well = PaceBarView.Well();
    return std::min(Centre() - (well.left + 1), (well.right - 1) - Centre() - 1);
  }
  // Anywhere in the bar.
  int Count(COLORREF colour) const {
    int count = 0;
    for (uint32_t pixel : PixelsOf(bar)) count += pixel == Pixel(colour);
    return count;
  }

  HWND bar = nullptr;
};

TEST_F(PaceBarInMainWindow, AheadIsGreenLeftOfTheCentreAndBehindRedRightOfItGrowingWithTheGap) {
  if (HighContrastOn()) GTEST_SKIP() << "the ahead and behind colours are the system's under high contrast";
  ASSERT_GT(Room(), 100);
  const struct {
    COLORREF colour, other;
    int sign;
  } sides[] = {{kAheadColour, kBehindColour, -1}, {kBehindColour, kAheadColour, 1}};
  for (const auto& side : sides) {
    int before = 0;
    for (int32_t size : {10, 213, 1040, 5000}) {
      const int32_t gap = side.sign * size;
      SCOPED_TRACE(gap);
      Show(Against(gap));
      EXPECT_EQ(std::wstring(PaceBarView.Text(kGapText).text), Delta(gap));
      const Sides drawn = OnTheMiddleRow(side.colour);
      const int length = side.sign < 0 ? drawn.left : drawn.right;
      EXPECT_EQ(side.sign < 0 ? drawn.right : drawn.left, 0) << "on the other side";
      EXPECT_EQ(length, PaceBarLength(gap, Room()));
      EXPECT_GT(length, before) << "longer for a larger gap";
      EXPECT_EQ(Count(side.other), 0);
      before = length;
    }
  }
  Show(Against(0));
  EXPECT_EQ(std::wstring(PaceBarView.Text(kGapText).text), L"0.000");
  EXPECT_EQ(Count(kAheadColour) + Count(kBehindColour), 0) << "level: no bar";
}

TEST_F(PaceBarInMainWindow, WithoutAReferenceItSaysSoAndDrawsNoBar) {
  PaceReading nothing;
  nothing.hasSumOfBest = true;  // known from earlier sittings while comparing with the session's best
  nothing.sumOfBest = 42800;
  Show(nothing);
  EXPECT_EQ(std::wstring(PaceBarView.Text(kNoReferenceText).text), L"No race to compare with yet");
  EXPECT_EQ(std::wstring(PaceBarView.Text(kGapText).text), L"");
  EXPECT_EQ(std::wstring(PaceBarView.Text(kSumOfBestText).text), L"Sum of Best 0:42.800");
  EXPECT_EQ(Count(kAheadColour) + Count(kBehindColour), 0);
  EXPECT_EQ(Count(GetSysColor(COLOR_WINDOW)), 0) << "no well";

  PaceReading before = Against(-500);
  before.hasGap = false;  // a reference, and no checkpoint passed yet
  Show(before);
  EXPECT_EQ(std::wstring(PaceBarView.Text(kNoReferenceText).text), L"");
  EXPECT_NE(std::wstring(PaceBarView.Text(kGapText).text), L"");
  EXPECT_EQ(std::wstring(PaceBarView.Text(kReferenceText).text), L"Best 0:43.100");
  EXPECT_EQ(Count(kAheadColour) + Count(kBehindColour), 0);
}

// Every text fits its place, the places and the well lie apart inside the bar, and the well
// leaves the bar room: in a window 640 pixels wide at 96 dpi, and 960 wide at 144 dpi.
TEST_F(PaceBarInMainWindow, ReadableWholeAt640PixelsAndScaledWithTheDensity) {
  constexpr int32_t kLong = 59 * 60000 + 59999;  // 59:59.999, the longest time the places are made for
  PaceReading session = Against(-(9 * 60000 + 59999));
  session.hasOptimal = true;
  session.optimal = kLong;
  session.referenceTime = kLong;
  session.hasPossible = true;
  session.possible = kLong;
  session.hasSumOfBest = true;
  session.sumOfBest = kLong;
  PaceReading personal = session;
  personal.referenceIsPersonalBest = true;
  personal.hasOptimal = false;
  personal.gap = 9 * 60000 + 59999;
  const struct {
    int dpi, width;
  } sizes[] = {{96, 640}, {144, 960}};
  for (const auto& size : sizes) {
    if (size.dpi != 96) {
      RECT suggested{0, 0, size.width, 600};
      SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(size.dpi, size.dpi), reinterpret_cast<LPARAM>(&suggested));
    }
    RECT client;
    GetClientRect(bar, &client);
    EXPECT_EQ(client.bottom, PaceBarHeight(size.dpi));
    for (const PaceReading& reading : {session, personal, PaceReading{}}) {
      SCOPED_TRACE(std::to_string(size.dpi) + " dpi, " + (reading.hasReference ? "with" : "without") + " a reference");
      Show(reading);
      std::vector<RECT> places;
      for (int slot = 0; slot < kPaceBarTextCount; ++slot) {
        const PaceBarText& text = PaceBarView.Text(PaceBarTextSlot(slot));
        if (!text.text[0]) continue;
        const RECT& place = text.place;
        EXPECT_LE(text.extent.cx, place.right - place.left) << "slot " << slot;
        EXPECT_LE(text.extent.cy, place.bottom - place.top) << "slot " << slot;
        RECT inside;
        EXPECT_TRUE(IntersectRect(&inside, &place, &client) && EqualRect(&inside, &place)) << "slot " << slot;
        for (const RECT& other : places) EXPECT_FALSE(IntersectRect(&inside, &place, &other)) << "slot " << slot;
        places.push_back(place);
      }
      EXPECT_GE(places.size(), reading.hasReference ? 4u : 1u);
      if (reading.hasReference) {
        const RECT well = PaceBarView.Well();
        RECT overlap;
        for (const RECT& place : places) EXPECT_FALSE(IntersectRect(&overlap, &place, &well));
        EXPECT_GE(well.right - well.left, MulDiv(200, size.dpi, 96)) << "room for the bar";
        EXPECT_LE(well.right, client.right);
      }
    }
  }
}

// Live gaps come far faster than any screen shows: the bar draws at most one frame per 50 ms,
// and none while the window is minimized; restored, it shows the latest gap.
TEST_F(PaceBarInMainWindow, DrawnAtMostAtTheDisplaysRateAndNotWhileMinimized) {
  PaceReading racing = Against(-100);
  racing.raceUnderWay = true;
  Show(racing);
  const unsigned before = PaceBarView.FrameCount();
  const ULONGLONG start = GetTickCount64();
  int32_t gap = -100;
  while (GetTickCount64() - start < 300) {
    PaceBarView.ShowLiveGap(true, --gap);
    RunLoopTurn();
    Sleep(1);
  }
  const ULONGLONG elapsed = GetTickCount64() - start;
  ASSERT_TRUE(DrawPaceBar());
  const unsigned frames = PaceBarView.FrameCount() - before;
  EXPECT_GE(frames, 3u);
  EXPECT_LE(frames, elapsed / 50 + 2) << "over " << elapsed << " ms";
  EXPECT_EQ(std::wstring(PaceBarView.Text(kGapText).text), Delta(gap));

  ShowWindow(window, SW_MINIMIZE);
  PumpPaints();
  const unsigned minimized = PaceBarView.FrameCount();
  for (int i = 0; i < 50; ++i) {
    PaceBarView.ShowLiveGap(true, gap -= 7);
    RunLoopTurn();
    Sleep(2);
  }
  EXPECT_EQ(PaceBarView.FrameCount(), minimized) << "nothing drawn while minimized";
  ShowWindow(window, SW_RESTORE);
  ASSERT_TRUE(DrawPaceBar());
  EXPECT_GT(PaceBarView.FrameCount(), minimized);
  EXPECT_EQ(std::wstring(PaceBarView.Text(kGapText).text), Delta(gap));
}

// During a race only what a live gap changed goes onto the screen: its text, and the bar
// between its old and new ends. After each gap the screen holds what drawing the bar whole
// would show: no piece of an earlier bar or text is left behind.
TEST_F(PaceBarInMainWindow, LiveGapsLeaveTheScreenAsAWholeDrawingWould) {
  PaceReading racing = Against(300);
  racing.raceUnderWay = true;
  Show(racing);
  for (int32_t gap : {2500, 40, -40, -3000, -2999, 0, 7, 61234}) {
    SCOPED_TRACE(gap);
    PaceBarView.ShowLiveGap(true, gap);
    ASSERT_TRUE(DrawPaceBar());
    EXPECT_EQ(std::wstring(PaceBarView.Text(kGapText).text), Delta(gap));
    const std::vector<uint32_t> piecewise = PixelsOf(bar);
    SendMessageW(bar, WM_SYSCOLORCHANGE, 0, 0);  // the whole bar drawn again
    ASSERT_TRUE(DrawPaceBar());
    EXPECT_TRUE(PixelsOf(bar) == piecewise);
  }
}

// Its text, for its tooltip and for whoever asks for the window's text, is the pace read-out.
TEST_F(PaceBarInMainWindow, ItsTextIsThePaceReadOut) {
  EXPECT_EQ(PaceBarWindowText(), L"No race to compare with yet");
  PaceReading reading = Against(-213);
  reading.referenceIsPersonalBest = true;
  reading.hasPossible = true;
  reading.possible = 42950;
  reading.hasSumOfBest = true;
  reading.sumOfBest = 42800;
  Show(reading);
  EXPECT_EQ(PaceBarWindowText(), L"CP 3 -0.213  PB 0:43.100  Possible 0:42.950  Sum of Best 0:42.800");
  wchar_t small[8] = L"";
  EXPECT_EQ(SendMessageW(bar, WM_GETTEXT, 8, reinterpret_cast<LPARAM>(small)), 7);
  EXPECT_EQ(std::wstring(small), L"CP 3 -0");
  EXPECT_EQ(SendMessageW(bar, WM_GETTEXTLENGTH, 0, 0), LRESULT(PaceBarWindowText().size()));
}

// Under high contrast only the window's own colours are used, and ahead and behind still
// differ from each other and from the background.
TEST(PaceBarColours, HighContrastTakesTheWindowsColours) {
  const PaceBarColours contrast = PaceBarColoursFor(true);
  EXPECT_EQ(contrast.back, GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(contrast.text, GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(contrast.ahead, GetSysColor(COLOR_HOTLIGHT));
  EXPECT_EQ(contrast.behind, GetSysColor(COLOR_WINDOWTEXT));
  const PaceBarColours normal = PaceBarColoursFor(false);
  for (const PaceBarColours& colours : {contrast, normal}) {
    EXPECT_NE(colours.ahead, colours.behind);
    EXPECT_NE(colours.ahead, colours.wellBack);
    EXPECT_NE(colours.behind, colours.wellBack);
    EXPECT_NE(colours.text, colours.back);
  }
}

}  // namespace
