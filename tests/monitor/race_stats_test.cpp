#include "monitor/race_stats.h"

#include <limits>

#include "monitor/monitor_fixture.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Drives the statistics as a race would: a first update, the race start's reset from it,
// then one update per change. The race-state step resets and closes; the change rules run
// inside ProcessSnapshot.
class RaceStatsTest : public MonitorTest {
 protected:
  void StartRace(uint32_t timestamp) {
    b = RacingBlock();
    WriteF32(b, kOffThrottle, 0.0f);
    WriteI32(b, kOffBraking, 0);
    WriteI32(b, kOffGear, 1);
    WriteI32(b, kOffSpeed, 0);
    WriteF32(b, kOffRumbleIntensity, 0.0f);
    Next(timestamp);
  }
  void Next(uint32_t timestamp) {
    WriteU32(b, kOffTimestamp, timestamp);
    Publish(b);
  }
  void ResetFromBlock() { ResetRaceStats(pair.current); }
  // The finishing update closes the open intervals before its own changes are counted.
  void Finish(uint32_t timestamp) {
    WriteU32(b, kOffTimestamp, timestamp);
    CloseOpenIntervals(b);
    Publish(b);
  }

  TelemetryBlock b;
};

TEST_F(RaceStatsTest, ResetTakesItsStartValuesFromTheRaceStartUpdate) {
  RaceStats.TopSpeed = 7;
  RaceStats.GearChanges = RaceStats.BrakesUsed = 3;
  RaceStats.HighestCheckpoint = 9;
  RaceStats.FinishTransitions = 2;
  RaceStats.FullSpeedTotal = RaceStats.WheelSlipTotal = 99;
  TelemetryBlock start = RacingBlock();
  WriteU32(start, kOffTimestamp, 4242);
  WriteF32(start, kOffThrottle, 0.2f);
  WriteF32(start, kOffRumbleIntensity, 0.0f);
  ResetRaceStats(start);
  EXPECT_EQ(RaceStats.TopSpeed, 0);
  EXPECT_EQ(RaceStats.GearChanges, 0);
  EXPECT_EQ(RaceStats.BrakesUsed, 0);
  EXPECT_EQ(RaceStats.HighestCheckpoint, 0u);
  EXPECT_EQ(RaceStats.FinishTransitions, 0);
  EXPECT_EQ(RaceStats.FullSpeedTotal, 0u);
  EXPECT_EQ(RaceStats.WheelSlipTotal, 0u);
  // The starts are set although no interval opens.
  EXPECT_EQ(RaceStats.FullSpeedStart, 4242u);
  EXPECT_EQ(RaceStats.WheelSlipStart, 4242u);
  EXPECT_FALSE(RaceStats.FullSpeedActive);
  EXPECT_FALSE(RaceStats.WheelSlipActive);
  EXPECT_FALSE(RaceStats.RumbleActive);
  EXPECT_EQ(RaceStats.RumbleCount, 0);

  WriteI32(start, kOffWheelSlip + 12, 1);
  ResetRaceStats(start);
  EXPECT_TRUE(RaceStats.WheelSlipActive);
}

// The thresholds are whole percentages compared as single-precision fractions.
TEST_F(RaceStatsTest, ThresholdsAsFractions) {
  const struct {
    uint32_t fullspeed;
    float throttle;
    bool full;
    uint32_t rumble;
    float intensity;
    bool rumbling;
  } cases[] = {
      {85, 0.85f, true, 1, 0.01f, false},  // full at the threshold; a rumble needs more
      {85, 0.849f, false, 1, 0.011f, true},
      {0, 0.0f, true, 0, 0.0f, false},
      {0, -0.0f, true, 0, 1e-9f, true},
      {0, kNaN, false, 0, kNaN, false},
      {100, 1.0f, true, 100, 1.0f, false},
      {100, 0.99f, false, 100, 1.5f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fullspeed << " " << c.throttle << " / " << c.rumble << " " << c.intensity);
    Settings.FullspeedThreshold = c.fullspeed;
    Settings.RumbleIntensityThreshold = c.rumble;
    TelemetryBlock start = RacingBlock();
    WriteF32(start, kOffThrottle, c.throttle);
    WriteF32(start, kOffRumbleIntensity, c.intensity);
    ResetRaceStats(start);
    EXPECT_EQ(RaceStats.FullSpeedActive, c.full);
    EXPECT_EQ(RaceStats.RumbleActive, c.rumbling);
    EXPECT_EQ(RaceStats.RumbleCount, c.rumbling ? 1 : 0);
  }
}

