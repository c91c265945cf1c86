// The race chart's real window under Wine: pickers, the panes' mouse and keys, the read-out,
// the saved PNG and the stored placement.
#include "chart/win32/race_chart_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "chart/win32/chart_image.h"
#include "common/settings_key.h"
#include "common/win32/chart_races.h"
#include "common/win32/png_reading.h"
#include "common/win32/win_fixture.h"
#include "common/win32/window_pixels.h"
#include "resource.h"

namespace {

class RaceChartWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    source.rows = {ConstantRace(), SwitchingRace()};
    source.personalBestRow = 1;
    source.sessionBestRow = 1;
  }
  void TearDown() override {
    CloseRaceChart();
    DrainMessages();
    DeleteSettingsKey();
  }

  HWND Open(int row) {
    HWND window = OpenRaceChart(source, row);
    Pump();
    return window;
  }
  // Handles what waits, paints included.
  static void Pump() {
    MSG message;
    const ULONGLONG end = GetTickCount64() + 500;
    while (GetTickCount64() < end && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    if (RaceChart.panes) UpdateWindow(RaceChart.panes);
  }
  static std::wstring Text(HWND control) {
    wchar_t text[1024] = L"";
    GetWindowTextW(control, text, 1024);
    return text;
  }
  static int ColumnOf(double metres) {
    return RaceChart.layout.left +
           int(std::lround(DistanceColumn(RaceChart.view, metres, PlotWidth(RaceChart.layout))));
  }
  static double DistanceOf(int x) {
    return ColumnDistance(RaceChart.view, x - RaceChart.layout.left, PlotWidth(RaceChart.layout));
  }
  static void MouseMove(int x, WPARAM keys = 0) {
    SendMessageW(RaceChart.panes, WM_MOUSEMOVE, keys, MAKELPARAM(x, Middle()));
  }
  static int Middle() { return (RaceChart.layout.paneTop[kPaneSpeed] + RaceChart.layout.paneBottom[kPaneSpeed]) / 2; }
  static void Wheel(int x, int notches) {
    POINT at = {x, Middle()};
    ClientToScreen(RaceChart.panes, &at);
    SendMessageW(RaceChart.panes, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(notches * WHEEL_DELTA))),
                 MAKELPARAM(at.x, at.y));
  }
  static void Key(WPARAM key) { SendMessageW(RaceChart.panes, WM_KEYDOWN, key, 0); }

  TestChartSource source;
};

TEST_F(RaceChartWindow, OpensForTheRowAgainstThePersonalBestAndOnlyOnce) {
  HWND window = Open(0);
  ASSERT_TRUE(window);
  EXPECT_EQ(RaceChart.race.name, u"Race 1");
  EXPECT_EQ(RaceChart.reference.name, u"Personal Best");
  EXPECT_EQ(SendMessageW(RaceChart.racePicker, CB_GETCOUNT, 0, 0), 3);  // under way and the two rows
  EXPECT_EQ(SendMessageW(RaceChart.referencePicker, CB_GETCOUNT, 0, 0), 4);
  wchar_t entry[64];
  SendMessageW(RaceChart.referencePicker, CB_GETLBTEXT, 3, reinterpret_cast<LPARAM>(entry));
  EXPECT_STREQ(entry, L"Race 2");
  // Asked again for another row: the same window, showing that row.
  EXPECT_EQ(Open(1), window);
  EXPECT_EQ(RaceChart.race.name, u"Race 2");
  // Another reference picked.
  SendMessageW(RaceChart.referencePicker, CB_SETCURSEL, 2, 0);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_CHART_REFERENCE, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(RaceChart.referencePicker));
  EXPECT_EQ(RaceChart.reference.name, u"Race 1");
  EXPECT_TRUE(RaceChart.data.reference.drawn);
}

