/*
 * Pins down the arithmetic of the chart's axes: round tick steps, the ranges widened to them, and
 * the view that is zoomed and panned along a course. NiceStep is the base that the tick and range
 * expectations rest on. The view tests start with ShowWholeCourse, which sets the length that
 * ZoomView and PanView then stay within, and finish with the mapping between columns and
 * distances.
 */
#include "chart/chart_axis.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ChartAxis, NiceStepIsOneTwoOrFiveTimesAPowerOfTen) {
  struct Case {
    double span;
    int maxTicks;
    double step;
  } cases[] = {
      {10, 5, 2}, {100, 5, 20}, {1000, 4, 500}, {3, 3, 1}, {7, 3, 5}, {0.9, 3, 0.5}, {4200, 5, 1000}, {600, 4, 200},
      {-1, 5, 1}, {0, 5, 1},
  };
  // The step is the smallest round one that divides the span into at most maxTicks parts: 1000 / 4
  // = 250 goes up to 500, and 7 / 3 = 2.33 up to 5. A span that is not positive gives 1.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(NiceStep(c.span, c.maxTicks), c.step) << c.span;
  EXPECT_EQ(NiceStep(INFINITY, 4), 1);
  EXPECT_EQ(NiceStep(NAN, 4), 1);
}

TEST(ChartAxis, TicksAreTheStepsMultiplesWithinTheRange) {
  std::vector<double> ticks;
  TickValues(-400, 400, 4, ticks);
  // The limit of 4 counts intervals, so a range with both ends on a step gets five ticks.
  EXPECT_EQ(ticks, (std::vector<double>{-400, -200, 0, 200, 400}));
  TickValues(130, 1270, 5, ticks);  // step 500
  EXPECT_EQ(ticks, (std::vector<double>{500, 1000}));
  TickValues(0.1, 0.35, 5, ticks);  // step 0.05, both ends on it, none drifting past them
  // An assertion, since front() and back() on an empty vector are undefined.
  ASSERT_EQ(ticks.size(), 6u);
  EXPECT_NEAR(ticks.front(), 0.1, 1e-12);
  EXPECT_NEAR(ticks.back(), 0.35, 1e-12);
  TickValues(5, 5, 4, ticks);
  EXPECT_TRUE(ticks.empty());
  TickValues(NAN, 5, 4, ticks);
  EXPECT_TRUE(ticks.empty());
}

TEST(ChartAxis, NiceRangeWidensOutwardToWholeSteps) {
  struct Case {
    double lo, hi, wantLo, wantHi;
  } cases[] = {
      {0, 287, 0, 300},     // step 100
      {-130, 130, -200, 200},  // step 100
      {0, 7, 0, 8},         // step 2
      {3, 3, 0, 5},         // no width: the round step that holds it
      {250, 250, 0, 500},
      {0, 0, 0, 1},
  };
  for (Case c : cases) {
    double lo = c.lo, hi = c.hi;
    NiceRange(lo, hi, 4);
    // Taken from the range before widening, as 287 / 4 = 71.75 gives 100. Without width this would
    // be 1 and not the step used, so the checks below are skipped there.
    const double step = NiceStep(c.hi - c.lo, 4);
    if (c.hi > c.lo) {
      EXPECT_LE(lo, c.lo);
      EXPECT_GE(hi, c.hi);
      EXPECT_DOUBLE_EQ(std::remainder(lo, step), 0) << c.lo;
      EXPECT_DOUBLE_EQ(std::remainder(hi, step), 0) << c.hi;
      // Less than one step is added at either end: 287 becomes 300, not 400.
      EXPECT_LT(c.lo - lo, step);
      EXPECT_LT(hi - c.hi, step);
    }
    EXPECT_EQ(lo, c.wantLo) << c.lo;
    EXPECT_EQ(hi, c.wantHi) << c.hi;
  }
  double lo = NAN, hi = 5;
  NiceRange(lo, hi, 4);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 1);
}

