/*
 * Checks what the chart says in words and where it puts things: the texts for times, gaps and
 * samples, the readout at a point, the notices for a race that cannot be drawn, the pane ranges
 * with their tick labels, and the pane layout. Sample and TwoRaces build the input by hand, so
 * that each expected text can be worked out from a few numbers. Times and gaps are in
 * milliseconds, throttle and steering in thousandths.
 */
#include "chart/chart_readout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "chart/chart_layout.h"

static TraceSample Sample(int32_t time, int32_t speed, int16_t throttle, uint8_t braking, int16_t steering,
                          int32_t gear, int32_t rpm) {
  TraceSample s;
  s.raceTime = time;
  s.speed = speed;
  s.throttle = throttle;
  s.braking = braking;
  s.steering = steering;
  s.gear = gear;
  s.engineRpm = rpm;
  return s;
}

TEST(ChartReadout, TimesAndGaps) {
  EXPECT_EQ(ChartTimeText(21340), u"0:21.340");
  EXPECT_EQ(ChartTimeText(61005), u"1:01.005");
  // Hours appear only once there are any; 61005 ms is 1 min, 1 s and 5 ms. Negative times are
  // shown as zero.
  EXPECT_EQ(ChartTimeText(3723004), u"1:02:03.004");
  EXPECT_EQ(ChartTimeText(0), u"0:00.000");
  EXPECT_EQ(ChartTimeText(-5), u"0:00.000");
  EXPECT_EQ(GapText(123), u"+0.123 s");
  EXPECT_EQ(GapText(-1250), u"-1.250 s");
  EXPECT_EQ(GapText(0), u"0.000 s");
  // INT32_MIN has no positive counterpart in 32 bits, so its magnitude needs a wider type or
  // unsigned arithmetic.
  EXPECT_EQ(GapText(INT32_MIN), u"-2147483.648 s");
}

TEST(ChartReadout, SampleTextNamesEveryValue) {
  // 846 thousandths round to 85 %, and positive steering is to the right. Braking is named only
  // when it is on.
  EXPECT_EQ(SampleText(u"Race 3", Sample(21340, 213, 846, 1, 124, 4, 7200)),
            u"Race 3: 0:21.340, 213 km/h, throttle 85 %, braking, steering 12 % right, gear 4, 7200 rpm");
  EXPECT_EQ(SampleText(u"Personal Best", Sample(500, 0, 0, 0, -1000, 0, 0)),
            u"Personal Best: 0:00.500, 0 km/h, throttle 0 %, steering 100 % left, gear 0, 0 rpm");
  // Steering of 4 thousandths rounds to 0 %, and then no side is named.
  EXPECT_EQ(SampleText(u"R", Sample(1, 1, 4, 0, 4, 1, 1)),
            u"R: 0:00.001, 1 km/h, throttle 0 %, steering 0 %, gear 1, 1 rpm");
}

// Two races laid out by hand: the race at x = 0, 10, 20, 30 m, the reference at 0, 15, 30 m.
static ChartData TwoRaces() {
  ChartData data;
  for (int i = 0; i < 4; ++i) data.race.samples.push_back(Sample(i * 100, 100 + i, 1000, 0, 0, 2, 5000));
  data.race.x = {0, 10, 20, 30};
  for (int i = 0; i < 3; ++i) data.reference.samples.push_back(Sample(i * 140, 90 + i, 500, 1, 0, 3, 6000));
  data.reference.x = {0, 15, 30};
  for (ChartSide* side : {&data.race, &data.reference}) {
    // Every quantity gets one value per sample, NAN where there is none, so the values can be
    // indexed like x and samples.
    for (auto& values : side->values) values.assign(side->x.size(), NAN);
    for (size_t i = 0; i < side->x.size(); ++i) side->values[kQuantitySpeed][i] = float(side->samples[i].speed);
    side->drawn = true;
  }
  // The gap is kept with the race and not with the reference. Its NAN stands for a sample that has
  // no gap.
  data.race.values[kQuantityGap] = {0, 25, NAN, -40};
  data.length = 30;
  // Comes last because the ranges are taken from the values filled in above.
  SetPaneRanges(data);
  return data;
}