TEST_F(RaceChartWindow, HoveringReadsBothRacesAndTheGap) {
  Open(0);
  ASSERT_GT(PlotWidth(RaceChart.layout), 100);
  // Early on: Race 1 at 200 km/h ahead of the personal best (Race 2) at 150 km/h.
  MouseMove(ColumnOf(500));
  std::wstring text = Text(RaceChart.readout);
  EXPECT_EQ(text.rfind(L"At 5", 0), 0u) << text;
  EXPECT_NE(text.find(L": gap -"), std::wstring::npos) << text;
  EXPECT_NE(text.find(L"\r\nRace 1: 0:0"), std::wstring::npos) << text;  // at about 9 s

  EXPECT_NE(text.find(L", 200 km/h, throttle 100 %, steering 0 %, gear 4, 6000 rpm"), std::wstring::npos) << text;
  EXPECT_NE(text.find(L"\r\nPersonal Best: 0:1"), std::wstring::npos) << text;  // at about 12 s
  EXPECT_NE(text.find(L", 150 km/h,"), std::wstring::npos) << text;
  // Past the crossing: behind, the reference at 250 km/h.
  MouseMove(ColumnOf(2900));
  text = Text(RaceChart.readout);
  EXPECT_NE(text.find(L": gap +"), std::wstring::npos) << text;
  EXPECT_NE(text.find(L"Personal Best: 0:5"), std::wstring::npos) << text;
  EXPECT_NE(text.find(L", 250 km/h,"), std::wstring::npos) << text;
  // The cursor's line is on the screen where the mouse is, over the chart as drawn.
  Pump();
  RECT client = {};
  GetClientRect(RaceChart.panes, &client);
  const std::vector<uint32_t> screen = PixelsOf(RaceChart.panes);
  ASSERT_EQ(screen.size(), size_t(client.right) * size_t(client.bottom));
  const uint32_t ink = uint32_t(GetRValue(RaceChart.colors.text)) << 16 | GetGValue(RaceChart.colors.text) << 8 |
                        GetBValue(RaceChart.colors.text);
  const int y = RaceChart.layout.paneTop[kPaneSteering] + 3;
  EXPECT_EQ(screen[size_t(y) * size_t(client.right) + size_t(ColumnOf(2900))] & 0xFFFFFF, ink);
  EXPECT_NE(RaceChart.bitmap.Pixel(ColumnOf(2900), y), ink);  // not in the chart's picture
}

TEST_F(RaceChartWindow, WheelZoomsAroundTheMouseDragPansDoubleClickShowsAll) {
  Open(0);
  const double length = RaceChart.data.length;
  ASSERT_NEAR(length, kKnownCourse, 2);
  const int x = ColumnOf(1000);
  const double under = DistanceOf(x);
  Wheel(x, 2);
  EXPECT_NEAR(RaceChart.view.span, length / (kZoomStep * kZoomStep), 1e-6);
  EXPECT_NEAR(DistanceOf(x), under, 1e-6);  // the point under the mouse stays under it
  // Dragging 100 columns to the left shows what lies 100 columns further on.
  const double start = RaceChart.view.start;
  const double perColumn = RaceChart.view.span / PlotWidth(RaceChart.layout);
  SendMessageW(RaceChart.panes, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, Middle()));
  MouseMove(x - 60, MK_LBUTTON);
  MouseMove(x - 100, MK_LBUTTON);
  SendMessageW(RaceChart.panes, WM_LBUTTONUP, 0, MAKELPARAM(x - 100, Middle()));
  EXPECT_NEAR(RaceChart.view.start, start + 100 * perColumn, 1e-6);
  // Not beyond the course.
  SendMessageW(RaceChart.panes, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, Middle()));
  MouseMove(x - 5000, MK_LBUTTON);
  SendMessageW(RaceChart.panes, WM_LBUTTONUP, 0, 0);
  EXPECT_NEAR(RaceChart.view.start + RaceChart.view.span, length, 1e-6);
  // Zoomed in as far as it goes: kMinViewSpan metres.
  Wheel(x, 100);
  EXPECT_NEAR(RaceChart.view.span, kMinViewSpan, 1e-6);
  SendMessageW(RaceChart.panes, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, Middle()));
  EXPECT_EQ(RaceChart.view.start, 0);
  EXPECT_EQ(RaceChart.view.span, length);
}

