/*
 * Checks the rules by which finished and unfinished races are judged and merged into a map's best
 * values. Races are first judged plausible or not from their times alone, then added one after
 * another to a single MapBests, whose sectors, checkpoints and personal best may each come from a
 * different race. The order of the added races matters, because a tie keeps the earlier one.
 */
#include "base/race_history.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

TEST(RaceHistory, PlausibleRaces) {
  // Checkpoint times must be above zero and strictly rising. The race time counts only when
  // hasRaceTime is set, and then must be positive and no earlier than the last checkpoint: 3000
  // passes against 3000, 2999 does not.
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

  // The time 1200 is still stored; the cleared flag alone must make the sum unavailable.
  bests.hasBestSector[1] = false;
  EXPECT_FALSE(SumOfBest(bests, sum));

  bests.hasBestSector[1] = true;
  // The total is 4294967295, which does not fit an int32_t, so the result must be false rather
  // than a wrapped sum.
  bests.bestSectors = {INT32_MAX, INT32_MAX, 1};  // beyond any time
  EXPECT_FALSE(SumOfBest(bests, sum));

  MapBests none;
  EXPECT_FALSE(SumOfBest(none, sum));
}

TEST(RaceHistory, RacesTakenIntoBests) {
  MapBests bests;
  bests.checkpointCount = 2;
  // As sectors these are 1000 and 1500 for `first`, 1100 and 1300 for `tie`, 800 and 2200 for
  // `slow`. The rejected races carry a top speed of 900, which would show in bestTopSpeed if one
  // were taken in.
  const int32_t first[] = {1000, 2500}, tie[] = {1100, 2400}, backwards[] = {900, 800}, slow[] = {800, 3000};
  EXPECT_TRUE(AddRaceToBests(bests, 1, true, 2600, first, 2, 200));
  EXPECT_TRUE(AddRaceToBests(bests, 2, true, 2600, tie, 2, -5));   // as fast: the earlier stays
  EXPECT_FALSE(AddRaceToBests(bests, 3, true, 1000, backwards, 2, 900));
  EXPECT_FALSE(AddRaceToBests(bests, 4, false, 0, slow, 2, 900));   // unfinished
  EXPECT_FALSE(AddRaceToBests(bests, 5, true, 1200, first, 1, 900));  // another checkpoint count
  EXPECT_TRUE(AddRaceToBests(bests, 6, true, 3100, slow, 2, 210));
  EXPECT_EQ(bests.personalBestId, 1);
  EXPECT_EQ(bests.personalBestTime, 2600);
  EXPECT_EQ(bests.personalBestCheckpoints, (std::vector<int32_t>{1000, 2500}));
  // The first sector comes from race 6 and the second from race 2, so the sum of best, 2100, beats
  // every race taken in. Best checkpoints are the smallest time at each mark: 2400 is race 2's,
  // although race 6 was faster at the first.
  EXPECT_EQ(bests.bestSectors, (std::vector<int32_t>{800, 1300}));
  EXPECT_EQ(bests.bestCheckpoints, (std::vector<int32_t>{800, 2400}));
  EXPECT_EQ(bests.bestTopSpeed, 210);
  int32_t sum = 0;
  ASSERT_TRUE(SumOfBest(bests, sum));
  EXPECT_EQ(sum, 2100);

  const std::vector<MapBests> all = {bests};
  // The entry is found by its checkpoint count, and the result points into the vector itself, not
  // at a copy.
  EXPECT_EQ(FindMapBests(all, 2), &all[0]);
  EXPECT_EQ(FindMapBests(all, 3), nullptr);
}
