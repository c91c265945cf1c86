// Race recording driven through ProcessSnapshot with sequences of published blocks, into
// the in-memory race table.
#include "monitor/race_recording.h"

#include <string>
#include <vector>

#include "table/memory_table.h"
#include "monitor/monitor_fixture.h"
#include "monitor/race_facts.h"
#include "monitor/race_trace_recording.h"
#include "table/race_log.h"
#include "table/race_table.h"

namespace {

using Strings = std::vector<std::string>;

// A clock that always tells the same moment and counts how often it was asked.
class FixedClock : public Clock {
 public:
  LocalTime now{2023, 3, 26, 7, 5, 9, 0, 0};
  int readings = 0;
  LocalTime Now() override {
    ++readings;
    return now;
  }
};

class RecordingTest : public MonitorTest {
 protected:
  void SetUp() override {
    FreshProgram();
    b = RacingBlock();
    WriteI32(b, kOffRaceState, kRaceBeforeStart);
    WriteI32(b, kOffRaceTime, 0);
    Send();  // the game waits at the start line of map-1
  }
  void FreshProgram() {
    MonitorTest::SetUp();
    table = MemoryTable{};
    clock = FixedClock{};
    Outputs.RaceTable = &table;
    Outputs.LocalClock = &clock;
  }

  void Send() { Publish(b); }
  void Start(int32_t timestamp = 1000) {
    WriteI32(b, kOffRaceState, kRaceRunning);
    WriteU32(b, kOffCheckpointCount, 0);
    WriteI32(b, kOffRaceTime, 0);
    WriteI32(b, kOffTimestamp, timestamp);
    Send();
  }
  // Sets checkpoint k's time and the count k in the block, without publishing.
  void Reach(uint32_t k, int32_t time) {
    if (k >= 1 && k <= kCheckpointTimesCount) WriteI32(b, kOffCheckpointTimes + 4 * (k - 1), time);
    WriteU32(b, kOffCheckpointCount, k);
    WriteI32(b, kOffRaceTime, time);
  }
  void Checkpoint(uint32_t k, int32_t time) {
    Reach(k, time);
    Send();
  }
  // The finish: the last checkpoint and the state Finished in one update.
  void Finish(uint32_t k, int32_t time) {
    Reach(k, time);
    WriteI32(b, kOffRaceState, kRaceFinished);
    Send();
  }
  void State(int32_t state) {
    WriteI32(b, kOffRaceState, state);
    Send();
  }
  // A clean three-checkpoint race whose third checkpoint is the finish.
  void CleanRun() {
    Start();
    Checkpoint(1, 10000);
    WriteI32(b, kOffSpeed, 230);
    Checkpoint(2, 21500);
    Finish(3, 33250);
  }