TEST_F(RaceChartWindow, KeysMoveTheCursorZoomAndShowTheWholeRace) {
  Open(0);
  const double perColumn = RaceChart.view.span / PlotWidth(RaceChart.layout);
  MouseMove(ColumnOf(1000));
  ASSERT_TRUE(RaceChart.hasCursor);
  const double at = RaceChart.cursor;
  Key(VK_RIGHT);
  Key(VK_RIGHT);
  EXPECT_NEAR(RaceChart.cursor, at + 2 * perColumn, 1e-6);
  Key(VK_LEFT);
  EXPECT_NEAR(RaceChart.cursor, at + perColumn, 1e-6);
  EXPECT_NE(Text(RaceChart.readout).find(L"Race 1: "), std::wstring::npos);
  Key(VK_ADD);
  Key(VK_OEM_PLUS);
  EXPECT_NEAR(RaceChart.view.span, RaceChart.data.length / (kZoomStep * kZoomStep), 1e-6);
  Key(VK_SUBTRACT);
  EXPECT_NEAR(RaceChart.view.span, RaceChart.data.length / kZoomStep, 1e-6);
  // The cursor walks out of view: the view follows it.
  for (int i = 0; i < 60; ++i) Key(VK_RIGHT);
  SendMessageW(RaceChart.panes, WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_LE(RaceChart.cursor, RaceChart.view.start + RaceChart.view.span + 1e-6);
  Key(VK_HOME);
  EXPECT_EQ(RaceChart.view.span, RaceChart.data.length);
  // The panes take arrows and characters from the dialog navigation; Tab stays with it.
  EXPECT_EQ(SendMessageW(RaceChart.panes, WM_GETDLGCODE, 0, 0), LRESULT(DLGC_WANTARROWS | DLGC_WANTCHARS));
}

TEST_F(RaceChartWindow, TabGoesRoundThePickersTheButtonAndThePanes) {
  HWND window = Open(0);
  SetFocus(RaceChart.racePicker);
  HWND order[] = {RaceChart.referencePicker, RaceChart.saveButton, RaceChart.panes, RaceChart.racePicker};
  for (HWND next : order) {
    MSG tab = {};
    tab.hwnd = GetFocus();
    tab.message = WM_KEYDOWN;
    tab.wParam = VK_TAB;
    ASSERT_TRUE(IsRaceChartMessage(tab));
    Pump();
    EXPECT_EQ(GetFocus(), next);
  }
  (void)window;
}

TEST_F(RaceChartWindow, ARaceWithoutATraceIsSaidCalmly) {
  source.rows[0].trace = ChartTrace::kMissing;
  source.rows[0].samples.clear();
  source.rows.push_back(ConstantRace());
  source.rows[2].name = u"Race 3";
  source.rows[2].trace = ChartTrace::kUnreadable;
  source.rows[2].samples.clear();
  Open(0);
  EXPECT_EQ(RaceChart.notice,
            u"Race 1 has no trace: it was kept without one, so only its checkpoint times are known.");
  EXPECT_TRUE(RaceChart.data.reference.drawn);
  // An unreadable trace: told for that race only; the reference is drawn as ever.
  Open(2);
  EXPECT_EQ(RaceChart.notice, u"The trace of Race 3 cannot be read: it was written by a later Lapscope, or is damaged.");
  EXPECT_TRUE(RaceChart.data.reference.drawn);
  Open(1);
  EXPECT_EQ(RaceChart.notice, u"");
  EXPECT_TRUE(RaceChart.data.race.drawn);
}

TEST_F(RaceChartWindow, TheSavedPngHoldsTheChartsPixels) {
  Open(0);
  MouseMove(ColumnOf(1500));
  RenderRaceChart();
  const std::wstring path = DataFolderForTests + L"chart.png";
  ASSERT_TRUE(SaveRaceChartAs(path.c_str()));
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  ASSERT_TRUE(ReadPng(path.c_str(), width, height, pixels));
  ASSERT_EQ(width, RaceChart.bitmap.Width());
  ASSERT_EQ(height, RaceChart.bitmap.Height());
  size_t differing = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) differing += pixels[size_t(y) * size_t(width) + size_t(x)] != RaceChart.bitmap.Pixel(x, y);
  EXPECT_EQ(differing, 0u);
  // Into a folder that is not there: the system's error, and nothing written.
  const std::wstring missing = DataFolderForTests + L"no such folder\\chart.png";
  EXPECT_EQ(SaveChartPng(RaceChart.bitmap, missing.c_str()), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(missing.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(RaceChartWindow, TheCopyPutsTheChartOnTheClipboardAsADib) {
  Open(0);
  RenderRaceChart();
  ASSERT_TRUE(CopyChartToClipboard(RaceChart.window, RaceChart.bitmap));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_DIB);
  ASSERT_TRUE(data);
  const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(data));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->biWidth, RaceChart.bitmap.Width());
  EXPECT_EQ(header->biHeight, RaceChart.bitmap.Height());
  EXPECT_EQ(header->biBitCount, 24);
  // The bottom-left pixel comes first.
  const uint8_t* bits = reinterpret_cast<const uint8_t*>(header + 1);
  const uint32_t first = uint32_t(bits[2]) << 16 | uint32_t(bits[1]) << 8 | bits[0];
  EXPECT_EQ(first, RaceChart.bitmap.Pixel(0, RaceChart.bitmap.Height() - 1));
  GlobalUnlock(data);
  CloseClipboard();
}

