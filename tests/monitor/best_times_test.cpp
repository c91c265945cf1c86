// Best times, ahead and behind, and the pace read-out, driven through ProcessSnapshot into the
// in-memory race table.
#include "table/best_times.h"

#include <algorithm>
#include <string>
#include <vector>

#include "table/memory_table.h"
#include "monitor/pace.h"
#include "monitor/monitor_fixture.h"
#include "table/race_table.h"
#include "table/sorting.h"
#include "table/table_state.h"

namespace {

// The pace as the text read-out of what it was given.
class RecordingPace : public PaceSink {
 public:
  void ShowPaceReading(const PaceReading& reading) override {
    char16_t formatted[kTextUnits];
    FormatPace(formatted, reading);
    text = MemoryTable::Utf8(formatted);
    readings.push_back(reading);
  }
  void ShowLiveGap(bool known, int32_t gapMs) override { liveGaps.push_back(known ? gapMs : kUnknown); }
  static constexpr int32_t kUnknown = INT32_MIN;
  std::string text;
  std::vector<PaceReading> readings;
  std::vector<int32_t> liveGaps;
};

const char* MarkName(CellMark mark) {
  switch (mark) {
    case CellMark::Best: return "best";
    case CellMark::Ahead: return "ahead";
    case CellMark::Behind: return "behind";
    case CellMark::AllTimeBest: return "all-time";
    default: return "-";
  }
}

class BestTimesTest : public MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    Outputs.RaceTable = &table;
    Outputs.Pace = &pace;
    b = RacingBlock();
    WriteI32(b, kOffRaceState, kRaceBeforeStart);
    Publish(b);
  }

  void Start() {
    WriteI32(b, kOffRaceState, kRaceRunning);
    WriteU32(b, kOffCheckpointCount, 0);
    WriteI32(b, kOffRaceTime, 0);
    WriteI32(b, kOffSpeed, 0);
    Publish(b);
  }
  // Checkpoint k at `time`, at `speed`; the finish when `finish` is set.
  void Pass(uint32_t k, int32_t time, int32_t speed = 200, bool finish = false) {
    WriteI32(b, kOffCheckpointTimes + 4 * (k - 1), time);
    WriteU32(b, kOffCheckpointCount, k);
    WriteI32(b, kOffRaceTime, time);
    WriteI32(b, kOffSpeed, speed);
    if (finish) WriteI32(b, kOffRaceState, kRaceFinished);
    Publish(b);
  }
  // A complete race through its checkpoint times, the last one being the finish.
  void Race(const std::vector<int32_t>& times, int32_t topSpeed = 200) {
    Start();
    for (size_t i = 0; i < times.size(); ++i) {
      Pass(uint32_t(i + 1), times[i], i == 0 ? topSpeed : 100, i + 1 == times.size());
    }
    Back();
  }
  void Back() {
    WriteI32(b, kOffRaceState, kRaceBeforeStart);
    Publish(b);
  }

  int Column(const std::string& title) const {
    const std::vector<std::string> titles = table.Titles();
    for (size_t i = 0; i < titles.size(); ++i) {
      if (titles[i] == title) return int(i);
    }
    ADD_FAILURE() << "no column " << title;
    return -1;
  }
  // The marks of one row under the given titles, as names.
  std::vector<std::string> Marks(int row, const std::vector<std::string>& titles) const {
    std::vector<std::string> marks;
    for (const std::string& title : titles) {
      marks.push_back(MarkName(MarkOfCellAt(const_cast<MemoryTable*>(&table), row, Column(title))));
    }
    return marks;
  }

  // The race numbers of the rows drawn again since the last call, in table order.
  std::vector<int32_t> Repainted() {
    std::vector<int32_t> races;
    for (const MemoryTable::Row& row : table.rows) {
      if (std::find(table.repainted.begin(), table.repainted.end(), row.id) != table.repainted.end())
        races.push_back(row.itemData);
    }
    table.repainted.clear();
    return races;
  }

  MemoryTable table;
  RecordingPace pace;
  TelemetryBlock b;
};

using Strings = std::vector<std::string>;