  MemoryTable table;
  FixedClock clock;
  TelemetryBlock b;
};

TEST_F(RecordingTest, CleanRunWithTheDefaultColumns) {
  CleanRun();
  EXPECT_EQ(table.Titles(), (Strings{"Race", "Sector 1", "CP 1", "Sector 2", "CP 2", "Sector 3", "CP 3", "Race Time",
                                     "Top Speed", "Rumbles", "Gearchanges", "Brakes Used", "Fullspeed",
                                     "Wheel Slip"}));
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(table.Cells(0), (Strings{"1", "0:10.000", "0:10.000", "0:11.500", "0:21.500", "0:11.750", "0:33.250",
                                     "0:33.250", "230 km/h", "0", "0", "0", "0 %", "0 %"}));
  EXPECT_EQ(Monitor.RaceNumber, 1);
  EXPECT_FALSE(Monitor.SummaryPending);
  EXPECT_EQ(clock.readings, 0) << "no Date or Time column by default";

  // A second clean run lines up under the first.
  State(kRaceBeforeStart);
  CleanRun();
  EXPECT_EQ(table.Titles().size(), 14u);
  EXPECT_EQ(table.Cell(1, 0), "2");
  EXPECT_EQ(table.Cell(1, 6), "0:33.250");
}

TEST_F(RecordingTest, EveryColumnInItsOrder) {
  Settings.Columns = 0xFFFF;
  WriteI32(b, kOffRespawns, 2);
  WriteI32(b, kOffSpeed, 180);
  Start();
  WriteI32(b, kOffSpeed, 190);
  Finish(1, 40000);
  EXPECT_EQ(table.Titles(),
            (Strings{"Race", "Map Identifier", "Map Name", "Player Model", "Date", "Time", "Sector 1", "CP 1",
                     "Speed CP1", "Race Time", "Top Speed", "Respawns", "Rumbles", "Gearchanges", "Brakes Used",
                     "Fullspeed", "Wheel Slip"}));
  EXPECT_EQ(table.Cells(0), (Strings{"1", "map-1", "Canyon Loop", "CarSport", "2023-03-26", "07:05:09", "0:40.000",
                                     "0:40.000", "190 km/h", "0:40.000", "190 km/h", "2", "0", "0", "0", "0 %",
                                     "0 %"}));
  EXPECT_EQ(clock.readings, 1) << "Date and Time come from one reading";
}

TEST_F(RecordingTest, DateAndTimeAloneStillReadTheClockOnce) {
  Settings.Columns = kColumnTime | kColumnDate;
  clock.now = LocalTime{987, 12, 31, 23, 59, 59, 0, 0};
  Start();
  EXPECT_EQ(table.Titles(), (Strings{"Race", "Date", "Time"}));
  EXPECT_EQ(table.Cells(0), (Strings{"1", "987-12-31", "23:59:59"}));
  EXPECT_EQ(clock.readings, 1);

  Settings.Columns = kColumnTime;
  State(kRaceBeforeStart);
  Start();
  EXPECT_EQ(table.ItemData(), (std::vector<int32_t>{1})) << "the incomplete race 1 was removed";
  EXPECT_EQ(table.Cells(0), (Strings{"1", "23:59:59", ""}));
  EXPECT_EQ(table.Titles(), (Strings{"Race", "Time", "Time"}));
  EXPECT_EQ(clock.readings, 2);
}

// A restart after one checkpoint, with and without the automatic removal.
TEST_F(RecordingTest, RestartAfterOneCheckpoint) {
  for (uint32_t autoDelete : {1u, 0u}) {
    SCOPED_TRACE(autoDelete);
    SetUp();
    Settings.AutoDelete = autoDelete;
    CleanRun();
    State(kRaceBeforeStart);
    Start();
    Checkpoint(1, 9000);
    State(kRaceBeforeStart);  // restart
    EXPECT_FALSE(Monitor.SummaryPending);
    Start();
    if (autoDelete) {
      EXPECT_EQ(table.ItemData(), (std::vector<int32_t>{1, 2}));
      EXPECT_EQ(Monitor.RaceNumber, 2) << "the next race reuses the number";
    } else {
      EXPECT_EQ(table.ItemData(), (std::vector<int32_t>{1, 2, 3}));
      EXPECT_EQ(table.Cells(1), (Strings{"2", "0:09.000", "0:09.000", "", "", "", "", "", "", "", "", "", "", ""}));
      EXPECT_EQ(Monitor.RaceNumber, 3);
    }
    EXPECT_EQ(table.Cell(0, 7), "0:33.250") << "the complete race keeps its row";
  }
}

TEST_F(RecordingTest, FinishSeenOneUpdateLateIsIncomplete) {
  for (uint32_t autoDelete : {1u, 0u}) {
    SCOPED_TRACE(autoDelete);
    SetUp();
    Settings.AutoDelete = autoDelete;
    Start();
    Checkpoint(1, 10000);
    Checkpoint(2, 20000);
    State(kRaceFinished);
    EXPECT_EQ(table.Titles(), (Strings{"Race", "Sector 1", "CP 1", "Sector 2", "CP 2"})) << "no summary";
    EXPECT_EQ(table.rows.size(), autoDelete ? 0u : 1u);
    EXPECT_EQ(Monitor.RaceNumber, autoDelete ? 0 : 1);
  }
}

TEST_F(RecordingTest, FinishedBackToBeforeStartOnlyResetsTheLap) {
  CleanRun();
  Strings finished = table.Cells(0);
  State(kRaceBeforeStart);
  EXPECT_EQ(part(5).tip, u"Lap: 0/3");
  EXPECT_EQ(Monitor.ShownLap, 0u);
  EXPECT_EQ(table.Cells(0), finished);
  EXPECT_EQ(RaceStats.FinishTransitions, 1);
}

TEST_F(RecordingTest, UnassignedModelHoldsTheStartUntilAModelComes) {
  Settings.Columns |= kColumnPlayerModel;
  WriteText(b, kPlayerModelSlot, "Unassigned");
  Start();
  Send();
  EXPECT_TRUE(table.rows.empty());
  EXPECT_EQ(Monitor.RaceNumber, 0);

  WriteText(b, kPlayerModelSlot, "CarRally");
  WriteI32(b, kOffGear, 4);
  Send();
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(table.Cells(0), (Strings{"1", "CarRally"}));
  EXPECT_EQ(part(5).tip, u"Lap: 1/3");
  EXPECT_EQ(RaceStats.GearChanges, 1) << "the counters start from that update";
}

TEST_F(RecordingTest, SecondDepartureWritesNoSecondSummary) {
  CleanRun();
  const size_t columns = table.columns.size();
  State(kRaceRunning);  // straight back to Running, the count starting over
  Checkpoint(0, 0);
  Checkpoint(1, 5000);
  EXPECT_EQ(table.columns.size(), columns) << "1 is not above the finishing count";
  Checkpoint(2, 9000);
  Checkpoint(4, 13000);
  Finish(5, 20000);  // the second departure closes the race
  Checkpoint(6, 25000);
  EXPECT_EQ(table.rows.size(), 1u);
  Strings titles = table.Titles();
  EXPECT_EQ(Strings(titles.begin() + 14, titles.end()), (Strings{"Sector 2", "CP 2", "Sector 4", "CP 4"}));
  EXPECT_EQ(table.Cell(0, 14), "0:04.000");
  EXPECT_EQ(table.Cell(0, 17), "0:13.000");
  EXPECT_EQ(RaceStats.FinishTransitions, 2);
  EXPECT_FALSE(Monitor.SummaryPending);
}

TEST_F(RecordingTest, CheckpointCountsFallingAndRising) {
  Settings.Columns = kColumnCheckpointTimes;
  Start();
  Checkpoint(1, 1000);
  Checkpoint(2, 2000);
  Checkpoint(3, 3000);
  Checkpoint(2, 2000);
  Checkpoint(3, 3100);
  EXPECT_EQ(table.Cells(0), (Strings{"1", "0:01.000", "0:02.000", "0:03.000"})) << "3 is not written twice";
  Checkpoint(4, 4000);
  Checkpoint(5, 5000);
  Checkpoint(0, 0);
  Checkpoint(1, 500);
  EXPECT_EQ(table.Cells(0).size(), 6u) << "1 is not above 5";
  Checkpoint(2, 800);
  EXPECT_EQ(table.Cells(0), (Strings{"1", "0:01.000", "0:02.000", "0:03.000", "0:04.000", "0:05.000", "0:00.800"}));
  EXPECT_EQ(RaceStats.HighestCheckpoint, 2u);
}

TEST_F(RecordingTest, CheckpointsOutsideTheTimesWriteNothing) {
  Settings.Columns = kColumnSectorTimes | kColumnCheckpointTimes | kColumnCheckpointSpeeds;
  Start();
  Reach(125, 70000);
  WriteI32(b, kOffCheckpointTimes + 4 * 123, 69000);
  WriteI32(b, kOffSpeed, -5);
  Send();
  EXPECT_EQ(table.Titles(), (Strings{"Race", "Sector 125", "CP 125", "Speed CP125"}));
  EXPECT_EQ(table.Cells(0), (Strings{"1", "0:01.000", "1:10.000", "-5 km/h"}));
  Checkpoint(126, 99000);
  EXPECT_EQ(table.Titles().size(), 4u);
  EXPECT_EQ(part(6).tip, u"CP: 126");
}

TEST_F(RecordingTest, SectorTimesWrapAndNegativeSectorsShowZero) {
  Settings.Columns = kColumnSectorTimes;
  Start();
  Checkpoint(1, 2147483000);
  Reach(2, -2147483000);  // the race time wrapped past the largest 32-bit value
  Send();
  Checkpoint(3, -2147483100);
  EXPECT_EQ(table.Cells(0), (Strings{"1", "596:31:23.000", "0:01.296", "0:00.000"}));
}

TEST_F(RecordingTest, MapChangeStartsANewTable) {
  CleanRun();
  State(kRaceBeforeStart);
  CleanRun();
  ASSERT_EQ(Monitor.RaceNumber, 2);
  WriteText(b, kMapIdentifierSlot, "map-2");
  State(kRaceBeforeStart);
  EXPECT_TRUE(table.rows.empty());
  EXPECT_TRUE(table.columns.empty());
  EXPECT_EQ(Monitor.RaceNumber, 0);
  EXPECT_EQ(part(5).tip, u"Lap: 0/3");
  CleanRun();
  EXPECT_EQ(table.ItemData(), (std::vector<int32_t>{1}));

  // "Unassigned" clears nothing but is remembered: the same map after it clears again.
  WriteText(b, kMapIdentifierSlot, "Unassigned");
  State(kRaceBeforeStart);
  EXPECT_EQ(table.rows.size(), 1u);
  WriteText(b, kMapIdentifierSlot, "map-2");
  Send();
  EXPECT_TRUE(table.rows.empty());
}

TEST_F(RecordingTest, ClearingFromTheMenuKeepsTheNumbering) {
  CleanRun();
  ClearRaceTable(&table);  // Delete All
  State(kRaceBeforeStart);
  CleanRun();
  EXPECT_EQ(table.ItemData(), (std::vector<int32_t>{2}));
  EXPECT_EQ(table.Titles().size(), 14u);
}

// A fresh program whose first update is already in the middle of a race: the race gets
// row 0, and its finish is judged like any other, with the counters since program start.
// The first update's checkpoint cells go with the table that the first map identifier
// clears later in the same update.
TEST_F(RecordingTest, RaceRunningWhenMonitoringBeganGoesToRowZero) {
  FreshProgram();
  b = RacingBlock();
  Reach(1, 12000);
  Send();
  EXPECT_TRUE(table.columns.empty());
  Finish(2, 30000);
  EXPECT_EQ(table.ItemData(), (std::vector<int32_t>{0}));
  EXPECT_EQ(table.Titles(), (Strings{"Race", "Sector 2", "CP 2", "Race Time", "Top Speed", "Rumbles", "Gearchanges",
                                     "Brakes Used", "Fullspeed", "Wheel Slip"}));
  EXPECT_EQ(table.Cells(0),
            (Strings{"0", "0:18.000", "0:30.000", "0:30.000", "212 km/h", "0", "1", "1", "0 %", "0 %"}));
  EXPECT_EQ(Monitor.RaceNumber, 0);
}

TEST_F(RecordingTest, WithoutATableOnlyTheLapMoves) {
  Outputs.RaceTable = nullptr;
  CleanRun();
  EXPECT_EQ(Monitor.RaceNumber, 0);
  EXPECT_EQ(part(5).tip, u"Lap: 1/3");
  WriteText(b, kMapIdentifierSlot, "map-2");
  State(kRaceBeforeStart);
  EXPECT_EQ(part(5).tip, u"Lap: 0/3");
  EXPECT_TRUE(table.rows.empty());
}

TEST_F(RecordingTest, MaskChangeBetweenRacesRetitlesColumns) {
  Settings.Columns = kColumnMapName | kColumnCheckpointTimes;
  CleanRun();
  Settings.Columns = kColumnCheckpointTimes | kColumnRaceTime;
  State(kRaceBeforeStart);
  CleanRun();
  EXPECT_EQ(table.Titles(), (Strings{"Race", "CP 1", "CP 2", "CP 3", "Race Time"}));
  EXPECT_EQ(table.Cells(0), (Strings{"1", "Canyon Loop", "0:10.000", "0:21.500", "0:33.250"}));
  EXPECT_EQ(table.Cells(1), (Strings{"2", "0:10.000", "0:21.500", "0:33.250", "0:33.250"}));
}

// The statistics as the summary cells show them.
TEST_F(RecordingTest, SummaryStatistics) {
  Settings.Columns = kColumnTopSpeed | kColumnRumbles | kColumnGearchanges | kColumnBrakesUsed | kColumnFullspeed |
                     kColumnWheelSlip;
  WriteF32(b, kOffRumbleIntensity, 0.5f);  // rumbling already at the start
  WriteF32(b, kOffThrottle, 1.0f);         // and full throttle from Timestamp 10 000
  WriteI32(b, kOffGear, 1);
  WriteI32(b, kOffBraking, 0);
  WriteI32(b, kOffSpeed, 150);
  Send();
  Start(10000);

  WriteI32(b, kOffTimestamp, 20000);
  WriteI32(b, kOffSpeed, -300);  // a negative sample never becomes the top speed
  WriteI32(b, kOffGear, 2);
  Send();
  WriteI32(b, kOffTimestamp, 30000);
  WriteI32(b, kOffGear, 1);
  WriteF32(b, kOffRumbleIntensity, 0.8f);  // still above: no new rumble
  for (size_t i = 0; i < 4; ++i) WriteI32(b, kOffWheelContact + 4 * i, 0);
  WriteI32(b, kOffBraking, 1);  // airborne: not counted
  Send();
  WriteI32(b, kOffBraking, 0);
  WriteI32(b, kOffWheelSlip, 1);  // one wheel slips from 40 000 to the finish
  WriteI32(b, kOffTimestamp, 40000);
  Send();
  WriteI32(b, kOffWheelContact, 1);
  WriteI32(b, kOffBraking, 1);  // on the ground: counted
  WriteI32(b, kOffTimestamp, 50000);
  Send();

  WriteI32(b, kOffTimestamp, 60000);
  WriteF32(b, kOffThrottle, 0.0f);  // released in the finishing update itself
  WriteI32(b, kOffSpeed, 240);      // counted before the summary
  Finish(1, 60000);
  EXPECT_EQ(table.Titles(),
            (Strings{"Race", "Top Speed", "Rumbles", "Gearchanges", "Brakes Used", "Fullspeed", "Wheel Slip"}));
  EXPECT_EQ(table.Cells(0), (Strings{"1", "240 km/h", "1", "2", "1", "83 %", "33 %"}));
}

TEST_F(RecordingTest, PercentagesRoundHalfAwayAndZeroRaceTimeGivesMinusOne) {
  struct Case {
    int32_t fullFrom, slipFrom, finishAt, raceTime;
    Strings cells;
  } cases[] = {
      {10000, 10199, 10200, 200, {"1", "100 %", "1 %"}},  // slip total 1 of 200: 0.5 rounds up
      {10000, 10301, 10600, 600, {"1", "100 %", "50 %"}},  // 299 of 600
      {10000, 10000, 10500, 0, {"1", "-1 %", "-1 %"}},
  };
  for (const Case& c : cases) {
    SetUp();
    Settings.Columns = kColumnFullspeed | kColumnWheelSlip;
    WriteF32(b, kOffThrottle, 1.0f);
    Start(c.fullFrom);
    WriteI32(b, kOffWheelSlip + 8, 1);
    WriteI32(b, kOffTimestamp, c.slipFrom);
    Send();
    WriteI32(b, kOffTimestamp, c.finishAt);
    Reach(1, c.raceTime);
    WriteI32(b, kOffRaceState, kRaceFinished);
    Send();
    EXPECT_EQ(table.Cells(0), c.cells) << "race time " << c.raceTime;
  }
}

// A race removed as incomplete may still pass checkpoints: its finish one update after the
// state said Finished, or a run on from Finished back to Running. RaceNumber then names the
// previous race, whose cells must stay as they are; without the removal the race's own row
// takes them.
TEST_F(RecordingTest, CellsAfterAnIncompleteRaceWasRemovedGoNowhere) {
  struct Case {
    const char* name;
    bool runOn;  // Finished straight back to Running, the count climbing again from 0
  } cases[] = {{"finish seen one update early", false}, {"run on from Finished", true}};
  for (const Case& c : cases) {
    for (uint32_t autoDelete : {1u, 0u}) {
      SCOPED_TRACE(std::string(c.name) + (autoDelete ? ", removal on" : ", removal off"));
      SetUp();
      Settings.AutoDelete = autoDelete;
      CleanRun();
      const Strings first = table.Cells(0);
      State(kRaceBeforeStart);
      Start();
      Checkpoint(1, 7000);
      Checkpoint(2, 14000);
      State(kRaceFinished);  // judged incomplete: the count did not rise in this update
      if (c.runOn) {
        State(kRaceRunning);
        Checkpoint(0, 0);
        Checkpoint(1, 5000);
        Checkpoint(2, 9000);
      }
      Checkpoint(3, 21000);

      EXPECT_EQ(table.Cells(0), first) << "the previous race keeps its times";
      if (autoDelete) {
        EXPECT_EQ(table.ItemData(), (std::vector<int32_t>{1}));
        EXPECT_EQ(table.Titles().size(), 14u) << "no column made for the removed race";
      } else {
        ASSERT_EQ(table.ItemData(), (std::vector<int32_t>{1, 2}));
        // The race's own row takes them after its first two checkpoints: the run on records
        // checkpoints 2 and 3 again (2 is above the 1 its new count rose to).
        const Strings later = c.runOn ? Strings{"0:04.000", "0:09.000", "0:12.000", "0:21.000"}
                                      : Strings{"0:07.000", "0:21.000", "", ""};
        const Strings own = table.Cells(1);
        ASSERT_GE(own.size(), 9u);
        EXPECT_EQ(Strings(own.begin() + 5, own.begin() + 9), later);
      }
      // The next race still reuses the removed number and records normally.
      State(kRaceBeforeStart);
      CleanRun();
      EXPECT_EQ(table.ItemData().back(), autoDelete ? 2 : 3);
      EXPECT_EQ(table.Cells(table.rows.size() - 1)[6], "0:33.250");
    }
  }
}

// The current race's row went (the user deleted it): its cells reach no other race's row
// and make no column, and its restart removes nothing.
TEST_F(RecordingTest, RaceWithoutItsRowLeavesOtherRowsAlone) {
  CleanRun();
  State(kRaceBeforeStart);
  Start();
  Checkpoint(1, 8000);
  table.DeleteRow(FindRaceRow(&table, 2));
  Strings first = table.Cells(0);
  Checkpoint(2, 16000);
  Finish(3, 24000);
  EXPECT_EQ(table.Cells(0), first);
  EXPECT_EQ(table.Titles().size(), 14u);
  State(kRaceBeforeStart);
  Start();
  EXPECT_EQ(table.ItemData(), (std::vector<int32_t>{1, 3}));
}

// When a race's row cannot be added, its cells and its removal must not fall on the previous
// race's row.
TEST_F(RecordingTest, RaceWhoseRowCouldNotBeAddedTouchesNothing) {
  CleanRun();
  Strings first = table.Cells(0);
  State(kRaceBeforeStart);
  table.failAppendRow = true;
  Start();
  EXPECT_EQ(Monitor.RaceNumber, 1);
  Checkpoint(1, 8000);
  State(kRaceBeforeStart);  // restart with the automatic removal on
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(table.Cells(0), first);

  table.failAppendRow = false;
  CleanRun();
  EXPECT_EQ(table.ItemData(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(table.Cell(1, 1), "0:10.000");
}

// What reached the keeper: every ended race, and the race log's entries of the finished ones.
class RecordingLog : public RaceKeeper {
 public:
  void KeepRace(const StoredRace& race, const RaceLogEntry* entry) override {
    races.push_back(race);
    if (entry) entries.push_back(*entry);
  }
  void LoadMapBests(const std::string& map, const std::string& player, std::vector<MapBests>& bests) override {
    loadedMaps.push_back(map + "/" + player);
    bests = remembered;
  }
  // The kept races are numbered from 1 in the order they came, as a store would.
  int64_t StoredIdOfRow(uint32_t rowId) override {
    for (size_t i = races.size(); i-- > 0;) {
      if (races[i].tableRowId == rowId) return int64_t(i) + 1;
    }
    return 0;
  }
  bool LoadRaceTrace(int64_t raceId, std::vector<TraceSample>& samples) override {
    loadedTraces.push_back(raceId);
    samples.clear();
    const std::vector<uint8_t>* bytes = nullptr;
    if (raceId >= 1 && size_t(raceId) <= races.size()) bytes = &races[size_t(raceId) - 1].trace;
    if (raceId == rememberedId) bytes = &rememberedTrace;
    return bytes && DecodeTrace(bytes->data(), bytes->size(), samples) == TraceDecodeResult::kOk;
  }
  std::vector<StoredRace> races;
  std::vector<int64_t> loadedTraces;
  int64_t rememberedId = 0;  // a race of an earlier sitting, with this trace
  std::vector<uint8_t> rememberedTrace;
  std::vector<RaceLogEntry> entries;
  std::vector<std::string> loadedMaps;
  std::vector<MapBests> remembered;
};

class RaceLogTest : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    Outputs.Races = &log;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const RaceLogEntry& e : log.entries) lines.push_back(e.Line);
    return lines;
  }
  RecordingLog log;
};