TEST(ChartAxis, WholeCourseShowsEverything) {
  ChartView view;
  ShowWholeCourse(view, 2500);
  EXPECT_EQ(view.start, 0);
  EXPECT_EQ(view.span, 2500);
  ShowWholeCourse(view, NAN);
  EXPECT_EQ(view.span, 0);
  ShowWholeCourse(view, -3);
  EXPECT_EQ(view.length, 0);
}

TEST(ChartAxis, ZoomKeepsTheAnchorInPlace) {
  ChartView view;
  ShowWholeCourse(view, 1000);
  ZoomView(view, 2, 250);  // the anchor a quarter across stays a quarter across
  // The span is divided by the factor, and the start follows from the anchor's share: 250 - 0.25 *
  // 500 = 125.
  EXPECT_DOUBLE_EQ(view.span, 500);
  EXPECT_DOUBLE_EQ(view.start, 125);
  EXPECT_DOUBLE_EQ((250 - view.start) / view.span, 0.25);
  ZoomView(view, 0.5, 250);
  EXPECT_DOUBLE_EQ(view.span, 1000);
  EXPECT_DOUBLE_EQ(view.start, 0);
}

TEST(ChartAxis, ZoomStaysBetweenTheNarrowestSpanAndTheWholeCourse) {
  ChartView view;
  ShowWholeCourse(view, 1000);
  for (int i = 0; i < 100; ++i) ZoomView(view, kZoomStep, 990);
  EXPECT_DOUBLE_EQ(view.span, kMinViewSpan);
  EXPECT_LE(view.start + view.span, 1000);
  EXPECT_GE(view.start, 0);
  for (int i = 0; i < 100; ++i) ZoomView(view, 1 / kZoomStep, 10);
  EXPECT_DOUBLE_EQ(view.span, 1000);
  EXPECT_DOUBLE_EQ(view.start, 0);
  // A course shorter than the narrowest span is shown whole, however far it is zoomed.
  ShowWholeCourse(view, 8);
  ZoomView(view, 4, 4);
  EXPECT_DOUBLE_EQ(view.span, 8);
  EXPECT_DOUBLE_EQ(view.start, 0);
  // Nonsense factors change nothing.
  ShowWholeCourse(view, 1000);
  for (double factor : {0.0, -2.0, double(NAN), double(INFINITY)}) ZoomView(view, factor, 500);
  EXPECT_DOUBLE_EQ(view.span, 1000);
}

TEST(ChartAxis, PanStaysWithinTheCourse) {
  ChartView view;
  ShowWholeCourse(view, 1000);
  ZoomView(view, 4, 0);  // 0 to 250
  PanView(view, 100);
  EXPECT_DOUBLE_EQ(view.start, 100);
  PanView(view, 10000);
  // The last start that keeps the whole span on the course is 1000 - 250.
  EXPECT_DOUBLE_EQ(view.start, 750);
  PanView(view, -10000);
  EXPECT_DOUBLE_EQ(view.start, 0);
  PanView(view, NAN);
  EXPECT_DOUBLE_EQ(view.start, 0);
  EXPECT_DOUBLE_EQ(view.span, 250);
}

TEST(ChartAxis, ColumnsAndDistancesMapBothWays) {
  ChartView view;
  ShowWholeCourse(view, 2000);
  ZoomView(view, 2, 1000);  // 500 to 1500
  EXPECT_DOUBLE_EQ(ColumnDistance(view, 0, 1000), 500);
  // 1000 m across 1000 columns is 1 m a column, counted from the view's start at 500.
  EXPECT_DOUBLE_EQ(ColumnDistance(view, 250, 1000), 750);
  EXPECT_DOUBLE_EQ(DistanceColumn(view, 750, 1000), 250);
  EXPECT_DOUBLE_EQ(DistanceColumn(view, ColumnDistance(view, 123.5, 1000), 1000), 123.5);
}
