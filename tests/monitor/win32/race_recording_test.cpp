// Race recording into the main window's real list view, with the system clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/win32/list_view_reading.h"
#include "common/win32/race_window_fixture.h"
#include "monitor/format.h"
#include "monitor/monitor.h"
#include "monitor/race_stats.h"
#include "monitor/win32/local_clock.h"
#include "resource.h"
#include "shell/win32/commands.h"
#include "table/race_table.h"
#include "table/win32/list_view_table.h"
#include "telemetry/telemetry_block.h"
#include "common/win32/win_fixture.h"

namespace {

using Texts = std::vector<std::wstring>;

// Pads month and day to two digits, so 7 March 2024 reads 2024-03-07, the form the Date cell is
// compared with.
std::wstring DateText(const SYSTEMTIME& t) {
  wchar_t text[32];
  std::swprintf(text, 32, L"%02u-%02u-%02u", t.wYear, t.wMonth, t.wDay);
  return text;
}
// Every field has two digits, so comparing two of these texts as strings orders them as times of
// one day; the range check on the Time cell relies on that.
std::wstring TimeText(const SYSTEMTIME& t) {
  wchar_t text[32];
  std::swprintf(text, 32, L"%02u:%02u:%02u", t.wHour, t.wMinute, t.wSecond);
  return text;
}

class RecordingInMainWindow : public RaceWindowTest {
 protected:
  // The tests end a race by its state, not by reaching these counts: one finishes at checkpoint 2,
  // another at checkpoint 5.
  void SetUp() override {
    OpenRaceWindow();
    ASSERT_NE(window, nullptr);
    WriteText(block, kMapNameSlot, "Test Track");
    WriteU32(block, kOffCheckpointsPerLap, 3);
    WriteU32(block, kOffLapsPerRace, 1);
    Publish();
  }
  void State(int32_t state) {
    WriteI32(block, kOffRaceState, state);
    Publish();
  }
  // k counts from 1, and its time goes into the k-th 4-byte slot: k = 2 writes at offset +4. Times
  // run from the race's start, not from the previous checkpoint. Time, count and finish go out in
  // a single Publish, so the monitor meets them as one update.
  void Checkpoint(uint32_t k, int32_t time, bool finish = false) {
    WriteI32(block, kOffCheckpointTimes + 4 * (k - 1), time);
    WriteU32(block, kOffCheckpointCount, k);
    WriteI32(block, kOffRaceTime, time);
    if (finish) WriteI32(block, kOffRaceState, kRaceFinished);
    Publish();
  }
  // The zeros are written before State publishes, so the running state arrives together with them.
  // Checkpoint times of an earlier race stay in the block; only the count is reset.
  void Start() {
    WriteU32(block, kOffCheckpointCount, 0);
    WriteI32(block, kOffRaceTime, 0);
    State(kRaceRunning);
  }

};

TEST_F(RecordingInMainWindow, TheMainWindowBindsItsListViewAndTheClock) {
  EXPECT_EQ(Outputs.RaceTable, &RaceTableView);
  EXPECT_EQ(RaceTableView.listView, RaceTable);
  EXPECT_EQ(Outputs.LocalClock, &LocalClockView);
}

TEST_F(RecordingInMainWindow, RecordsRacesIntoTheListView) {
  Settings.Columns = 0xFFFF;
  SYSTEMTIME before, after;
  // Read on both sides of Start, so the clock reading stored in the row must lie between the two.
  GetLocalTime(&before);
  Start();
  GetLocalTime(&after);
  // Not published here; the speed goes out with the Checkpoint that follows.
  WriteI32(block, kOffSpeed, 210);
  WriteI32(block, kOffRespawns, 1);
  Checkpoint(1, 12340);
  WriteI32(block, kOffSpeed, 250);
  Checkpoint(2, 25670, true);

  // Six leading columns, three for each checkpoint passed and eight totals: 6 + 2 * 3 + 8 = 20.
  EXPECT_EQ(TitlesOf(RaceTable), (Texts{L"Race", L"Map Identifier", L"Map Name", L"Player Model", L"Date", L"Time",
                                        L"Sector 1", L"CP 1", L"Speed CP1", L"Sector 2", L"CP 2", L"Speed CP2",
                                        L"Race Time", L"Top Speed", L"Respawns", L"Rumbles", L"Gearchanges",
                                        L"Brakes Used", L"Fullspeed", L"Wheel Slip"}));
  ASSERT_EQ(SendMessageW(RaceTable, LVM_GETITEMCOUNT, 0, 0), 1);
  Texts row = RowOf(RaceTable, 0);
  ASSERT_EQ(row.size(), 20u);
  // Date and Time are the local clock's, read once at the start.
  EXPECT_TRUE(row[4] == DateText(before) || row[4] == DateText(after)) << row[4];
  // Past midnight the later time is the smaller text, so the range is not held against a pair of
  // different dates.
  EXPECT_TRUE((TimeText(before) <= row[5] && row[5] <= TimeText(after)) || DateText(before) != DateText(after))
      << row[5];
  row[4] = row[5] = L"";
  // Sector 2 is the difference of the checkpoint times, 25670 - 12340 = 13330, while Top Speed is
  // the higher of 210 and 250.
  EXPECT_EQ(row, (Texts{L"1", L"TestTrackA", L"Test Track", L"CanyonCar", L"", L"", L"0:12.340", L"0:12.340",
                        L"210 km/h", L"0:13.330", L"0:25.670", L"250 km/h", L"0:25.670", L"250 km/h", L"1", L"0",
                        L"0", L"0", L"0 %", L"0 %"}));
  // A list view keeps its first column left-aligned, hence the separate check.
  EXPECT_EQ(AlignmentOf(RaceTable, 0), LVCFMT_LEFT);
  for (int column = 1; column < 20; ++column) {
    EXPECT_EQ(AlignmentOf(RaceTable, column), LVCFMT_CENTER) << column;
    EXPECT_EQ(WidthOf(RaceTable, column), ReferenceWidthOf(RaceTable, column)) << column;
  }
  LVITEMW item{};
  item.mask = LVIF_IMAGE | LVIF_PARAM;
  ASSERT_TRUE(SendMessageW(RaceTable, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  EXPECT_EQ(item.iImage, 0);
  EXPECT_EQ(item.lParam, 1);

  // A restart after one checkpoint removes that race's row; a new map empties the table.
  State(kRaceBeforeStart);
  // The finished race keeps its row; this second one is abandoned unfinished, so its row goes and
  // the race number falls back to 1.
  Start();
  Checkpoint(1, 9000);
  EXPECT_EQ(SendMessageW(RaceTable, LVM_GETITEMCOUNT, 0, 0), 2);
  State(kRaceBeforeStart);
  EXPECT_EQ(SendMessageW(RaceTable, LVM_GETITEMCOUNT, 0, 0), 1);
  EXPECT_EQ(Monitor.RaceNumber, 1);
  WriteText(block, kMapIdentifierSlot, "SecondTrack");
  Publish();
  EXPECT_EQ(SendMessageW(RaceTable, LVM_GETITEMCOUNT, 0, 0), 0);
  EXPECT_EQ(ColumnsOf(RaceTable), 0);
  EXPECT_EQ(Monitor.RaceNumber, 0);
}

// Every column of a table with all columns on, over two races of several checkpoints: after
// each cell's fit and after Autofit Column Widths, every title is drawn whole and every width
// is the full measurement's.
TEST_F(RecordingInMainWindow, NoTitleIsDrawnCutAfterAnyFit) {
  Settings.Columns = 0xFFFF;
  // Column 0 is checked for its title only, the others for their exact width too.
  auto expectFitted = [&](const std::string& when) {
    SCOPED_TRACE(when);
    for (int column = 0; column < ColumnsOf(RaceTable); ++column) {
      const std::wstring title = TitleOf(RaceTable, column);
      EXPECT_TRUE(TitleDrawnWhole(RaceTable, column)) << std::string(title.begin(), title.end());
      if (column > 0) {
        EXPECT_EQ(WidthOf(RaceTable, column), ReferenceWidthOf(RaceTable, column)) << column;
      }
    }
  };
  // The second race brings longer texts, 301 km/h after 99 km/h, so columns already fitted have to
  // grow.
  for (int race = 1; race <= 2; ++race) {
    Start();
    for (uint32_t k = 1; k <= 5; ++k) {
      WriteI32(block, kOffSpeed, race == 1 ? 99 : 301);
      Checkpoint(k, int32_t(k) * (race == 1 ? 9000 : 61000), k == 5);
      expectFitted("race " + std::to_string(race) + ", checkpoint " + std::to_string(k));
    }
    State(kRaceBeforeStart);
  }
  // 6 + 5 * 3 + 8 columns; this also shows that the loops over the columns had something to check.
  ASSERT_EQ(ColumnsOf(RaceTable), 29);
  // Squeezed to 5 pixels first, so that fitting widths afterwards can only come from the command.
  for (int column = 0; column < ColumnsOf(RaceTable); ++column)
    SendMessageW(RaceTable, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(5, 0));
  RunCommand({window, RaceTable}, IDM_AUTOFIT);
  expectFitted("after Autofit Column Widths");
}

}  // namespace