// What the store remembers of a map whose personal best passed `checkpoints` (the last one is
// the finish): gold sectors as given, the best checkpoint times left to the personal best's.
MapBests Remembered(const std::vector<int32_t>& checkpoints, const std::vector<int32_t>& goldSectors,
                    int64_t id = 1, int32_t topSpeed = 0) {
  MapBests bests;
  bests.checkpointCount = int(checkpoints.size());
  bests.hasPersonalBest = true;
  bests.personalBestId = id;
  bests.personalBestTime = checkpoints.back();
  bests.personalBestCheckpoints = checkpoints;
  bests.bestSectors = goldSectors;
  bests.hasBestSector.assign(goldSectors.size(), true);
  bests.hasBestTopSpeed = topSpeed != 0;
  bests.bestTopSpeed = topSpeed;
  return bests;
}
const Strings kTimes = {"Sector 1", "CP 1", "Sector 2", "CP 2", "Sector 3", "CP 3", "Race Time", "Top Speed"};

TEST_F(BestTimesTest, EachColumnMarksItsBestAmongCompleteRaces) {
  Race({10000, 21500, 33250}, 230);  // sectors 10.000 11.500 11.750
  Race({9800, 21900, 33000}, 210);   // sectors  9.800 12.100 11.100
  Race({10500, 21400, 33400}, 240);  // sectors 10.500 10.900 12.000
  EXPECT_EQ(Marks(0, kTimes), (Strings{"-", "-", "-", "-", "-", "-", "-", "-"}));
  EXPECT_EQ(Marks(1, kTimes), (Strings{"best", "best", "-", "-", "best", "best", "best", "-"}));
  EXPECT_EQ(Marks(2, kTimes), (Strings{"-", "-", "best", "best", "-", "-", "-", "best"}));
  EXPECT_EQ(Marks(0, {"Rumbles", "Fullspeed", "Race"}), (Strings{"-", "-", "-"})) << "only times and top speed";
  EXPECT_EQ(pace.text, "CP 3 +0.400  Best 0:33.000  Optimal 0:31.800") << "the last race's finish against the best";
}

TEST_F(BestTimesTest, EqualBestTimesAreAllMarked) {
  Race({10000, 20000});
  Race({10000, 19000});
  Race({9000, 19000});
  EXPECT_EQ(Marks(0, {"CP 1", "Race Time"}), (Strings{"-", "-"}));
  EXPECT_EQ(Marks(1, {"CP 1", "Race Time", "Top Speed"}), (Strings{"-", "best", "best"}));
  EXPECT_EQ(Marks(2, {"CP 1", "Race Time", "Top Speed"}), (Strings{"best", "best", "best"}));
  EXPECT_EQ(Marks(0, {"Top Speed"}), (Strings{"best"})) << "all three reached 200 km/h";
  EXPECT_EQ(Marks(1, {"Sector 2"}), (Strings{"best"}));
  EXPECT_EQ(Marks(2, {"Sector 2"}), (Strings{"-"}));
}

TEST_F(BestTimesTest, IncompleteRacesNeverHoldTheBest) {
  Settings.AutoDelete = 0;
  Race({10000, 20000});
  Start();
  Pass(1, 8000);  // faster than everything, then a restart
  Back();
  Start();
  Pass(1, 9000);
  WriteI32(b, kOffRaceState, kRaceFinished);  // finished without its last checkpoint: incomplete
  Publish(b);
  Pass(2, 30000);  // the last checkpoint, an update late, still gets its cells
  Back();
  ASSERT_EQ(table.rows.size(), 3u);
  EXPECT_EQ(Marks(0, {"CP 1", "Race Time"}), (Strings{"best", "best"}));
  EXPECT_EQ(Marks(1, {"Sector 1", "CP 1"}), (Strings{"-", "-"}));
  EXPECT_EQ(pace.text, "CP 1 -1.000  Best 0:20.000  Optimal 0:20.000");
}