const char kInfoTitles[] = "Date,Time,Map Identifier,Map Name,Player Model,";
const char kDefaultTitles[] =
    "Race,Sector 1,CP 1,Sector 2,CP 2,Sector 3,CP 3,Race Time,Top Speed,Rumbles,Gearchanges,Brakes Used,"
    "Fullspeed,Wheel Slip\r\n";

// Each complete race is logged once, when its summary is written, with the information of its
// start and exactly the cells of its row; the clock is read at the start for it.
TEST_F(RaceLogTest, EachFinishedRaceIsLoggedOnceAsItsRowShowsIt) {
  CleanRun();
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].Header, std::string(kInfoTitles) + kDefaultTitles);
  EXPECT_EQ(log.entries[0].Line,
            "2023-03-26,07:05:09,map-1,Canyon Loop,CarSport,1,0:10.000,0:10.000,0:11.500,0:21.500,0:11.750,0:33.250,"
            "0:33.250,230 km/h,0,0,0,0 %,0 %\r\n");
  EXPECT_EQ(std::u16string(log.entries[0].FileStem), u"2023-03-26 Canyon Loop");
  EXPECT_EQ(clock.readings, 1);

  // A later departure from Running without a new start logs nothing more.
  State(kRaceRunning);
  State(kRaceFinished);
  EXPECT_EQ(log.entries.size(), 1u);

  // The next race, started a second later and renamed by the user while it runs.
  clock.now.second = 10;
  State(kRaceBeforeStart);
  Start();
  table.rows[1].cells[0] = u"7";
  Checkpoint(1, 10000);
  Checkpoint(2, 21500);
  Finish(3, 33250);
  ASSERT_EQ(log.entries.size(), 2u);
  EXPECT_EQ(log.entries[1].Header, log.entries[0].Header);
  EXPECT_EQ(log.entries[1].Line.substr(0, 54), "2023-03-26,07:05:10,map-1,Canyon Loop,CarSport,7,0:10.");
}

