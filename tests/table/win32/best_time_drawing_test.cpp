// Best times drawn in the main window's real list view: the colours each cell is given while
// the list view really paints, after sorting, renaming and deleting rows, and with Highlight
// Best Times off; and the pace read-out in the pace bar's text.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/win32/list_view_reading.h"
#include "common/win32/race_window_fixture.h"
#include "monitor/format.h"
#include "monitor/monitor.h"
#include "monitor/pace.h"
#include "resource.h"
#include "shell/win32/commands.h"
#include "table/best_times.h"
#include "table/sorting.h"
#include "table/win32/best_time_drawing.h"
#include "table/win32/list_view_table.h"
#include "telemetry/telemetry_block.h"
#include "common/win32/win_fixture.h"

namespace {

// What the race table was told to paint each cell with, caught on its way back from the
// main window's procedure.
struct Painted {
  COLORREF text, back;
};
std::map<std::pair<int, int>, Painted> PaintedCells;
int TablePaints = 0;
WNDPROC MainProc = nullptr;

LRESULT CALLBACK WatchCustomDraw(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CallWindowProcW(MainProc, window, message, wParam, lParam);
  if (message == WM_NOTIFY) {
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
    if (draw->nmcd.hdr.idFrom == IDC_RACE_LIST && draw->nmcd.hdr.code == NM_CUSTOMDRAW) {
      if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) ++TablePaints;
      if (draw->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM))
        PaintedCells[{int(draw->nmcd.dwItemSpec), draw->iSubItem}] = Painted{draw->clrText, draw->clrTextBk};
    }
  }
  return result;
}

class BestTimesInMainWindow : public RaceWindowTest {
 protected:
  void SetUp() override {
    OpenRaceWindow();
    ASSERT_NE(window, nullptr);
    MainProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchCustomDraw)));
    SetWindowPos(window, nullptr, 0, 0, 1700, 500, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Settings.Columns = kColumnSectorTimes | kColumnCheckpointTimes | kColumnRaceTime | kColumnTopSpeed;
    Publish();
  }
  void Start() {
    WriteU32(block, kOffCheckpointCount, 0);
    WriteI32(block, kOffRaceTime, 0);
    WriteI32(block, kOffRaceState, kRaceRunning);
    Publish();
  }
  void Pass(uint32_t k, int32_t time, int32_t speed, bool finish = false) {
    WriteI32(block, kOffCheckpointTimes + 4 * (k - 1), time);
    WriteU32(block, kOffCheckpointCount, k);
    WriteI32(block, kOffRaceTime, time);
    WriteI32(block, kOffSpeed, speed);
    if (finish) WriteI32(block, kOffRaceState, kRaceFinished);
    Publish();
  }
  void Race(int32_t cp1, int32_t finish, int32_t speed) {
    Start();
    Pass(1, cp1, speed);
    Pass(2, finish, 100, true);
    WriteI32(block, kOffRaceState, kRaceBeforeStart);
    Publish();
  }
  // Lets the list view paint every row now, and returns what each cell was painted with.
  void Repaint() {
    PaintedCells.clear();
    TablePaints = 0;
    RedrawWindow(RaceTable, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
  // The mark a cell was painted as, read back from its colours.
  std::string PaintedAs(int row, int column) {
    auto found = PaintedCells.find({row, column});
    if (found == PaintedCells.end()) return "unpainted";
    const bool contrast = HighContrastOn();
    const struct {
      CellMark mark;
      const char* name;
    } marks[] = {{CellMark::Best, "best"}, {CellMark::Ahead, "ahead"}, {CellMark::Behind, "behind"},
                 {CellMark::AllTimeBest, "all-time"}};
    for (const auto& m : marks) {
      const CellLook look = LookOfMark(m.mark, contrast);
      if (found->second.text == look.text && found->second.back == look.back) return m.name;
    }
    return "-";
  }
  // Row by row, the marks of columns 1 to 6: Sector 1, CP 1, Sector 2, CP 2, Race Time, Top Speed.
  std::vector<std::string> PaintedRows() {
    Repaint();
    std::vector<std::string> rows;
    const int count = int(SendMessageW(RaceTable, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
      std::string marks = CellOf(RaceTable, row, 0) + ":";
      for (int column = 1; column <= 6; ++column) marks += " " + PaintedAs(row, column);
      rows.push_back(marks);
    }
    return rows;
  }
  std::string CellOf(HWND list, int row, int column) {
    wchar_t text[64] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    std::string narrow;
    for (const wchar_t* c = text; *c; ++c) narrow += char(*c);
    return narrow;
  }
  int StatusParts() { return int(SendMessageW(StatusBar, SB_GETPARTS, 0, 0)); }

};

using Rows = std::vector<std::string>;

TEST_F(BestTimesInMainWindow, CellsArePaintedByTheirMarksThroughSortRenameAndDelete) {
  Race(10000, 21000, 230);  // sectors 10.000 11.000
  Race(9000, 20500, 210);   // sectors  9.000 11.500
  Race(9500, 19500, 220);   // sectors  9.500 10.000
  EXPECT_EQ(PaintedRows(), (Rows{"1: - - - - - best", "2: best best - - - -", "3: - - best best best -"}));
  EXPECT_EQ(PaceBarWindowText(), L"CP 2 -1.000  Best 0:19.500  Optimal 0:19.000");

  // A race under way: ahead at its first checkpoint, behind at its second.
  Start();
  Pass(1, 9400, 200);
  Pass(2, 19600, 200);
  EXPECT_EQ(PaintedRows(), (Rows{"1: - - - - - best", "2: best best - - - -", "3: - - best best best -",
                                 "4: ahead ahead behind behind - -"}));
  EXPECT_EQ(PaceBarWindowText(), L"CP 2 +0.100  Best 0:19.500  Optimal 0:19.000");
  WriteI32(block, kOffRaceState, kRaceBeforeStart);  // given up: removed
  Publish();

  // Sorted by race time, the marks move with their rows.
  ASSERT_TRUE(SortByColumn(&RaceTableView, 5));
  EXPECT_EQ(PaintedRows(), (Rows{"3: - - best best best -", "2: best best - - - -", "1: - - - - - best"}));

  // A new label changes no mark.
  LVITEMW label{};
  label.iSubItem = 0;
  label.pszText = const_cast<wchar_t*>(L"42");
  SendMessageW(RaceTable, LVM_SETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&label));
  EXPECT_EQ(PaintedRows()[0], "42: - - best best best -");

  // Deleting the best race hands its marks on.
  SendMessageW(window, WM_COMMAND, IDM_SELECT_ALL, 0);
  LVITEMW unselect{};
  unselect.stateMask = LVIS_SELECTED;
  SendMessageW(RaceTable, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&unselect));
  SendMessageW(RaceTable, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&unselect));
  SendMessageW(window, WM_COMMAND, IDM_DELETE, 0);
  EXPECT_EQ(PaintedRows(), (Rows{"2: best best - best best -", "1: - - best - - best"}));
  EXPECT_EQ(PaceBarWindowText(), L"CP 2 +0.100  Best 0:20.500  Optimal 0:20.000")
      << "the last race's difference stays until the next start";
}