TEST_F(BestTimesTest, TheDrivenRaceIsAheadOrBehindTheBestRaceAtEachCheckpoint) {
  Race({10000, 21500, 33250});
  Race({9800, 21900, 33500});  // slower overall: the first race stays the one to beat
  Start();
  Pass(1, 9787);
  EXPECT_EQ(Marks(2, {"Sector 1", "CP 1"}), (Strings{"ahead", "ahead"}));
  EXPECT_EQ(pace.text, "CP 1 -0.213  Best 0:33.250  Optimal 0:32.900");
  Pass(2, 21640);  // sector 11.853 against 11.500
  EXPECT_EQ(Marks(2, {"Sector 2", "CP 2"}), (Strings{"behind", "behind"}));
  EXPECT_EQ(pace.text, "CP 2 +0.140  Best 0:33.250  Optimal 0:32.900");
  EXPECT_EQ(Marks(0, {"CP 1", "CP 2"}), (Strings{"-", "best"})) << "the best stays with complete races";

  Pass(3, 33250, 200, true);  // level at the finish: on pace, and the first of two best times
  EXPECT_EQ(pace.text, "CP 3 0.000  Best 0:33.250  Optimal 0:32.887");
  EXPECT_EQ(Marks(2, {"Sector 1", "CP 2", "Race Time"}), (Strings{"best", "-", "best"}))
      << "a finished race loses its pace marks and competes for the best";
  EXPECT_EQ(Marks(0, {"Race Time"}), (Strings{"best"}));
}

TEST_F(BestTimesTest, WithoutACompleteRaceNothingIsAheadOrBehind) {
  Start();
  Pass(1, 9000);
  EXPECT_EQ(Marks(0, {"Sector 1", "CP 1"}), (Strings{"-", "-"}));
  EXPECT_EQ(pace.text, "");
}

TEST_F(BestTimesTest, HiddenColumnsLeaveTheOthersAndTheReadOutAlone) {
  Settings.Columns = kColumnCheckpointTimes | kColumnTopSpeed;  // no sectors, no race time
  Race({10000, 21500});
  Race({9000, 22000});
  EXPECT_EQ(table.Titles(), (Strings{"Race", "CP 1", "CP 2", "Top Speed"}));
  EXPECT_EQ(Marks(0, {"CP 1", "CP 2"}), (Strings{"-", "best"}));
  EXPECT_EQ(Marks(1, {"CP 1", "CP 2"}), (Strings{"best", "-"}));
  EXPECT_EQ(pace.text, "CP 2 +0.500  Best 0:21.500  Optimal 0:20.500") << "sectors are known without their column";
}

// A column that a later race titles otherwise no longer compares the earlier race's cell.
TEST_F(BestTimesTest, ARetitledColumnComparesOnlyWhatItsTitleNames) {
  Race({10000, 20000});
  Settings.Columns = kColumnCheckpointTimes | kColumnRaceTime;
  Race({12000, 21000});
  EXPECT_EQ(table.Titles()[1], "CP 1");
  EXPECT_EQ(Marks(0, {"CP 1"}), (Strings{"-"})) << "race 1 holds a sector time in that column";
  EXPECT_EQ(Marks(1, {"CP 1"}), (Strings{"best"}));
}