TEST(ChartReadout, ReadsBothRacesAndTheGapAtAPoint) {
  const ChartData data = TwoRaces();
  ChartReadout readout;
  // Each race is read at its last sample before the point: the race at 10 m although 20 m is
  // nearer, the reference at 15 m. The gap is that of the race's sample, 25 ms.
  ReadOutAt(data, u"Race 2", u"Session Best", 16.4, readout);
  EXPECT_EQ(readout.place, u"At 16 m: gap +0.025 s");
  EXPECT_EQ(readout.race, u"Race 2: 0:00.100, 101 km/h, throttle 100 %, steering 0 %, gear 2, 5000 rpm");
  EXPECT_EQ(readout.reference,
            u"Session Best: 0:00.140, 91 km/h, throttle 50 %, braking, steering 0 %, gear 3, 6000 rpm");
  EXPECT_EQ(ReadoutText(readout), readout.place + u"\r\n" + readout.race + u"\r\n" + readout.reference);
  ReadOutAt(data, u"Race 2", u"Session Best", 20, readout);  // a sample without a gap
  EXPECT_EQ(readout.place, u"At 20 m");
  ReadOutAt(data, u"Race 2", u"Session Best", 500, readout);  // past the end: the last samples
  EXPECT_EQ(readout.place, u"At 500 m: gap -0.040 s");
  ReadOutAt(data, u"Race 2", u"Session Best", -3, readout);  // before the start: the first
  EXPECT_EQ(readout.place, u"At -3 m: gap 0.000 s");
}

TEST(ChartReadout, OnlyTheRacesDrawnAreRead) {
  ChartData data = TwoRaces();
  data.reference = ChartSide{};
  ChartReadout readout;
  ReadOutAt(data, u"Race 2", u"Personal Best", 12, readout);
  EXPECT_TRUE(readout.reference.empty());
  // A missing reference leaves no empty line or trailing line break behind.
  EXPECT_EQ(ReadoutText(readout), readout.place + u"\r\n" + readout.race);
}

TEST(ChartReadout, TheSampleOfAPointIsTheRacesFirstPassThere) {
  ChartSide side;
  side.x = {0, 10, 20, 12, 18, 25, 30};  // back to 12 m after 20 m
  // The search runs in driving order to the first sample beyond the point and takes the one before
  // it: 20 m is beyond 15 m, so index 1 is the answer, not the later pass at 12 m. As x can go
  // back, it is not sorted and a binary search would not do.
  EXPECT_EQ(SampleAtAxis(side, 15), 1);
  EXPECT_EQ(SampleAtAxis(side, 22), 4);  // first beyond 22 m at 25 m
  EXPECT_EQ(SampleAtAxis(side, 100), 6);
  EXPECT_EQ(SampleAtAxis(ChartSide{}, 5), -1);
}

TEST(ChartReadout, ARaceThatCannotBeDrawnIsToldCalmly) {
  ChartRace race;
  race.name = u"Race 4";
  // The checks are told in order: whether the race was found, whether its trace could be read,
  // whether it has samples. An empty notice means that there is something to draw.
  EXPECT_EQ(TraceNotice(race), u"Race 4: nothing to show yet.");
  race.found = true;
  EXPECT_EQ(TraceNotice(race), u"Race 4 has no trace: it was kept without one, so only its checkpoint times are known.");
  race.trace = ChartTrace::kUnreadable;
  EXPECT_EQ(TraceNotice(race),
            u"The trace of Race 4 cannot be read: it was written by a later Lapscope, or is damaged.");
  race.trace = ChartTrace::kOk;
  EXPECT_EQ(TraceNotice(race), u"Race 4 has no samples yet.");
  race.samples.resize(1);
  EXPECT_EQ(TraceNotice(race), u"");
}