// With bests remembered from earlier sittings, cells that equal or beat the best of all time are
// painted apart, in finished races and in the race under way; View > Compare With picks the
// reference of the pace.
TEST_F(BestTimesInMainWindow, BestsOfAllTimeArePaintedApartAndCompareWithPicksTheReference) {
  MapBests remembered;
  remembered.checkpointCount = 2;
  remembered.hasPersonalBest = true;
  remembered.personalBestTime = 20000;
  remembered.personalBestCheckpoints = {9500, 20000};
  remembered.bestSectors = {9000, 10000};
  remembered.hasBestSector = {true, true};
  remembered.hasBestTopSpeed = true;
  remembered.bestTopSpeed = 220;
  RememberMapBests({remembered});
  RefreshBestTimesAndPace();
  EXPECT_EQ(PaceBarWindowText(), L"PB 0:20.000  Sum of Best 0:19.000");

  Race(10000, 21000, 230);  // sectors 10.000 11.000, the fastest car of all time
  Race(9000, 19500, 210);   // sectors  9.000 10.500, a new personal best
  EXPECT_EQ(PaintedRows(), (Rows{"1: - - - - - all-time", "2: all-time all-time best all-time all-time -"}));
  EXPECT_EQ(PaceBarWindowText(), L"CP 2 -0.500  PB 0:19.500  Sum of Best 0:19.000");

  SendMessageW(window, WM_COMMAND, IDM_COMPARE_SESSION_BEST, 0);
  EXPECT_EQ(Settings.CompareWith, uint32_t(kCompareSessionBest));
  Start();
  Pass(1, 8500, 200);  // a gold sector under way
  EXPECT_EQ(PaintedRows()[2], "3: all-time all-time - - - -");
  EXPECT_EQ(PaceBarWindowText(), L"CP 1 -0.500  Best 0:19.500  Optimal 0:19.500  Possible 0:18.500  Sum of Best 0:19.000");
  SendMessageW(window, WM_COMMAND, IDM_COMPARE_PERSONAL_BEST, 0);
  EXPECT_EQ(Settings.CompareWith, uint32_t(kComparePersonalBest));
  EXPECT_EQ(PaceBarWindowText(), L"CP 1 -0.500  PB 0:19.500  Possible 0:18.500  Sum of Best 0:19.000");
}