TEST_F(RaceStatsTest, RumblesCountEachRiseAboveTheThreshold) {
  StartRace(0);
  WriteF32(b, kOffRumbleIntensity, 0.5f);
  Next(10);
  ResetFromBlock();  // a race that starts while rumbling begins with one rumble
  EXPECT_EQ(RaceStats.RumbleCount, 1);

  const struct {
    float intensity;
    int count;
    bool active;
  } steps[] = {
      {0.6f, 1, true},   {0.9f, 1, true},   {0.01f, 1, false},  // at the threshold it ends
      {0.02f, 2, true},  {kNaN, 2, false},  {kNaN, 2, false},  {0.3f, 3, true},
      {0.0f, 3, false},  {0.0001f, 3, false},
  };
  uint32_t t = 20;
  for (const auto& s : steps) {
    WriteF32(b, kOffRumbleIntensity, s.intensity);
    Next(t += 10);
    EXPECT_EQ(RaceStats.RumbleCount, s.count) << s.intensity;
    EXPECT_EQ(RaceStats.RumbleActive, s.active) << s.intensity;
  }
}

TEST_F(RaceStatsTest, FullThrottleShareOfARace) {
  StartRace(0);
  ResetFromBlock();
  WriteF32(b, kOffThrottle, 1.0f);
  Next(10000);
  WriteF32(b, kOffThrottle, 0.9f);  // still full: the interval stays open
  Next(30000);
  EXPECT_TRUE(RaceStats.FullSpeedActive);
  EXPECT_EQ(RaceStats.FullSpeedStart, 10000u);

  // Released in the finishing update itself: the close comes first and the drop finds no interval.
  WriteF32(b, kOffThrottle, 0.0f);
  WriteI32(b, kOffRaceTime, 60000);
  Finish(60000);
  EXPECT_FALSE(RaceStats.FullSpeedActive);
  EXPECT_EQ(RaceStats.FullSpeedTotal, 50000u);
  EXPECT_EQ(PercentOfRaceTime(RaceStats.FullSpeedTotal, 60000), 83);
}

TEST_F(RaceStatsTest, FullThrottleIntervalsAddUp) {
  StartRace(1000);
  WriteF32(b, kOffThrottle, 0.95f);
  Next(1000);
  ResetFromBlock();  // starts at full throttle
  WriteF32(b, kOffThrottle, 0.1f);
  Next(4000);
  EXPECT_EQ(RaceStats.FullSpeedTotal, 3000u);
  WriteF32(b, kOffThrottle, kNaN);  // below the threshold, nothing open
  Next(5000);
  WriteF32(b, kOffThrottle, 1.0f);
  Next(6000);
  WriteF32(b, kOffThrottle, kNaN);
  Next(6500);
  EXPECT_EQ(RaceStats.FullSpeedTotal, 3500u);
  EXPECT_FALSE(RaceStats.FullSpeedActive);
}

TEST_F(RaceStatsTest, WheelSlipIntervalsUntilTheFinish) {
  StartRace(100);
  ResetFromBlock();
  WriteI32(b, kOffWheelSlip + 4, 1);
  Next(1000);
  WriteI32(b, kOffWheelSlip + 8, 1);  // a second wheel: the interval stays open
  Next(1500);
  EXPECT_EQ(RaceStats.WheelSlipStart, 1000u);
  WriteI32(b, kOffWheelSlip + 4, 0);
  WriteI32(b, kOffWheelSlip + 8, 0);
  Next(3000);
  EXPECT_EQ(RaceStats.WheelSlipTotal, 2000u);
  WriteI32(b, kOffWheelSlip, -3);
  Next(5000);
  Finish(8000);
  EXPECT_EQ(RaceStats.WheelSlipTotal, 5000u);
  EXPECT_FALSE(RaceStats.WheelSlipActive);

  // After the close the slip ending opens nothing and adds nothing.
  WriteI32(b, kOffWheelSlip, 0);
  Next(9000);
  EXPECT_EQ(RaceStats.WheelSlipTotal, 5000u);
}