TEST_F(RaceChartWindow, ThePlacementIsStoredAndRestored) {
  HWND window = Open(0);
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  GetWindowPlacement(window, &placement);
  placement.rcNormalPosition = RECT{60, 50, 760, 610};
  placement.showCmd = SW_SHOWNORMAL;
  SetWindowPlacement(window, &placement);
  CloseRaceChart();
  DrainMessages();
  EXPECT_EQ(RaceChart.window, nullptr);
  DWORD type = 0;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadSetting(L"ChartPlacement", type, bytes));
  EXPECT_EQ(type, DWORD(REG_BINARY));
  EXPECT_EQ(bytes.size(), 44u);
  window = Open(0);
  WINDOWPLACEMENT restored = {};
  restored.length = sizeof restored;
  GetWindowPlacement(window, &restored);
  EXPECT_EQ(restored.rcNormalPosition.left, 60);
  EXPECT_EQ(restored.rcNormalPosition.top, 50);
  EXPECT_EQ(restored.rcNormalPosition.right, 760);
  EXPECT_EQ(restored.rcNormalPosition.bottom, 610);
}

TEST_F(RaceChartWindow, BadStoredPlacementGivesTheDefault) {
  const int beyond = GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN) + 50;
  WINDOWPLACEMENT offScreen = {};
  offScreen.length = sizeof offScreen;
  offScreen.showCmd = SW_SHOWNORMAL;
  offScreen.rcNormalPosition = RECT{beyond, 10, beyond + 500, 400};
  uint8_t garbage[44];
  for (int i = 0; i < 44; ++i) garbage[i] = uint8_t(0xA5 + 7 * i);
  struct Case {
    const char* name;
    const void* bytes;
    DWORD size;
  } cases[] = {{"off every monitor", &offScreen, 44}, {"40 bytes", &offScreen, 40}, {"noise", garbage, 44}};
  for (const Case& c : cases) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"ChartPlacement", 0, REG_BINARY, static_cast<const BYTE*>(c.bytes), c.size);
    RegCloseKey(key);
    HWND window = Open(0);
    ASSERT_TRUE(window) << c.name;
    RECT r = {};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.right - r.left, MulDiv(960, RaceChart.dpi, 96)) << c.name;
    EXPECT_EQ(r.bottom - r.top, MulDiv(720, RaceChart.dpi, 96)) << c.name;
    CloseRaceChart();
    DrainMessages();
    DeleteSettingsKey();
  }
}

// The race under way is taken in a few times a second while it drives on; the reference is
// read again only when a new race begins (the race that ended may have become the best).
TEST_F(RaceChartWindow, TheRaceUnderWayIsFollowedLive) {
  source.underWay = ConstantRace();
  source.underWay.name = u"Race under way";
  source.underWay.samples.resize(1000);  // ten seconds in
  source.underWay.checkpointTimes.clear();
  Open(-1);
  EXPECT_EQ(RaceChart.race.name, u"Race under way");
  const auto driven = [] { return RaceChart.data.race.x.empty() ? 0.0 : double(RaceChart.data.race.x.back()); };
  // Handles messages, the chart's timer among them, until `done` or `ms` passed.
  const auto pumpUntil = [](auto done, ULONGLONG ms = 3000) {
    const ULONGLONG end = GetTickCount64() + ms;
    MSG message;
    while (!done() && GetTickCount64() < end) {
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
        if (GetTickCount64() >= end) break;
      }
      Sleep(10);
    }
  };
  const double before = driven();
  EXPECT_NEAR(before, 200 / 3.6 * 9.99, 1);
  const int referenceLoads = source.personalBestLoads;
  source.underWay.samples = ConstantRace().samples;
  source.underWay.samples.resize(2000);
  source.underWay.checkpointTimes.resize(1, ConstantRace().checkpointTimes[0]);
  pumpUntil([&] { return driven() > before + 1; });
  EXPECT_NEAR(driven(), 200 / 3.6 * 19.99, 1);
  // Nothing new for four of its periods: the chart looks at the race each time, but is neither
  // laid out nor read again. Only its timer runs meanwhile: a paint would clear the mark that
  // a new layout sets.
  Pump();
  RaceChart.stale = false;
  const int looks = source.underWayLoads;
  const ULONGLONG end = GetTickCount64() + 4 * kLiveChartMs + kLiveChartMs / 2;
  MSG message;
  while (GetTickCount64() < end) {
    while (PeekMessageW(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(10);
  }
  EXPECT_GE(source.underWayLoads - looks, 3) << "the chart's timer did not run";
  EXPECT_FALSE(RaceChart.stale) << "laid out again with nothing new";
  EXPECT_EQ(source.personalBestLoads, referenceLoads);

  // A new race: back to its start, and the personal best read again.
  source.underWay.samples.resize(300);
  source.underWay.checkpointTimes.clear();
  pumpUntil([&] { return driven() < before; });
  EXPECT_NEAR(driven(), 200 / 3.6 * 2.99, 1);
  EXPECT_GT(source.personalBestLoads, referenceLoads);
}

}  // namespace