TEST_F(RaceLogTest, IncompleteRacesAndASwitchedOffLogWriteNothing) {
  for (uint32_t autoDelete : {1u, 0u}) {
    SCOPED_TRACE(autoDelete);
    SetUp();
    Settings.AutoDelete = autoDelete;
    Start();
    Checkpoint(1, 9000);
    State(kRaceBeforeStart);  // restart
    Start();
    Checkpoint(1, 9000);
    Checkpoint(2, 18000);
    State(kRaceFinished);  // the finish one update after the last checkpoint
    EXPECT_TRUE(log.entries.empty());
  }

  SetUp();
  log = RecordingLog{};
  Settings.KeepRaceLog = 0;
  CleanRun();
  EXPECT_TRUE(log.entries.empty());
  EXPECT_EQ(log.races.size(), 1u) << "the race store keeps the race all the same";

  SetUp();
  Outputs.Races = nullptr;
  CleanRun();
  EXPECT_EQ(clock.readings, 0) << "without a store and the Date and Time columns the clock is not asked";
  ASSERT_EQ(table.rows.size(), 1u) << "the table records as ever";
}

// A race whose table was emptied by Delete All goes on in a row numbered 0; that row is logged,
// with the columns the race wrote since.
TEST_F(RaceLogTest, RaceGoingOnAfterDeleteAllIsLoggedFromItsNewRow) {
  Start();
  Checkpoint(1, 10000);
  ClearRaceTable(&table);
  Checkpoint(2, 21500);
  Finish(3, 33250);
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].Header,
            std::string(kInfoTitles) + "Race,Sector 2,CP 2,Sector 3,CP 3,Race Time,Top Speed,Rumbles,Gearchanges,"
                                       "Brakes Used,Fullspeed,Wheel Slip\r\n");
  EXPECT_EQ(log.entries[0].Line.substr(0, 58), "2023-03-26,07:05:09,map-1,Canyon Loop,CarSport,0,0:11.500,");
}