TEST_F(BestTimesTest, SortingRenamingAndDeletingKeepTheMarksWithTheirRows) {
  Race({10000, 21000});
  Race({9000, 20000});
  Race({9500, 19500});
  ASSERT_TRUE(SortByColumn(&table, Column("Race Time")));  // 0:19.500, 0:20.000, 0:21.000
  EXPECT_EQ(table.ItemData(), (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(Marks(0, {"CP 1", "Race Time"}), (Strings{"-", "best"}));
  EXPECT_EQ(Marks(1, {"CP 1", "Race Time"}), (Strings{"best", "-"}));
  EXPECT_EQ(Marks(2, {"CP 1", "Race Time"}), (Strings{"-", "-"}));

  table.SetCell(0, 0, u"77");  // a new label changes nothing else
  EXPECT_EQ(Marks(0, {"Race Time"}), (Strings{"best"}));

  ASSERT_TRUE(DeleteRaceRow(&table, 0));  // the best race goes
  RefreshBestTimesAndPace();
  EXPECT_EQ(table.ItemData(), (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(Marks(0, {"CP 1", "Race Time"}), (Strings{"best", "best"}));
  EXPECT_EQ(pace.text, "CP 2 -0.500  Best 0:20.000  Optimal 0:20.000") << "the last race's difference stays";

  ClearRaceTable(&table);
  RefreshBestTimesAndPace();
  EXPECT_EQ(pace.text, "");
  EXPECT_TRUE(BestTimes.races.empty());
}

// Every row whose marks change is drawn again, and only those: a table of many rows is slow
// to draw, and a row not drawn again keeps its old colours on the screen.
TEST_F(BestTimesTest, ExactlyTheRowsWhoseMarksChangeAreDrawnAgain) {
  using Races = std::vector<int32_t>;
  Race({10000, 21000});
  EXPECT_EQ(Repainted(), (Races{1})) << "the first complete race holds every best time";
  Start();
  Pass(1, 9000);
  EXPECT_EQ(Repainted(), Races{}) << "a checkpoint's cells are drawn by their own writes";
  Pass(2, 20500, 100, true);
  Back();
  EXPECT_EQ(Repainted(), (Races{1, 2})) << "race 2 takes the best checkpoint and race times from race 1";
  Race({9500, 21500});
  EXPECT_EQ(Repainted(), (Races{3})) << "only its own top speed, equal to the others'";

  ASSERT_TRUE(DeleteRaceRow(&table, 2));
  RefreshBestTimesAndPace();
  EXPECT_EQ(Repainted(), Races{}) << "race 3 held no best time but the shared top speed";
  ASSERT_TRUE(DeleteRaceRow(&table, 1));
  RefreshBestTimesAndPace();
  EXPECT_EQ(Repainted(), (Races{1}));
  RefreshBestTimesAndPace();
  EXPECT_EQ(Repainted(), Races{});

  // A race left while driven, when the next one starts, loses its ahead and behind marks.
  Start();
  Pass(1, 9000);
  EXPECT_EQ(Marks(1, {"Sector 1"}), (Strings{"ahead"}));
  StartRunningRace(&table, AddRaceRow(&table, 9));
  EXPECT_EQ(Marks(1, {"Sector 1"}), (Strings{"-"}));
  EXPECT_EQ(Repainted(), (Races{4}));
}

// A restart removed with its row, and a map change, leave no numbers behind.
TEST_F(BestTimesTest, RemovedRacesLeaveNothingBehind) {
  Race({10000, 20000});
  Start();
  Pass(1, 5000);
  Back();  // removed as incomplete
  EXPECT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(BestTimes.races.size(), 1u);
  Race({11000, 21000});
  EXPECT_EQ(Marks(1, {"CP 1"}), (Strings{"-"}));
  WriteText(b, kMapIdentifierSlot, "map-2");
  Publish(b);
  EXPECT_TRUE(table.rows.empty());
  EXPECT_TRUE(BestTimes.races.empty());
  EXPECT_EQ(pace.text, "");
}

// Odd telemetry: a race that finished with its last checkpoint time running far backwards
// (a negative last sector) beat every real race on its race time. It once made the read-out
// "CP 4 +62:38:40.520  Best 0:43.408  Optimal 0:00.000". Its cells still show; it no longer competes.
TEST_F(BestTimesTest, ImplausibleRacesNeitherCompeteNorSetTheReference) {
  Race({11000, 22000, 33000, 44000});
  Start();
  Pass(1, 10000);
  Pass(2, 20000);
  Pass(3, 30000);
  WriteI32(b, kOffCheckpointTimes + 12, -225477112);
  WriteU32(b, kOffCheckpointCount, 4);
  WriteI32(b, kOffRaceTime, 43408);
  WriteI32(b, kOffRaceState, kRaceFinished);
  Publish(b);
  Back();
  EXPECT_EQ(table.Cell(1, Column("CP 4")), "0:00.000") << "its cells show as they always did";
  EXPECT_EQ(table.Cell(1, Column("Race Time")), "0:43.408");
  Start();
  Pass(1, 10900);
  Pass(2, 21000);
  Pass(3, 32000);
  Pass(4, 43408);
  EXPECT_EQ(pace.text, "CP 4 -0.592  Best 0:44.000  Optimal 0:44.000");
  EXPECT_EQ(Marks(1, {"Sector 1", "CP 1", "Sector 4", "CP 4", "Race Time"}), (Strings{"-", "-", "-", "-", "-"}));
  EXPECT_EQ(Marks(0, {"Sector 1", "CP 4", "Race Time"}), (Strings{"best", "best", "best"}));
  EXPECT_EQ(Marks(2, {"Sector 1", "CP 1"}), (Strings{"ahead", "ahead"}));
  Back();  // given up: removed

  // A race under way whose times run backwards is measured against nothing.
  Start();
  Pass(1, 10900);
  Pass(2, 5000);
  EXPECT_EQ(Marks(2, {"Sector 2", "CP 2"}), (Strings{"-", "-"}));
  EXPECT_EQ(pace.text, "Best 0:44.000  Optimal 0:44.000");
}

// Bests remembered from earlier sittings: the personal best is the reference, the gold sectors
// give the possible time and the sum of best, and a cell that equals or beats the best of all
// time is marked above the session's best. A new personal best is the reference at once.
TEST_F(BestTimesTest, RememberedBestsDriveTheMarksAndThePace) {
  RememberMapBests({Remembered({10000, 21000, 32000}, {9500, 10800, 10900}, 1, 250)});
  RefreshBestTimesAndPace();
  EXPECT_EQ(pace.text, "PB 0:32.000  Sum of Best 0:31.200") << "known before the first race";

  Start();
  Pass(1, 9800, 200);  // sector 9.800 against gold 9.500; checkpoint 9.800 against 10.000 of all time
  EXPECT_EQ(Marks(0, {"Sector 1", "CP 1"}), (Strings{"ahead", "all-time"}));
  EXPECT_EQ(pace.text, "CP 1 -0.200  PB 0:32.000  Possible 0:31.500  Sum of Best 0:31.200");
  Pass(2, 20700, 100);  // sector 10.900: behind gold 10.800, ahead of the personal best's 11.000
  EXPECT_EQ(Marks(0, {"Sector 2", "CP 2"}), (Strings{"ahead", "all-time"}));
  EXPECT_EQ(pace.text, "CP 2 -0.300  PB 0:32.000  Possible 0:31.600  Sum of Best 0:31.200");
  Pass(3, 31500, 100, true);  // sector 10.800: a gold sector
  Back();
  EXPECT_EQ(Marks(0, kTimes), (Strings{"best", "all-time", "best", "all-time", "all-time", "all-time", "all-time", "best"}))
      << "the top speed of 200 km/h is the session's best, not the remembered 250";
  EXPECT_EQ(pace.text, "CP 3 -0.500  PB 0:31.500  Sum of Best 0:31.100");

  // The next race is measured against the new personal best, not the remembered one.
  Start();
  Pass(1, 9900, 200);
  EXPECT_EQ(Marks(1, {"Sector 1", "CP 1"}), (Strings{"behind", "behind"}));
  EXPECT_EQ(pace.text, "CP 1 +0.100  PB 0:31.500  Possible 0:31.500  Sum of Best 0:31.100");
}

TEST_F(BestTimesTest, CompareWithChoosesTheReference) {
  RememberMapBests({Remembered({10000, 21000, 32000}, {10000, 11000, 11000})});
  Settings.CompareWith = kCompareSessionBest;
  Race({10500, 22000, 33000});
  Start();
  Pass(1, 10200);
  EXPECT_EQ(Marks(1, {"Sector 1", "CP 1"}), (Strings{"ahead", "ahead"})) << "ahead of this sitting's best";
  EXPECT_EQ(pace.text, "CP 1 -0.300  Best 0:33.000  Optimal 0:33.000  Possible 0:32.200  Sum of Best 0:32.000");

  Settings.CompareWith = kComparePersonalBest;
  RefreshBestTimesAndPace();
  EXPECT_EQ(Marks(1, {"Sector 1", "CP 1"}), (Strings{"behind", "behind"})) << "behind the personal best";
  EXPECT_EQ(Marks(0, {"Sector 1", "CP 1", "Race Time"}), (Strings{"best", "best", "best"}));
  EXPECT_EQ(pace.text, "CP 1 +0.200  PB 0:32.000  Possible 0:32.200  Sum of Best 0:32.000");

  // With nothing remembered the personal best is the session's best.
  ForgetMapBests();
  RefreshBestTimesAndPace();
  EXPECT_EQ(Marks(1, {"Sector 1", "CP 1"}), (Strings{"ahead", "ahead"}));
  EXPECT_EQ(pace.text, "CP 1 -0.300  Best 0:33.000  Optimal 0:33.000");
}

// A map edited between sittings: its history holds races of two checkpoint counts, and each race
// is compared only with the bests of its own count. A map change forgets them.
TEST_F(BestTimesTest, RacesAreComparedOnlyWithBestsOfTheirCheckpointCount) {
  RememberMapBests({Remembered({15000, 30000}, {15000, 15000}, 5),
                    Remembered({10000, 20000, 32000}, {10000, 10000, 12000}, 9)});
  RefreshBestTimesAndPace();
  EXPECT_EQ(pace.text, "PB 0:32.000  Sum of Best 0:32.000") << "the count whose personal best was stored last";

  Race({9000, 20000, 31000});  // sectors 9.000 11.000 11.000
  EXPECT_EQ(Marks(0, kTimes), (Strings{"all-time", "all-time", "best", "all-time", "all-time", "all-time", "all-time", "best"}))
      << "sector 2 is no gold sector of the three-checkpoint map, though it beats the two-checkpoint one's";
  EXPECT_EQ(pace.text, "CP 3 -1.000  PB 0:31.000  Sum of Best 0:30.000");

  Race({14000, 29000});  // the two-checkpoint version: its own bests
  EXPECT_EQ(Marks(1, {"Sector 1", "CP 1", "Sector 2", "CP 2"}), (Strings{"all-time", "all-time", "all-time", "all-time"}))
      << "compared with the two-checkpoint history only";
  EXPECT_EQ(pace.text, "CP 2 +9.000  PB 0:29.000  Sum of Best 0:29.000")
      << "the map is now driven with two checkpoints; the race was measured against three while it ran";
  EXPECT_EQ(Marks(0, {"Sector 1", "CP 1", "CP 2"}), (Strings{"all-time", "all-time", "all-time"}));

  WriteText(b, kMapIdentifierSlot, "map-2");
  Publish(b);
  EXPECT_TRUE(BestTimes.remembered.empty());
  EXPECT_EQ(pace.text, "");
}

// A history that a damaged store or another program may give: only what can be real is kept.
TEST_F(BestTimesTest, RememberedBestsThatCannotBeRealAreLeftOut) {
  MapBests backwards = Remembered({10000, 9000, 32000}, {10000, 1, 23000});
  MapBests miscounted = Remembered({10000, 20000}, {10000, 10000});
  miscounted.checkpointCount = 3;
  MapBests noPersonalBest = Remembered({10000, 20000}, {10000, 10000});
  noPersonalBest.hasPersonalBest = false;
  MapBests odd = Remembered({10000, 20000, 30000, 40000}, {-5, 0, 9000}, 1, -1);  // the fourth gold sector missing
  MapBests again = Remembered({5000, 6000, 7000, 8000}, {1000, 1000, 1000, 1000});  // a second entry for four
  RememberMapBests({backwards, miscounted, noPersonalBest, odd, again});
  RefreshBestTimesAndPace();
  ASSERT_EQ(BestTimes.remembered.size(), 1u);
  EXPECT_EQ(BestTimes.remembered[0].checkpointCount, 4);
  EXPECT_FALSE(BestTimes.remembered[0].hasBestTopSpeed);
  EXPECT_EQ(pace.text, "PB 0:40.000  Sum of Best 0:39.000") << "gold sectors no slower than the personal best's own";
}

// The store on its own: a race with a sector missing, and one with another checkpoint count.
TEST(BestTimesStore, TheOptimalTimeNeedsEverySector) {
  ResetTableState();
  MemoryTable table;
  auto race = [&](std::vector<std::pair<int, int32_t>> checkpoints, int32_t raceTime) {
    const int row = AddRaceRow(&table, table.RowCount() + 1);
    StartRunningRace(&table, row);
    int32_t previous = 0;
    for (auto [k, time] : checkpoints) {
      NoteCheckpoint(k, time - previous, time);
      previous = time;
    }
    EndRunningRace(&table, true, raceTime);
  };
  race({{1, 10000}, {3, 30000}}, 30000);  // checkpoint 2 never recorded
  EXPECT_FALSE(BestTimes.hasOptimal);
  EXPECT_TRUE(BestTimes.hasBestRace);
  race({{1, 11000}, {2, 20000}, {3, 31000}}, 31000);
  ASSERT_TRUE(BestTimes.hasOptimal);
  EXPECT_EQ(BestTimes.optimal, 10000 + 9000 + 11000);  // sector 3 of race 2: 11.000 beats 20.000
  race({{1, 1000}, {2, 2000}}, 2000);  // another checkpoint count: it is best, and alone in its kind
  EXPECT_EQ(BestTimes.bestRaceTime, 2000);
  EXPECT_EQ(BestTimes.optimal, 2000);
}

// The reading goes to the pace display whenever it changes (the start, each checkpoint, the
// finish), and nothing else of an update gives it again; every processed update of the race
// under way gives the live gap: against a reference without a trace, the gap at the last
// checkpoint (the continuous gap between checkpoints is the trace recording's own test).
TEST_F(BestTimesTest, ThePaceFollowsTheRaceAndItsLiveGapEveryUpdate) {
  Settings.KeepRaceTraces = 0;
  Race({10000, 20000});
  pace.readings.clear();
  pace.liveGaps.clear();
  constexpr int32_t kUnknown = RecordingPace::kUnknown;

  Start();
  ASSERT_EQ(pace.readings.size(), 1u);
  EXPECT_TRUE(pace.readings.back().raceUnderWay);
  EXPECT_TRUE(pace.readings.back().hasReference);
  EXPECT_FALSE(pace.readings.back().hasGap);
  EXPECT_EQ(pace.liveGaps, (std::vector<int32_t>{kUnknown}));

  WriteI32(b, kOffRaceTime, 4000);
  Publish(b);
  EXPECT_EQ(pace.readings.size(), 1u) << "a race time alone changes no reading";
  Pass(1, 9000);
  ASSERT_EQ(pace.readings.size(), 2u);
  EXPECT_EQ(pace.text, "CP 1 -1.000  Best 0:20.000  Optimal 0:20.000");
  WriteI32(b, kOffRaceTime, 15000);
  Publish(b);
  EXPECT_EQ(pace.readings.size(), 2u);
  EXPECT_EQ(pace.liveGaps, (std::vector<int32_t>{kUnknown, kUnknown, -1000, -1000}));

  Pass(2, 20500, 100, true);  // the finish ends the race in its own update: no live gap
  ASSERT_EQ(pace.readings.size(), 3u);
  EXPECT_FALSE(pace.readings.back().raceUnderWay);
  EXPECT_EQ(pace.readings.back().gap, 500);
  Back();
  EXPECT_EQ(pace.readings.size(), 3u);
  EXPECT_EQ(pace.liveGaps.size(), 4u) << "none between races";

  ForgetShownPace();  // a new display is bound
  ShowPace();
  EXPECT_EQ(pace.readings.size(), 4u);
  EXPECT_EQ(pace.readings[3], pace.readings[2]);
}

// The read-out is made from the state it is given, piece by piece, within its 256 units.
TEST(PaceText, EveryPieceOfTheStateGiven) {
  BestTimesState times;
  char16_t text[kTextUnits];
  FormatPace(text, ReadPace(times));
  EXPECT_EQ(MemoryTable::Utf8(text), "");
  times.hasDelta = true;
  times.deltaCheckpoint = 125;
  times.delta = INT32_MIN;
  times.hasBestRace = true;
  times.bestRaceTime = INT32_MAX;
  times.hasOptimal = true;
  times.optimal = 43100;
  times.hasPossible = true;
  times.possible = 42950;
  times.hasSumOfBest = true;
  times.sumOfBest = 42800;
  FormatPace(text, ReadPace(times));
  EXPECT_EQ(MemoryTable::Utf8(text),
            "CP 125 -596:31:23.647  Best 596:31:23.647  Optimal 0:43.100  Possible 0:42.950  Sum of Best 0:42.800");
  times.referenceIsPersonalBest = true;
  times.hasDelta = false;
  FormatPace(text, ReadPace(times));
  EXPECT_EQ(MemoryTable::Utf8(text), "PB 596:31:23.647  Possible 0:42.950  Sum of Best 0:42.800");
}

TEST(PaceText, TimeDifferences) {
  const struct {
    int32_t ms;
    const char* text;
  } cases[] = {{0, "0.000"},         {-213, "-0.213"},        {140, "+0.140"},      {59999, "+59.999"},
               {60000, "+1:00.000"}, {-61234, "-1:01.234"},   {-1, "-0.001"},
               {INT32_MIN, "-596:31:23.647"}};
  for (const auto& c : cases) {
    char16_t text[kTextUnits];
    FormatTimeDelta(text, c.ms);
    EXPECT_EQ(MemoryTable::Utf8(text), c.text) << c.ms;
  }
}

}  // namespace
