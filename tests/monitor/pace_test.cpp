// The pace reading made from the best times, and the pace bar's scale.
#include "monitor/pace.h"

#include <gtest/gtest.h>

#include <climits>

#include "table/best_times.h"

// The bar's length for gaps from a thousandth to beyond the full scale, on a side of 100
// pixels: log(1 + gap / 10 ms) / log(1 + 10 s / 10 ms), worked out by hand.
TEST(PaceBarScale, ReadableFromAHundredthToSeveralSeconds) {
  const struct {
    int32_t ms;
    int32_t length;
  } cases[] = {{0, 0},      {1, 1},      {10, 10},     {100, 35},     {1000, 67},       {5000, 90},
               {10000, 100}, {60000, 100}, {-10, 10},    {-1000, 67},   {INT32_MAX, 100}, {INT32_MIN, 100}};
  for (const auto& c : cases) EXPECT_EQ(PaceBarLength(c.ms, 100), c.length) << c.ms;
}

TEST(PaceBarScale, GrowsWithTheGapAndStaysWithinItsSide) {
  double before = PaceBarShare(0);
  EXPECT_EQ(before, 0.0);
  for (int32_t ms = 1; ms <= 10000; ms += 7) {
    const double share = PaceBarShare(ms);
    EXPECT_GT(share, before) << ms;
    EXPECT_EQ(share, PaceBarShare(-ms)) << ms;
    before = share;
  }
  EXPECT_LT(before, 1.0);
  EXPECT_EQ(PaceBarShare(10000), 1.0);
  EXPECT_EQ(PaceBarShare(10001), 1.0) << "the whole side from the full scale on";
  EXPECT_EQ(PaceBarLength(5, 0), 0) << "no room, no bar";
  EXPECT_EQ(PaceBarLength(5, -3), 0);
  EXPECT_EQ(PaceBarLength(1, 20), 1) << "any gap but none shows";
}

// The reading copies a value only with its flag, and leaves the optimal out against the
// personal best, where the sum of best says more.
TEST(PaceReading, MadeFromTheBestTimes) {
  BestTimesState times;
  times.delta = 123;           // not known: left out
  times.bestRaceTime = 45000;  // likewise
  EXPECT_EQ(ReadPace(times), PaceReading{});

  times.hasBestRace = true;
  times.hasDelta = true;
  times.deltaCheckpoint = 3;
  times.hasOptimal = true;
  times.optimal = 44000;
  times.hasSumOfBest = true;
  times.sumOfBest = 43000;
  times.races.push_back(RaceRecord{});
  times.races.push_back(RaceRecord{});
  times.races.back().running = true;
  PaceReading reading = ReadPace(times);
  EXPECT_TRUE(reading.hasReference);
  EXPECT_EQ(reading.referenceTime, 45000);
  EXPECT_TRUE(reading.raceUnderWay);
  EXPECT_TRUE(reading.hasGap);
  EXPECT_EQ(reading.gapCheckpoint, 3);
  EXPECT_EQ(reading.gap, 123);
  EXPECT_TRUE(reading.hasOptimal);
  EXPECT_EQ(reading.optimal, 44000);
  EXPECT_FALSE(reading.hasPossible);
  EXPECT_EQ(reading.sumOfBest, 43000);

  times.referenceIsPersonalBest = true;
  times.races.back().running = false;
  const PaceReading againstBest = ReadPace(times);
  EXPECT_FALSE(againstBest.hasOptimal);
  EXPECT_EQ(againstBest.optimal, 0);
  EXPECT_FALSE(againstBest.raceUnderWay);
  EXPECT_NE(againstBest, reading);
  reading.referenceIsPersonalBest = true;
  reading.hasOptimal = false;
  reading.optimal = 0;
  reading.raceUnderWay = false;
  EXPECT_EQ(againstBest, reading);
}