TEST_F(RaceStatsTest, TimestampRunningBackwardsLowersTheTotal) {
  StartRace(1000);
  WriteF32(b, kOffThrottle, 1.0f);
  Next(1000);
  ResetFromBlock();
  Finish(500);
  EXPECT_EQ(RaceStats.FullSpeedTotal, 0xFFFFFE0Cu);  // -500 modulo 2^32
  EXPECT_EQ(PercentOfRaceTime(RaceStats.FullSpeedTotal, 1000), -50);
}

TEST_F(RaceStatsTest, GearChangesCountEveryChange) {
  StartRace(0);
  ResetFromBlock();
  for (int gear : {2, 1, 1, 0, -1, 5}) {
    WriteI32(b, kOffGear, gear);
    Next(1);
  }
  EXPECT_EQ(RaceStats.GearChanges, 5);
}

TEST_F(RaceStatsTest, BrakesCountOnlyWithAWheelOnTheGround) {
  StartRace(0);
  ResetFromBlock();
  const struct {
    int32_t braking;
    int32_t contact;  // on the fourth wheel, the others airborne
    int32_t brakes;
  } steps[] = {
      {1, 0, 0},   // airborne
      {0, 1, 0},   // released
      {1, 1, 1},   // on the ground
      {2, 1, 2},   // one nonzero value to another counts again
      {2, 0, 2},   // contact alone is no change of braking
      {-1, 0, 2},  // airborne again
      {0, 0, 2},
  };
  for (size_t i = 0; i < 3; ++i) WriteI32(b, kOffWheelContact + 4 * i, 0);
  for (const auto& s : steps) {
    WriteI32(b, kOffBraking, s.braking);
    WriteI32(b, kOffWheelContact + 12, s.contact);
    Next(1);
    EXPECT_EQ(RaceStats.BrakesUsed, s.brakes) << s.braking << " " << s.contact;
  }
}

TEST_F(RaceStatsTest, TopSpeedComparesSigned) {
  StartRace(0);
  ResetFromBlock();
  const struct {
    int32_t speed, top;
  } steps[] = {{100, 100}, {-5, 100}, {250, 250}, {std::numeric_limits<int32_t>::min(), 250}, {249, 250}};
  for (const auto& s : steps) {
    WriteI32(b, kOffSpeed, s.speed);
    Next(1);
    EXPECT_EQ(RaceStats.TopSpeed, s.top) << s.speed;
  }
  // A race driven backwards only never raises it above 0.
  ResetFromBlock();
  for (int32_t speed : {-5, -100, -1}) {
    WriteI32(b, kOffSpeed, speed);
    Next(1);
  }
  EXPECT_EQ(RaceStats.TopSpeed, 0);
}

TEST_F(RaceStatsTest, MenusAndMapChangesLeaveTheCountsAlone) {
  StartRace(0);
  ResetFromBlock();
  WriteI32(b, kOffGear, 2);
  WriteI32(b, kOffSpeed, 180);
  Next(1);
  WriteI32(b, kOffGameState, kGameMenus);
  Next(2);
  WriteI32(b, kOffGameState, kGameRunning);
  WriteText(b, kMapIdentifierSlot, "map-2");
  Next(3);
  EXPECT_EQ(RaceStats.TopSpeed, 180);
  // The update after the menus sees every field anew: gear 2 against the sentinel counts.
  EXPECT_EQ(RaceStats.GearChanges, 2);
}

TEST(PercentOfRaceTime, RoundsAndReportsImpossibleShares) {
  const struct {
    uint32_t total;
    int32_t raceTime;
    int32_t percent;
  } cases[] = {
      {1, 200, 1},           {299, 600, 50},       {50000, 60000, 83},   {60000, 60000, 100},
      {90000, 60000, 150},   {500, 0, -1},         {0, 0, -1},           {0xFFFFFE0Cu, 1000, -50},
      {0x7FFFFFFFu, 1, -1},  {0, 1000, 0},         {1, -200, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PercentOfRaceTime(c.total, c.raceTime), c.percent) << c.total << " in " << c.raceTime;
  }
}

}  // namespace