// A shorter race after a longer one logs only its own titles, so it cannot land under the
// longer race's header; and a race already running when monitoring began is dated by its finish.
TEST_F(RaceLogTest, ShorterRaceLogsItsOwnTitlesAndAnUnseenStartIsDatedByTheFinish) {
  CleanRun();
  State(kRaceBeforeStart);
  Start();
  Finish(1, 20000);
  ASSERT_EQ(log.entries.size(), 2u);
  EXPECT_EQ(log.entries[1].Header,
            std::string(kInfoTitles) + "Race,Sector 1,CP 1,Race Time,Top Speed,Rumbles,Gearchanges,Brakes Used,"
                                       "Fullspeed,Wheel Slip\r\n");
  EXPECT_NE(log.entries[1].Header, log.entries[0].Header);

  FreshProgram();
  Outputs.Races = &log;
  log.entries.clear();
  b = RacingBlock();
  Reach(1, 12000);
  Send();
  clock.now.hour = 8;
  Finish(2, 30000);
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].Line.substr(0, 20), "2023-03-26,08:05:09,");
}

// Every race that ends, whichever way, reaches the keeper once as numbers: finished, restarted,
// abandoned by a map change, by the menus and by the program's end; a map's history is asked
// for when the map is loaded, for the player the game reports.
TEST_F(RaceLogTest, EveryEndedRaceReachesTheKeeperOnceAsNumbers) {
  clock.now.utcMs = 1679814309000;
  clock.now.offsetMinutes = 120;
  CleanRun();
  ASSERT_EQ(log.races.size(), 1u);
  const StoredRace& finished = log.races[0];
  EXPECT_TRUE(finished.complete);
  EXPECT_EQ(finished.raceTime, 33250);
  EXPECT_EQ(finished.raceNumber, 1);
  EXPECT_EQ(finished.mapIdentifier, "map-1");
  EXPECT_EQ(finished.mapName, "Canyon Loop");
  EXPECT_EQ(finished.playerModel, "CarSport");
  EXPECT_EQ(finished.playerName + "|" + finished.playerCode + "|" + finished.playerSuffix, "Ann|fra|12");
  EXPECT_EQ(finished.interfaceVersion, 3u);
  EXPECT_EQ(finished.checkpointsPerLap, 5u);
  EXPECT_EQ(finished.lapsPerRace, 3u);
  EXPECT_EQ(finished.startUtcMs, 1679814309000);
  EXPECT_EQ(finished.startOffsetMinutes, 120);
  EXPECT_EQ(finished.gameClockAtStart, uint32_t(1000 - 33250));
  EXPECT_EQ(finished.topSpeed, 230);
  ASSERT_EQ(finished.checkpoints.size(), 3u);
  const int32_t expected[3][3] = {{10000, 10000, 212}, {21500, 11500, 230}, {33250, 11750, 230}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(finished.checkpoints[i].time, expected[i][0]) << i;
    EXPECT_EQ(finished.checkpoints[i].sector, expected[i][1]) << i;
    EXPECT_EQ(finished.checkpoints[i].speed, expected[i][2]) << i;
  }
  ASSERT_EQ(log.entries.size(), 1u) << "the finished race's log line comes with it";

  // A restart after a checkpoint whose own update was never seen: its time is still read.
  State(kRaceBeforeStart);
  Start();
  Reach(1, 9000);
  Checkpoint(2, 19000);
  State(kRaceBeforeStart);
  ASSERT_EQ(log.races.size(), 2u);
  EXPECT_FALSE(log.races[1].complete);
  EXPECT_EQ(log.races[1].raceNumber, 2);
  ASSERT_EQ(log.races[1].checkpoints.size(), 2u);
  EXPECT_EQ(log.races[1].checkpoints[0].time, 9000);
  EXPECT_EQ(log.races[1].checkpoints[1].sector, 10000);

  // Abandoned by a map change: kept with the map it was driven on; the new map's history asked.
  Start();
  Checkpoint(1, 8000);
  WriteText(b, kMapIdentifierSlot, "map-2");
  Send();
  ASSERT_EQ(log.races.size(), 3u);
  EXPECT_EQ(log.races[2].mapIdentifier, "map-1");
  EXPECT_FALSE(log.races[2].complete);
  EXPECT_EQ(log.loadedMaps, Strings{"map-2/Ann"});

  // Abandoned by the menus, and by the program's end.
  State(kRaceBeforeStart);
  Start();
  WriteI32(b, kOffGameState, kGameMenus);
  Send();
  ASSERT_EQ(log.races.size(), 4u);
  EXPECT_EQ(log.races[3].mapIdentifier, "map-2");
  WriteI32(b, kOffGameState, kGameRunning);
  Send();
  State(kRaceBeforeStart);
  Start();
  KeepRaceUnderWayAtExit();
  KeepRaceUnderWayAtExit();
  ASSERT_EQ(log.races.size(), 5u);
  EXPECT_FALSE(log.races[4].complete);
  EXPECT_EQ(log.entries.size(), 1u) << "races that did not finish have no log line";
}