TEST_F(BestTimesInMainWindow, SwitchedOffNothingIsPaintedAndTheStatusPartsStay) {
  Race(10000, 21000, 230);
  Race(9000, 20500, 210);
  ASSERT_EQ(StatusParts(), kStatusPartCount);
  ASSERT_TRUE(DrawStatusFrame());
  std::vector<std::wstring> texts, tips;
  for (int part = 0; part < kStatusPartCount; ++part) {
    texts.push_back(StatusText(part));
    tips.push_back(StatusTip(part));
  }
  const std::vector<std::wstring> cells = RowOf(RaceTable, 1);

  SendMessageW(window, WM_COMMAND, IDM_HIGHLIGHT_BEST_TIMES, 0);
  EXPECT_EQ(Settings.HighlightBestTimes, 0u);
  Repaint();
  EXPECT_GT(TablePaints, 0);
  EXPECT_TRUE(PaintedCells.empty()) << "no cell is asked about";
  EXPECT_EQ(StatusParts(), kStatusPartCount);
  EXPECT_EQ(RowOf(RaceTable, 1), cells);
  for (int part = 0; part < kStatusPartCount; ++part) {
    EXPECT_EQ(StatusText(part), texts[size_t(part)]) << part;
    EXPECT_EQ(StatusTip(part), tips[size_t(part)]) << part;
  }

  // Races recorded meanwhile count as soon as it is back on.
  Race(8000, 20000, 200);
  ASSERT_TRUE(DrawStatusFrame());
  for (int part = 0; part < kStatusPartCount; ++part) {
    texts[size_t(part)] = StatusText(part);
    tips[size_t(part)] = StatusTip(part);
  }
  SendMessageW(window, WM_COMMAND, IDM_HIGHLIGHT_BEST_TIMES, 0);
  EXPECT_EQ(StatusParts(), kStatusPartCount);
  EXPECT_EQ(PaceBarWindowText(), L"CP 2 -0.500  Best 0:20.000  Optimal 0:19.000");
  EXPECT_EQ(PaintedRows()[2], "3: best best - best best -");
  for (int part = 0; part < kStatusPartCount; ++part) {
    EXPECT_EQ(StatusText(part), texts[size_t(part)]) << part;
    EXPECT_EQ(StatusTip(part), tips[size_t(part)]) << part;
  }
}

TEST_F(BestTimesInMainWindow, TheSettingIsStoredAndReadBack) {
  SendMessageW(window, WM_COMMAND, IDM_HIGHLIGHT_BEST_TIMES, 0);
  DestroyWindow(window);
  DrainMessages();
  DWORD stored = 7, size = sizeof stored;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Quorvel\\Lapscope", L"HighlightBestTimes", RRF_RT_REG_DWORD,
                         nullptr, &stored, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(stored, 0u);

  ResetBaseState();
  window = CreateHiddenMainWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Settings.HighlightBestTimes, 0u);
  EXPECT_EQ(StatusParts(), kStatusPartCount) << "the fifteen parts, whatever the setting";
}

}  // namespace

namespace {

// In the system's scheme, a light, a dark and the two usual high-contrast schemes, the four
// marks look different from each other and from an unmarked cell, and none draws its text in
// its own background colour.
TEST(BestTimeColours, EveryMarkIsDistinctAndReadable) {
  const struct {
    const char* name;
    SchemeColours colours;
    bool contrast;
  } schemes[] = {
      {"system", SystemScheme(), false},
      {"system as high contrast", SystemScheme(), true},
      {"light", {RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 120, 215), RGB(255, 255, 255), RGB(0, 102, 204)}, false},
      {"dark", {RGB(32, 32, 32), RGB(240, 240, 240), RGB(0, 120, 215), RGB(255, 255, 255), RGB(153, 235, 255)}, false},
      {"high contrast black", {RGB(0, 0, 0), RGB(255, 255, 255), RGB(26, 235, 255), RGB(0, 0, 0), RGB(255, 255, 0)}, true},
      {"high contrast white", {RGB(255, 255, 255), RGB(0, 0, 0), RGB(55, 0, 110), RGB(255, 255, 255), RGB(0, 0, 159)}, true},
  };
  for (const auto& scheme : schemes) {
    const SchemeColours& c = scheme.colours;
    EXPECT_FALSE(LookOfMarkIn(c, CellMark::None, scheme.contrast).marked);
    const CellLook looks[] = {LookOfMarkIn(c, CellMark::Best, scheme.contrast), LookOfMarkIn(c, CellMark::Ahead, scheme.contrast),
                              LookOfMarkIn(c, CellMark::Behind, scheme.contrast),
                              LookOfMarkIn(c, CellMark::AllTimeBest, scheme.contrast)};
    for (const CellLook& look : looks) {
      EXPECT_TRUE(look.marked);
      EXPECT_NE(look.text, look.back) << scheme.name;
      EXPECT_FALSE(look.text == c.windowText && look.back == c.window) << scheme.name;
    }
    for (int i = 0; i < 4; ++i) {
      for (int j = i + 1; j < 4; ++j) {
        EXPECT_FALSE(looks[i].text == looks[j].text && looks[i].back == looks[j].back) << scheme.name << i << j;
      }
    }
  }
  EXPECT_EQ(LookOfMark(CellMark::AllTimeBest, true).back, GetSysColor(COLOR_HOTLIGHT)) << "the system's own colours";
}

}  // namespace
