// The race chart of the real Lapscope.exe, opened as a user opens it: the races of
// tools/scenarios/best-times.scn driven (four complete races on Quarry Loop, the second the
// fastest, and a fifth still under way), then Race Chart on the third race's right-click menu.
// What the chart window shows is read from outside: its pickers, its read-out with the cursor
// at the finish and just before it, and both races' colours on the screen.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/expect_table.h"
#include "resource.h"

using namespace e2e;

namespace {

// The chart's colours on the usual schemes: the race blue, the race it is compared with orange.
constexpr COLORREF kRaceColour = RGB(0, 96, 208);
constexpr COLORREF kReferenceColour = RGB(232, 112, 0);

bool StartsWith(const std::wstring& text, const std::wstring& start) { return text.compare(0, start.size(), start) == 0; }

std::vector<std::wstring> Lines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  for (size_t at = 0; at <= text.size();) {
    const size_t end = std::min(text.find(L"\r\n", at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// How many of a window's pixel columns show each of the chart's colours, as the screen shows them.
struct ColoursOnScreen {
  int columns = 0;
  int race = 0;
  int reference = 0;
};
ColoursOnScreen ReadColoursOnScreen(HWND window) {
  ColoursOnScreen seen;
  RECT client{};
  if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) return seen;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  const int width = client.right, height = client.bottom;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (memory && bitmap && bits) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    // A DIB's pixel is 0x00RRGGBB, a COLORREF 0x00BBGGRR.
    auto dibPixel = [](COLORREF c) { return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c); };
    const uint32_t race = dibPixel(kRaceColour), reference = dibPixel(kReferenceColour);
    const uint32_t* pixels = static_cast<const uint32_t*>(bits);
    seen.columns = width;
    for (int x = 0; x < width; ++x) {
      bool hasRace = false, hasReference = false;
      for (int y = 0; y < height; ++y) {
        const uint32_t pixel = pixels[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF;
        hasRace |= pixel == race;
        hasReference |= pixel == reference;
      }
      seen.race += hasRace;
      seen.reference += hasReference;
    }
    SelectObject(memory, previous);
  }
  if (bitmap) DeleteObject(bitmap);
  if (memory) DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return seen;
}

class RaceChartE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteSettingsKey();
    ASSERT_TRUE(StartLapscope(lapscope));
    HWND main = WaitForMainWindow(lapscope.id());
    ASSERT_NE(main, nullptr);
    window = FindControls(main);
    reader.reset(new RemoteReader(lapscope.id()));
    ASSERT_TRUE(reader->ok());
    ASSERT_TRUE(WaitForStatusText(*reader, window.statusBar, 0, L"Waiting for the game..."));
  }
  void TearDown() override {
    if (lapscope.Running()) {
      CloseWindowFromOutside(window.main);
      EXPECT_EQ(lapscope.WaitForExit(), 0);
    }
    DeleteSettingsKey();
  }

  // The five rows, the first four finished; the race times of races 2 and 3 as the scenario
  // drives them.
  void ExpectRacesDriven() {
    Row titles;
    std::vector<Row> rows;
    size_t raceTime = 0;
    const bool driven = WaitUntil([&] {
      titles = reader->ColumnTitles(window.raceTable);
      rows = reader->Cells(window.raceTable);
      raceTime = size_t(std::find(titles.begin(), titles.end(), L"Race Time") - titles.begin());
      return rows.size() == 5 && raceTime < titles.size() && rows[3].size() == titles.size() &&
             !rows[3][raceTime].empty();
    }, 30000);
    ASSERT_TRUE(driven) << "five races, the fourth finished; " << rows.size() << " rows";
    EXPECT_EQ(rows[1][raceTime], L"0:03.800");
    EXPECT_EQ(rows[2][raceTime], L"0:03.900");
  }

  // Race Chart from a row's right-click menu, as a hand does it: the row clicked, then
  // right-clicked, and the menu's "Race Chart" picked by its letter.
  HWND OpenChartFromRowMenu(int row) {
    EXPECT_TRUE(BringToForeground(window.main));
    RECT r{};
    EXPECT_TRUE(reader->RowRect(window.raceTable, row, r));
    ClickAt(window.raceTable, r.left + 40, (r.top + r.bottom) / 2);
    ClickAt(window.raceTable, r.left + 40, (r.top + r.bottom) / 2, true);
    EXPECT_NE(WaitForTopWindow(lapscope.id(), L"#32768", nullptr, 5000), nullptr) << "the row's menu shows";
    PressKey('C');
    return WaitForTopWindow(lapscope.id(), L"LapscopeRaceChart", L"Race Chart - Lapscope");
  }