// Each race reaches the keeper with the identity of the row that shows it, wherever sorting
// moved the row, so that the row can find the race once it is stored; a race without a row
// (removed as incomplete) comes without one.
TEST_F(RaceLogTest, EachRaceComesWithItsRowsIdentity) {
  CleanRun();
  const uint32_t firstRow = table.rows[0].id;
  State(kRaceBeforeStart);
  Start();
  Checkpoint(1, 9000);
  ASSERT_EQ(table.rows.size(), 2u);
  std::swap(table.rows[0], table.rows[1]);  // sorted: the race under way is on top now
  const uint32_t secondRow = table.rows[0].id;
  Checkpoint(2, 18000);
  Finish(3, 27000);

  // Restarted after a checkpoint and removed from the table: no row.
  Settings.AutoDelete = 1;
  State(kRaceBeforeStart);
  Start();
  Checkpoint(1, 9000);
  State(kRaceBeforeStart);

  // Going on after Delete All, in the new row numbered 0.
  Start();
  Checkpoint(1, 10000);
  ClearRaceTable(&table);
  Checkpoint(2, 21500);
  Finish(3, 33250);

  ASSERT_EQ(log.races.size(), 4u);
  ASSERT_TRUE(log.races[0].tableRowId.has_value());
  EXPECT_EQ(*log.races[0].tableRowId, firstRow);
  ASSERT_TRUE(log.races[1].tableRowId.has_value());
  EXPECT_EQ(*log.races[1].tableRowId, secondRow);
  EXPECT_NE(*log.races[1].tableRowId, *log.races[0].tableRowId);
  EXPECT_FALSE(log.races[2].tableRowId.has_value()) << "a removed race has no row";
  ASSERT_EQ(table.rows.size(), 1u);
  ASSERT_TRUE(log.races[3].tableRowId.has_value());
  EXPECT_EQ(*log.races[3].tableRowId, table.rows[0].id);
  EXPECT_EQ(table.rows[0].itemData, 0);

  // Without a table the race has no row either.
  SetUp();
  log.races.clear();
  Outputs.RaceTable = nullptr;
  CleanRun();
  ASSERT_EQ(log.races.size(), 1u);
  EXPECT_FALSE(log.races[0].tableRowId.has_value());
}

