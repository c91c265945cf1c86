#include "base/race_history.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

TEST(RaceHistory, PlausibleRaces) {
  struct Case {
    bool hasRaceTime;
    int32_t raceTime;
    std::vector<int32_t> checkpoints;
    bool plausible;
  } cases[] = {
      {true, 3000, {1000, 2000, 3000}, true},      // finish at the last checkpoint
      {true, 3100, {1000, 2000, 3000}, true},
      {false, 0, {1000, 2000}, true},              // unfinished: no race time to judge
      {false, 0, {}, true},
      {true, 2999, {1000, 2000, 3000}, false},     // race time before the last checkpoint
      {true, 0, {}, false},
      {true, -5, {}, false},
      {false, 0, {1000, 1000}, false},             // not after the one before
      {false, 0, {2000, 1000}, false},             // times running backwards
      {false, 0, {-1, 1000}, false},
      {false, 0, {0, 1000}, false},
      {true, INT32_MAX, {1, INT32_MAX}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPlausibleRace(c.hasRaceTime, c.raceTime, c.checkpoints.data(), c.checkpoints.size()), c.plausible)
        << c.raceTime << " with " << c.checkpoints.size() << " checkpoints";
  }
}

TEST(RaceHistory, SumOfBestNeedsEverySector) {
  MapBests bests;
  bests.checkpointCount = 3;
  bests.bestSectors = {1000, 1200, 900};
  bests.hasBestSector = {true, true, true};
  int32_t sum = 0;
  ASSERT_TRUE(SumOfBest(bests, sum));
  EXPECT_EQ(sum, 3100);

  bests.hasBestSector[1] = false;
  EXPECT_FALSE(SumOfBest(bests, sum));

  bests.hasBestSector[1] = true;
  bests.bestSectors = {INT32_MAX, INT32_MAX, 1};  // beyond any time
  EXPECT_FALSE(SumOfBest(bests, sum));

  MapBests none;
  EXPECT_FALSE(SumOfBest(none, sum));
}
