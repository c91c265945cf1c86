// The race chart's races as the program hands them over: a row's race and trace read back from
// the real race store, an unreadable trace told for its race only, the race under way.
#include "shell/win32/race_chart_source.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "base/utf8.h"
#include "common/win32/win_fixture.h"
#include "monitor/monitor.h"
#include "table/race_table.h"

namespace {

// Each test puts races into the real race store and a row for each into the race table, then asks
// a RaceChartSource for them by row index. The row's id, saved with the race, is what leads from a
// row to its race and trace. The store and the table are program-wide state, so they are reset
// around each test.
class RaceChartSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    window = CreateHiddenMainWindow();
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp failed, so the window may be null here.
    if (window && IsWindow(window)) DestroyWindow(window);
    DrainMessages();
    ResetRaceKeeping();
    DeleteSettingsKey();
  }

  // Race `number` in a row of its own, kept with a trace of 50 samples.
  static std::vector<TraceSample> KeepRaceWithRow(int number) {
    AddRaceRow(Outputs.RaceTable, number);
    std::vector<TraceSample> samples(50);
    for (size_t i = 0; i < samples.size(); ++i) {
      samples[i].raceTime = int32_t(i) * 10;
      // The number shifts the speeds, so race 1 starts at 101 and race 2 at 102, and a trace
      // handed to the wrong row shows.
      samples[i].speed = 100 + number + int32_t(i);
      // Sample 40 has race time 400, the time of the one checkpoint below; the last sample's 490
      // is the race time.
      samples[i].checkpointCount = i >= 40 ? 1 : 0;
    }
    StoredRace race;
    race.mapIdentifier = "map-1";
    race.playerName = "Ann";
    race.gameClockAtStart = uint32_t(5000 + number * 70000);
    race.complete = true;
    race.raceNumber = number;
    race.raceTime = 490;
    race.checkpoints = {{400, 400, 130}};
    // Takes the last row as the one just added, so nothing may add a row in between.
    race.tableRowId = Outputs.RaceTable->RowId(Outputs.RaceTable->RowCount() - 1);
    EncodeTrace(samples, race.trace);
    RaceKeeping.KeepRace(race, nullptr);
    return samples;
  }

  HWND window = nullptr;
};

TEST_F(RaceChartSourceTest, ARowsRaceAndTraceComeFromTheStore) {
  const std::vector<TraceSample> first = KeepRaceWithRow(1);
  KeepRaceWithRow(2);
  // A race still waiting would not be in the store yet.
  ASSERT_TRUE(RaceKeeping.waiting.empty());
  RaceChartSource source;
  ASSERT_EQ(source.RowCount(), 2);
  EXPECT_EQ(source.RowName(1), u"Race 2");
  ChartRace race;
  source.LoadRow(0, race);
  EXPECT_TRUE(race.found);
  EXPECT_EQ(race.name, u"Race 1");
  EXPECT_EQ(race.checkpointTimes, std::vector<int32_t>{400});
  ASSERT_EQ(race.trace, ChartTrace::kOk);
  ASSERT_EQ(race.samples.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_TRUE(race.samples[i] == first[i]) << i;
  // A row that is not there: nothing found.
  source.LoadRow(7, race);
  // The same object still held row 0's race, so the load itself must clear it.
  EXPECT_FALSE(race.found);
}

TEST_F(RaceChartSourceTest, AnUnreadableTraceIsThatRacesAlone) {
  KeepRaceWithRow(1);
  KeepRaceWithRow(2);
  const int64_t damaged = StoredRaceIdOfRow(Outputs.RaceTable->RowId(1));
  // With no matching id the UPDATE would change nothing and still return SQLITE_OK.
  ASSERT_NE(damaged, 0);
  const std::string damage = "UPDATE traces SET trace = X'4C545243FF' WHERE race_id = " + std::to_string(damaged);
  ASSERT_EQ(sqlite3_exec(RaceKeeping.store.Handle(), damage.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  RaceChartSource source;
  ChartRace race;
  source.LoadRow(1, race);
  EXPECT_TRUE(race.found);
  EXPECT_EQ(race.trace, ChartTrace::kUnreadable);
  EXPECT_TRUE(race.samples.empty());
  source.LoadRow(0, race);
  EXPECT_EQ(race.trace, ChartTrace::kOk);
  EXPECT_EQ(race.samples.size(), 50u);
}

TEST_F(RaceChartSourceTest, NoRaceUnderWayIsNotFound) {
  RaceChartSource source;
  ChartRace race;
  source.LoadRaceUnderWay(race);
  EXPECT_FALSE(race.found);
  EXPECT_EQ(race.name, u"Race under way");
  source.LoadPersonalBest(race);
  EXPECT_FALSE(race.found);
  EXPECT_EQ(race.name, u"Personal Best");
}

}  // namespace