// Every update of a race is a sample of its trace, from its start to its finish, with the
// block's values as whole numbers; the trace goes to the keeper with the race.
TEST_F(RaceLogTest, EachRaceGoesToTheKeeperWithItsTrace) {
  CleanRun();
  ASSERT_EQ(log.races.size(), 1u);
  std::vector<TraceSample> trace;
  const std::vector<uint8_t>& bytes = log.races[0].trace;
  ASSERT_EQ(DecodeTrace(bytes.data(), bytes.size(), trace), TraceDecodeResult::kOk);
  ASSERT_EQ(trace.size(), 4u) << "the start, two checkpoints and the finish";
  const TraceSample& start = trace[0];
  EXPECT_EQ(start.raceTime, 0);
  EXPECT_EQ(start.speed, 212);
  EXPECT_EQ(start.engineRpm, 6500);
  EXPECT_EQ(start.gear, 3);
  EXPECT_EQ(start.throttle, 500);
  EXPECT_EQ(start.steering, 250);
  EXPECT_EQ(start.rumble, 0);
  EXPECT_EQ(start.braking, 1);
  EXPECT_EQ(start.wheelSlip, 0);
  EXPECT_EQ(start.wheelContact, 15);
  EXPECT_EQ(start.checkpointCount, 0u);
  EXPECT_EQ(trace[2].speed, 230);
  EXPECT_EQ(trace[2].checkpointCount, 2u);
  EXPECT_EQ(trace[3].raceTime, 33250);
  EXPECT_EQ(trace[3].checkpointCount, 3u);
  EXPECT_EQ(RaceTraceSamples().size(), 4u) << "kept until the next race starts";

  // A restarted race keeps the updates it had; the restart's own update is not one of them.
  State(kRaceBeforeStart);
  Start();
  Checkpoint(1, 9000);
  State(kRaceBeforeStart);
  ASSERT_EQ(log.races.size(), 2u);
  ASSERT_EQ(DecodeTrace(log.races[1].trace.data(), log.races[1].trace.size(), trace), TraceDecodeResult::kOk);
  EXPECT_EQ(trace.size(), 2u);

  // With Keep Race Traces off, races go to the keeper without one.
  Settings.KeepRaceTraces = 0;
  CleanRun();
  ASSERT_EQ(log.races.size(), 3u);
  EXPECT_TRUE(log.races[2].trace.empty());
  // A finish whose start came before monitoring began has no trace of its own.
  Settings.KeepRaceTraces = 1;
  FreshProgram();
  Outputs.Races = &log;
  b = RacingBlock();
  Reach(1, 12000);
  Send();
  Finish(2, 30000);
  ASSERT_EQ(log.races.size(), 4u);
  EXPECT_TRUE(log.races[3].trace.empty());
}

