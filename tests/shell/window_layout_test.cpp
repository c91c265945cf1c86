/*
 * Pins the window layout arithmetic to worked numbers: each test passes plain integers to free
 * functions and compares the results, so no window is needed and no state passes between tests.
 */
#include "shell/window_layout.h"

#include <gtest/gtest.h>

TEST(WindowLayout, StatusPartEdgesAt96DpiAreTheTableValues) {
  int32_t edges[kStatusPartCount];
  ScaleStatusPartEdges(96, edges);
  const int32_t expected[kStatusPartCount] = {125, 235, 385, 480, 555, 620, 665, 730,
                                              805, 865, 955, 1045, 1135, 1195, -1};
  for (int i = 0; i < kStatusPartCount; ++i) EXPECT_EQ(edges[i], expected[i]) << "part " << i;
}

TEST(WindowLayout, StatusPartEdgesScaleHalvesAwayFromZero) {
  int32_t edges[kStatusPartCount];
  ScaleStatusPartEdges(120, edges);
  EXPECT_EQ(edges[0], 156);   // 156.25
  EXPECT_EQ(edges[1], 294);   // 293.75
  EXPECT_EQ(edges[6], 831);   // 831.25
  EXPECT_EQ(edges[13], 1494); // 1493.75
  EXPECT_EQ(edges[14], -1);
  ScaleStatusPartEdges(144, edges);
  EXPECT_EQ(edges[0], 188);   // 187.5 taken upward
  EXPECT_EQ(edges[2], 578);   // 577.5
  EXPECT_EQ(edges[13], 1793); // 1792.5
  // The last edge is a marker, not a position, and must skip the scaling: at 144 DPI, -1 times 1.5
  // is -1.5, which this rounding would turn into -2.
  EXPECT_EQ(edges[14], -1);
}

TEST(WindowLayout, RowIconSizeFromSmallIconMetric) {
  // The size is the largest of 16, 24 and 32 not above the metric, so 31 gives 24; zero and
  // negative metrics fall back to 16.
  const struct { int32_t metric, size; } cases[] = {
      {0, 16}, {16, 16}, {20, 16}, {23, 16}, {24, 24}, {28, 24}, {31, 24}, {32, 32}, {40, 32}, {-5, 16}};
  for (const auto& c : cases) EXPECT_EQ(RowIconSize(c.metric), c.size) << c.metric;
}

TEST(WindowLayout, GaugeLeavesOnePixelRightAndBelow) {
  const GaugeBox box = GaugeBoxInPart(867, 2, 955, 22);
  EXPECT_EQ(box.x, 867);
  EXPECT_EQ(box.y, 2);
  // 955 - 867 - 1 = 87, and likewise 22 - 2 - 1 = 19 for the height.
  EXPECT_EQ(box.width, 87);
  EXPECT_EQ(box.height, 19);
  EXPECT_EQ(SteeringThumbLength(2, 22), 16);
}

TEST(WindowLayout, TableHeightNegativeWhenMinimised) {
  EXPECT_EQ(RaceTableHeight(600, 23), 577);
  // The difference is not clamped at zero, so callers must expect a negative height.
  EXPECT_EQ(RaceTableHeight(0, 23), -23);
}

TEST(WindowLayout, PaceBarHeightFollowsTheDensity) {
  EXPECT_EQ(PaceBarHeight(96), 40);
  EXPECT_EQ(PaceBarHeight(120), 50);
  EXPECT_EQ(PaceBarHeight(144), 60);
  EXPECT_EQ(PaceBarHeight(192), 80);
}
