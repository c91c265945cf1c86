#include "chart/chart_columns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

TEST(ChartColumns, EachColumnKeepsItsLowestAndHighestValue) {
  // 10,000 samples over 100 m shown in 50 columns: 200 samples a column, with random values.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> values(-50, 300);
  std::vector<float> x, y;
  for (int i = 0; i < 10000; ++i) {
    x.push_back(i * 0.01f);
    y.push_back(values(random));
  }
  std::vector<ColumnRun> runs;
  ReduceToColumns(x.data(), y.data(), x.size(), 0, 100, 50, runs);
  ASSERT_EQ(runs.size(), 50u);
  for (int c = 0; c < 50; ++c) {
    const ColumnRun& run = runs[size_t(c)];
    EXPECT_EQ(run.column, c);
    EXPECT_EQ(run.joined, c > 0);
    float low = INFINITY, high = -INFINITY, first = NAN, last = NAN;
    for (size_t i = 0; i < x.size(); ++i) {
      if (int(x[i] * 50 / 100) != c) continue;
      if (std::isnan(first)) first = y[i];
      last = y[i];
      low = std::min(low, y[i]);
      high = std::max(high, y[i]);
    }
    EXPECT_EQ(run.low, low) << c;
    EXPECT_EQ(run.high, high) << c;
    EXPECT_EQ(run.first, first) << c;
    EXPECT_EQ(run.last, last) << c;
  }
}

TEST(ChartColumns, SamplesOutsideTheViewGatherAtItsEdges) {
  const float x[] = {0, 10, 20, 30, 40, 50, 60};
  const float y[] = {1, 2, 3, 4, 5, 6, 7};
  std::vector<ColumnRun> runs;
  ReduceToColumns(x, y, 7, 25, 20, 4, runs);  // 25 to 45 in 4 columns of 5 m
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].column, -1);
  EXPECT_EQ(runs[0].low, 1);
  EXPECT_EQ(runs[0].high, 3);
  EXPECT_EQ(runs[0].last, 3);  // the line into the view starts from the last sample before it
  EXPECT_EQ(runs[1].column, 1);
  EXPECT_EQ(runs[2].column, 3);
  EXPECT_EQ(runs[3].column, 4);
  EXPECT_EQ(runs[3].first, 6);  // and leaves towards the first after it
}

TEST(ChartColumns, AHoleBreaksTheLineAndAReturnStartsNewRuns) {
  const float x[] = {0, 1, 2, 3, 4, 1, 2};  // back to 1 m after 4 m: a respawn
  const float y[] = {5, NAN, 7, 8, 9, 1, 2};
  std::vector<ColumnRun> runs;
  ReduceToColumns(x, y, 7, 0, 5, 5, runs);
  ASSERT_EQ(runs.size(), 6u);
  EXPECT_EQ(runs[0].column, 0);
  EXPECT_EQ(runs[1].column, 2);
  EXPECT_FALSE(runs[1].joined);  // across the hole nothing is drawn
  EXPECT_TRUE(runs[2].joined);
  EXPECT_EQ(runs[4].column, 1);  // back where it was
  EXPECT_TRUE(runs[4].joined);
  EXPECT_EQ(runs[4].first, 1);
}

TEST(ChartColumns, NothingToDrawInNoWidth) {
  const float x[] = {0, 1};
  const float y[] = {1, 2};
  std::vector<ColumnRun> runs{ColumnRun{}};
  ReduceToColumns(x, y, 2, 0, 1, 0, runs);
  EXPECT_TRUE(runs.empty());
  ReduceToColumns(x, y, 2, 0, 0, 10, runs);
  EXPECT_TRUE(runs.empty());
  ReduceToColumns(x, y, 0, 0, 1, 10, runs);
  EXPECT_TRUE(runs.empty());
}