class GapTest : public RaceLogTest {
 protected:
  // A race at a steady 180 km/h from a standing start, an update every 100 ms, checkpoints
  // every 10 s of its own driving, the third the finish, after standing `wait` ms at the start.
  // The gap after each update; kNoGap where there is none.
  std::vector<int32_t> DriveSteadily(int32_t wait) {
    std::vector<int32_t> gaps;
    WriteI32(b, kOffSpeed, 0);
    Start();
    gaps.push_back(Gap());
    for (int32_t t = 100; t <= 30000 + wait; t += 100) {
      WriteI32(b, kOffSpeed, t <= wait ? 0 : 180);
      const int32_t driven = t - wait;
      if (driven > 0 && driven % 10000 == 0) {
        const uint32_t k = uint32_t(driven / 10000);
        if (k == 3) {
          Finish(k, t);
        } else {
          Checkpoint(k, t);
        }
      } else {
        WriteI32(b, kOffRaceTime, t);
        Send();
      }
      gaps.push_back(Gap());
    }
    return gaps;
  }
  static int32_t Gap() {
    int32_t gap = 0;
    return CurrentGap(gap) ? gap : kNoGap;
  }
  static constexpr int32_t kNoGap = INT32_MIN;
};

// Against the race driven before, an identical race is 0.000 behind at every update, and one
// that stood 0.7 s at the start loses that time while it stands and keeps the difference
// between the checkpoints too. The race just driven is the reference from memory.
TEST_F(GapTest, BetweenCheckpointsAgainstTheRaceDrivenBefore) {
  for (int32_t gap : DriveSteadily(0)) EXPECT_EQ(gap, kNoGap) << "no reference in the first race";
  State(kRaceBeforeStart);
  const std::vector<int32_t> same = DriveSteadily(0);
  for (size_t i = 0; i < same.size(); ++i) EXPECT_EQ(same[i], 0) << "update " << i;
  State(kRaceBeforeStart);
  const std::vector<int32_t> late = DriveSteadily(700);
  for (size_t i = 0; i < late.size(); ++i) {
    const int32_t t = int32_t(i) * 100;
    EXPECT_EQ(late[i], t < 700 ? t : 700) << "update " << i;
  }
  EXPECT_TRUE(log.loadedTraces.empty());
  EXPECT_EQ(Gap(), 700) << "after the finish the gap stays as at the finish line";
  // A race that ends unfinished leaves no gap.
  State(kRaceBeforeStart);
  Start();
  State(kRaceBeforeStart);
  EXPECT_EQ(Gap(), kNoGap);
}

// In a new sitting the reference is the personal best remembered by the store: its trace is
// asked of the keeper once, when the race starts. Without a trace that reads, the gap is the
// checkpoint difference, from the first checkpoint on.
TEST_F(GapTest, AgainstTheRememberedPersonalBest) {
  DriveSteadily(0);
  const std::vector<uint8_t> kept = log.races[0].trace;
  const struct {
    const char* name;
    std::vector<uint8_t> trace;
  } cases[] = {{"with its trace", kept}, {"with a damaged trace", {'L', 'T', 'R', 'C', 1, 9}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshProgram();
    log = RecordingLog{};
    Outputs.Races = &log;
    MapBests best;
    best.checkpointCount = 3;
    best.hasPersonalBest = true;
    best.personalBestId = 77;
    best.personalBestTime = 30000;
    best.personalBestCheckpoints = {10000, 20000, 30000};
    log.remembered = {best};
    log.rememberedId = 77;
    log.rememberedTrace = c.trace;
    b = RacingBlock();
    WriteI32(b, kOffRaceState, kRaceBeforeStart);
    Send();  // the map is loaded: its bests come from the store
    ASSERT_EQ(log.loadedMaps.size(), 1u);

    const std::vector<int32_t> gaps = DriveSteadily(300);
    EXPECT_EQ(log.loadedTraces, std::vector<int64_t>{77});
    for (size_t i = 0; i < gaps.size(); ++i) {
      const int32_t t = int32_t(i) * 100;
      if (c.trace == kept) {
        EXPECT_EQ(gaps[i], t < 300 ? t : 300) << "update " << i;
      } else {
        EXPECT_EQ(gaps[i], t < 10300 ? kNoGap : 300) << "update " << i;
      }
    }
  }
}

}  // namespace