  Process lapscope;
  LapscopeWindow window;
  std::unique_ptr<RemoteReader> reader;
};

// Race 3 (0:03.900) against the personal best, race 2 (0:03.800; nothing else is remembered of
// the map, or the same race of an earlier run of this test). The read-out names both races with
// their values where the cursor stands, and the gap; a race that could not be drawn (no trace,
// not found, the notice in its place) has no line there. Both colours run across the panes:
// the plot, all but the value labels' margin, holds both races' lines.
TEST_F(RaceChartE2E, RowsChartAgainstThePersonalBestShowsBothRaces) {
  const long played = PlayStoppingAtEchoes(L"best-times.scn", L"--once", [&](const std::string& echo) {
    if (echo != "five races driven") return;
    ASSERT_NO_FATAL_FAILURE(ExpectRacesDriven());

    HWND chart = OpenChartFromRowMenu(2);
    ASSERT_NE(chart, nullptr) << "Race Chart on the row's menu opens the chart";
    EXPECT_TRUE(IsWindowVisible(chart));
    EXPECT_EQ(Utf8(WindowText(GetDlgItem(chart, IDC_CHART_RACE))), "Race 3");
    EXPECT_EQ(Utf8(WindowText(GetDlgItem(chart, IDC_CHART_REFERENCE))), "Personal Best");

    // The mouse at the panes' right edge: the cursor at the end of the course, the finish,
    // where each race's last sample stands: its race time and its last speed.
    HWND panes = GetDlgItem(chart, IDC_CHART_PANES);
    HWND readout = GetDlgItem(chart, IDC_CHART_READOUT);
    RECT client{};
    ASSERT_TRUE(GetClientRect(panes, &client));
    std::vector<std::wstring> lines;
    auto shown = [&] {
      std::string text;
      for (const std::wstring& line : lines) text += Utf8(line) + " | ";
      return text;
    };
    const bool readAtFinish = WaitUntil([&] {
      MoveMouseTo(panes, client.right - 2, client.bottom / 2);
      lines = Lines(WindowText(readout));
      return lines.size() == 3 && StartsWith(lines[1], L"Race 3: 0:03.900, 262 km/h, ") &&
             StartsWith(lines[2], L"Personal Best: 0:03.800, 255 km/h, ");
    }, 10000);
    EXPECT_TRUE(readAtFinish) << "the read-out at the finish: " << shown();

    // Then leftwards a column at a time to the last samples before the finish, where the gap
    // is known. All through the last stretch the race is behind: 0.080 at the second
    // checkpoint, 0.100 at the finish, and up to 0.103 between, where it is still the slower.
    int x = client.right - 2;
    double gap = 0;
    const bool gapShown = WaitUntil([&] {
      MoveMouseTo(panes, x, client.bottom / 2);
      x = std::max(0, x - 1);
      lines = Lines(WindowText(readout));
      const size_t at = lines.empty() ? std::wstring::npos : lines[0].find(L": gap ");
      if (lines.size() != 3 || at == std::wstring::npos) return false;
      gap = std::wcstod(lines[0].c_str() + at + 6, nullptr);
      return true;
    }, 10000);
    ASSERT_TRUE(gapShown) << "a gap near the finish: " << shown();
    EXPECT_GE(gap, 0.080) << shown();
    EXPECT_LE(gap, 0.105) << shown();
    EXPECT_TRUE(StartsWith(lines[1], L"Race 3: 0:03.")) << shown();
    EXPECT_TRUE(StartsWith(lines[2], L"Personal Best: 0:03.")) << shown();

    ColoursOnScreen colours;
    const bool bothDrawn = WaitUntil([&] {
      colours = ReadColoursOnScreen(panes);
      return colours.race > colours.columns * 3 / 4 && colours.reference > colours.columns * 3 / 4;
    }, 10000);
    EXPECT_TRUE(bothDrawn) << "of " << colours.columns << " columns, " << colours.race << " show the race's blue and "
                           << colours.reference << " the reference's orange";
  });
  EXPECT_EQ(played, 0);
}

}  // namespace