TEST(ChartReadout, PaneRangesAndTickLabels) {
  const ChartData data = TwoRaces();
  // The largest gap in the data is 40 ms, so the minimum of 100 ms decides the range here.
  EXPECT_EQ(data.low[kPaneGap], -data.high[kPaneGap]);  // around zero
  EXPECT_EQ(data.high[kPaneGap], 100);                  // at least a tenth of a second
  EXPECT_EQ(data.low[kPaneSpeed], 0);
  EXPECT_GE(data.high[kPaneSpeed], 103);
  // Throttle and brake share one pane, with the brake on the negative half.
  EXPECT_EQ(data.low[kPaneThrottleBrake], -1000);
  EXPECT_EQ(data.high[kPaneSteering], 1000);
  std::vector<double> ticks;
  PaneTicks(data, kPaneGap, ticks);
  EXPECT_EQ(ticks, (std::vector<double>{-100, -50, 0, 50, 100}));
  // Gap ticks are in milliseconds but labelled in seconds, with a sign except at zero.
  EXPECT_EQ(PaneTickLabel(data, kPaneGap, -50), u"-0.05");
  EXPECT_EQ(PaneTickLabel(data, kPaneGap, 100), u"+0.10");
  EXPECT_EQ(PaneTickLabel(data, kPaneGap, 0), u"0");
  EXPECT_EQ(PaneTickLabel(data, kPaneSpeed, 120), u"120");
  EXPECT_EQ(PaneTickLabel(data, kPaneThrottleBrake, -1000), u"brake");
  EXPECT_EQ(PaneTickLabel(data, kPaneSteering, 1000), u"right");
  EXPECT_EQ(DistanceText(1234.4), u"1234 m");
  EXPECT_EQ(DistanceText(NAN), u"0 m");
}

TEST(ChartLayout, PanesShareTheHeightByTheirWeightsWithoutOverlap) {
  ChartLayout layout;
  LayOutChart(1000, 700, 96, 16, layout);
  EXPECT_EQ(layout.left, 52);
  EXPECT_EQ(layout.right, 988);
  int previousBottom = layout.top;
  for (int p = 0; p < kPaneCount; ++p) {
    EXPECT_GE(layout.paneTop[p], previousBottom);
    EXPECT_GT(layout.paneBottom[p], layout.paneTop[p]);
    previousBottom = layout.paneBottom[p];
  }
  EXPECT_LE(previousBottom, layout.bottom);
  EXPECT_GT(layout.paneBottom[kPaneSpeed] - layout.paneTop[kPaneSpeed],
            layout.paneBottom[kPaneGear] - layout.paneTop[kPaneGear]);
  // Twice the density, twice the margins.
  ChartLayout dense;
  LayOutChart(2000, 1400, 192, 32, dense);
  EXPECT_EQ(dense.left, 104);
  // Too small for anything: no pane has height, nothing is out of order.
  LayOutChart(10, 10, 96, 16, layout);
  // A width of 10 is less than the left margin of 52 alone, so the sizes have to be held at zero
  // instead of going negative.
  for (int p = 0; p < kPaneCount; ++p) EXPECT_EQ(layout.paneBottom[p], layout.paneTop[p]);
  EXPECT_GE(layout.right, layout.left);
  // Values map high to the top row, low to the bottom row, clamped.
  LayOutChart(1000, 700, 96, 16, layout);
  EXPECT_EQ(ValueRow(layout, kPaneSpeed, 0, 100, 100), layout.paneTop[kPaneSpeed]);
  // paneBottom is the row just past the pane, so the lowest value lands one row above it.
  EXPECT_EQ(ValueRow(layout, kPaneSpeed, 0, 100, 0), layout.paneBottom[kPaneSpeed] - 1);
  EXPECT_EQ(ValueRow(layout, kPaneSpeed, 0, 100, 1e9), layout.paneTop[kPaneSpeed]);
}
