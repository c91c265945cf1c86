// The best-time colours as they reach the screen: a shown main window fed through the polling
// loop's own step, and after every checkpoint, race end and deletion the race table's pixels
// must be those of a full redraw. A row whose marks change but which is never drawn again
// keeps its old colours on the screen, however right the marks themselves are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/win32/fake_game.h"
#include "common/win32/list_view_reading.h"
#include "common/win32/race_window_fixture.h"
#include "resource.h"
#include "shell/win32/polling_loop.h"
#include "table/best_times.h"
#include "table/sorting.h"
#include "table/win32/list_view_table.h"
#include "common/win32/window_pixels.h"

namespace {

class BestTimesOnScreen : public RaceWindowTest {
 protected:
  void SetUp() override {
    OpenRaceWindow();
    ASSERT_NE(window, nullptr);
    Settings.Columns = kColumnMapName | kColumnSectorTimes | kColumnCheckpointTimes | kColumnRaceTime |
                       kColumnTopSpeed | kColumnRespawns;
    SetWindowPos(window, nullptr, 0, 0, 1500, 500, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    WriteText(block, kMapNameSlot, "Harbour Sprint");
    ASSERT_TRUE(game.Create(4096));
    game.Publish(block);
    ASSERT_FALSE(PollTelemetry(link, pair)) << "the first cycle attaches";
    ASSERT_NE(link.view, nullptr);
    Update();
    PumpPaints();
  }
  void TearDown() override {
    ReleaseTelemetry(link);
    RaceWindowTest::TearDown();
  }
  // The block as the game's next publication, taken in by one cycle of the polling loop.
  void Update() {
    WriteU32(block, kOffUpdateCounter, ReadU32(block, kOffUpdateCounter) + 1);
    game.Publish(block);
    ASSERT_TRUE(PollTelemetry(link, pair));
  }
  void Start() {
    WriteU32(block, kOffCheckpointCount, 0);
    WriteI32(block, kOffRaceTime, 0);
    WriteI32(block, kOffRaceState, kRaceRunning);
    Update();
  }
  // Checkpoint k at `time`; the last one of a race is its finish.
  void Pass(uint32_t k, int32_t time, int32_t speed, bool finish = false) {
    WriteI32(block, kOffCheckpointTimes + 4 * (k - 1), time);
    WriteU32(block, kOffCheckpointCount, k);
    WriteI32(block, kOffRaceTime, time);
    WriteI32(block, kOffSpeed, speed);
    if (finish) WriteI32(block, kOffRaceState, kRaceFinished);
    Update();
  }
  void BackToTheStart() {
    WriteI32(block, kOffRaceState, kRaceBeforeStart);
    Update();
  }
  // A race through its checkpoints to the finish, the screen checked at each of them; the
  // speed at each is 200 km/h and `topSpeed` at the last.
  void Race(const std::string& name, const std::vector<int32_t>& checkpoints, int32_t topSpeed) {
    Start();
    ExpectScreenAsFullRedraw(name + " started");
    for (size_t i = 0; i < checkpoints.size(); ++i) {
      const bool finish = i + 1 == checkpoints.size();
      Pass(uint32_t(i + 1), checkpoints[i], finish ? topSpeed : 200, finish);
      ExpectScreenAsFullRedraw(name + (finish ? " finished" : " at CP " + std::to_string(i + 1)));
    }
    BackToTheStart();
    ExpectScreenAsFullRedraw(name + " back at the start");
  }
  // Once the waiting paints are done, the table on the screen must be what it draws when
  // all of it is drawn again.
  void ExpectScreenAsFullRedraw(const std::string& after) {
    const RedrawDifference difference = DifferenceFromFullRedraw(RaceTable);
    if (difference.pixels == 0) return;
    LVHITTESTINFO hit{};
    hit.pt = difference.first;
    SendMessageW(RaceTable, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    ADD_FAILURE() << "after " << after << ", " << difference.pixels << " pixels differ from a full redraw, the first at ("
                  << hit.pt.x << ", " << hit.pt.y << ") in row " << hit.iItem << ", column " << hit.iSubItem;
  }
  // The marks of a row as the best times hold them, one letter a column: b(est), a(head),
  // (be)h(ind) or '.'; so that a test also shows that there were marks to draw.
  std::string MarksOf(int row) {
    std::string marks;
    for (int column = 1; column < ColumnsOf(RaceTable); ++column) {
      const CellMark mark = MarkOfCellAt(&RaceTableView, row, column);
      marks += mark == CellMark::Best ? 'b' : mark == CellMark::Ahead ? 'a' : mark == CellMark::Behind ? 'h' : '.';
    }
    return marks;
  }
  void SelectOnly(int row) {
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED;
    SendMessageW(RaceTable, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_SELECTED;
    SendMessageW(RaceTable, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&item));
  }

  FakeGame game;
  TelemetryLink link;
};

// Columns: Map Name, then per checkpoint Sector k and CP k, then Race Time, Top Speed, Respawns.

// On a fresh map the first complete race holds every best time, the ones whose columns came
// before its finish too; they stay drawn so while the next race runs.
TEST_F(BestTimesOnScreen, TheOnlyCompleteRaceIsDrawnBestInEveryTime) {
  Race("the first race", {10000, 21000, 33000}, 230);
  EXPECT_EQ(MarksOf(0), ".bbbbbbbb.");

  Start();
  ExpectScreenAsFullRedraw("the second race started");
  Pass(1, 9500, 200);
  ExpectScreenAsFullRedraw("the second race at CP 1");
  Pass(2, 21500, 200);
  ExpectScreenAsFullRedraw("the second race at CP 2");
  EXPECT_EQ(MarksOf(0), ".bbbbbbbb.");
  EXPECT_EQ(MarksOf(1), ".aahh.....");
}

// The demo's sequence: a race, then one with the very same times, which ties it everywhere.
TEST_F(BestTimesOnScreen, AnIdenticalSecondRaceSharesEveryBestTime) {
  const std::vector<int32_t> checkpoints = {7100, 15250, 22400, 30900, 38050, 46300};
  Race("the first race", checkpoints, 251);
  Race("the identical race", checkpoints, 251);
  const std::string allBest(6 * 2 + 2, 'b');
  EXPECT_EQ(MarksOf(0), "." + allBest + ".");
  EXPECT_EQ(MarksOf(1), "." + allBest + ".");
}

// Between races the rows are sorted, one is renamed and the best one is deleted: each time,
// and through the races after, the screen shows what a full redraw shows.
TEST_F(BestTimesOnScreen, SortRenameAndDeleteBetweenRaces) {
  Race("race 1", {10000, 21000}, 230);  // sectors 10.000 11.000
  Race("race 2", {9000, 20500}, 210);   // sectors  9.000 11.500
  ASSERT_TRUE(SortByColumn(&RaceTableView, 6));  // by race time: 2, 1
  ExpectScreenAsFullRedraw("the sort");
  ASSERT_EQ(CellOf(RaceTable, 0, 0), L"2");

  SelectOnly(0);
  SendMessageW(window, WM_COMMAND, IDM_RENAME, 0);
  HWND edit = reinterpret_cast<HWND>(SendMessageW(RaceTable, LVM_GETEDITCONTROL, 0, 0));
  ASSERT_NE(edit, nullptr);
  SetWindowTextW(edit, L"42");
  SendMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
  ExpectScreenAsFullRedraw("the rename");
  ASSERT_EQ(CellOf(RaceTable, 0, 0), L"42");

  Race("race 3", {9500, 19500}, 220);  // sectors 9.500 10.000: the best race now
  EXPECT_EQ(MarksOf(2), "...bbb..");

  // The best race goes: its marks go to the two left.
  SelectOnly(2);
  SendMessageW(window, WM_COMMAND, IDM_DELETE, 0);
  ExpectScreenAsFullRedraw("deleting the best race");
  EXPECT_EQ(MarksOf(0), ".bb.bb..");
  EXPECT_EQ(MarksOf(1), "...b..b.");

  // A race under way when a row is deleted: its pace marks follow the new reference.
  Start();
  Pass(1, 9700, 200);
  ExpectScreenAsFullRedraw("race 4 at CP 1");
  SelectOnly(0);
  SendMessageW(window, WM_COMMAND, IDM_DELETE, 0);
  ExpectScreenAsFullRedraw("deleting the best race under a running one");
  Pass(2, 20000, 240, true);
  ExpectScreenAsFullRedraw("race 4 finished");
  BackToTheStart();
  ExpectScreenAsFullRedraw("race 4 back at the start");

  SendMessageW(window, WM_COMMAND, IDM_DELETE_ALL, 0);
  ExpectScreenAsFullRedraw("deleting all");
}

// A column retitled by a change of the columns shown, and the highlighting switched off and on.
TEST_F(BestTimesOnScreen, ARetitledColumnAndTheSettingSwitched) {
  Race("race 1", {10000, 21000}, 230);
  Race("race 2", {9000, 20500}, 210);
  SendMessageW(window, WM_COMMAND, IDM_HIGHLIGHT_BEST_TIMES, 0);
  ExpectScreenAsFullRedraw("the highlighting switched off");
  SendMessageW(window, WM_COMMAND, IDM_HIGHLIGHT_BEST_TIMES, 0);
  ExpectScreenAsFullRedraw("the highlighting switched on");
  EXPECT_EQ(MarksOf(1), ".bb.bb..");

  // Without sector times, the next race's CP 1 goes where Sector 1 stood: the sector times
  // below that title no longer compete.
  SendMessageW(window, WM_COMMAND, IDM_VIEW_SECTOR_TIMES, 0);
  ASSERT_EQ(Settings.Columns & kColumnSectorTimes, 0u);
  Race("race 3", {9500, 19500}, 220);
  EXPECT_EQ(TitleOf(RaceTable, 2), L"CP 1");
  EXPECT_EQ(MarksOf(0), "......b.");
  EXPECT_EQ(MarksOf(1), "........");
  EXPECT_EQ(MarksOf(2), ".bbbb...");

  // Another map: the table starts over.
  WriteText(block, kMapIdentifierSlot, "TestTrackB");
  Update();
  ExpectScreenAsFullRedraw("a map change");
  Race("the first race on the new map", {8000, 17000}, 200);
}

}  // namespace
