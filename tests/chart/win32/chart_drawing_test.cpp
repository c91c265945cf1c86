// The race chart drawn into a bitmap with GDI, read back pixel by pixel.
#include "chart/win32/chart_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "chart/chart_layout.h"
#include "common/win32/chart_races.h"

namespace {

uint32_t Rgb(COLORREF colour) { return GetRValue(colour) << 16 | GetGValue(colour) << 8 | GetBValue(colour); }

class ChartDrawing : public ::testing::Test {
 protected:
  void SetUp() override {
    race = ConstantRace();
    reference = SwitchingRace();
    PrepareChart(race, &reference, data);
    ShowWholeCourse(picture.view, data.length);
    picture.data = &data;
    picture.raceName = race.name;
    picture.referenceName = reference.name;
    picture.colors = CurrentChartColors();
    picture.font = font = CreateChartFont(96);
    ASSERT_TRUE(bitmap.Fit(kWidth, kHeight));
  }
  void TearDown() override { DeleteObject(font); }

  void Draw() {
    DrawChart(bitmap, picture, scratch);
    LayOutChart(kWidth, kHeight, picture.dpi, ChartTextHeight(bitmap.Dc(), picture.font), layout);
  }
  // The rows of pane `pane` where column x holds the colour.
  std::vector<int> RowsOf(int pane, int x, COLORREF colour) {
    std::vector<int> rows;
    for (int y = layout.paneTop[pane]; y < layout.paneBottom[pane]; ++y) {
      if (bitmap.Pixel(x, y) == Rgb(colour)) rows.push_back(y);
    }
    return rows;
  }
  int ColumnOf(double metres) {
    return layout.left + int(std::lround(DistanceColumn(picture.view, metres, PlotWidth(layout))));
  }

  // The columns where the gap line lies on the zero row: the crossing is among them, and they
  // are no more than the columns that one row's share of the gap spans.
  void ExpectCrossingOn(const std::vector<int>& onZero) {
    ASSERT_FALSE(onZero.empty());
    const int crossing = ColumnOf(kKnownCrossing);
    EXPECT_GE(crossing, onZero.front() - 1);
    EXPECT_LE(crossing, onZero.back() + 1);
    // One row is (high - low) / rows ms; the gap grows 3.6 ms a metre after the crossing.
    const double rowMs = (data.high[kPaneGap] - data.low[kPaneGap]) / (layout.paneBottom[kPaneGap] - layout.paneTop[kPaneGap] - 1);
    const double columns = rowMs / 3.6 / (picture.view.span / PlotWidth(layout));
    EXPECT_LE(onZero.back() - onZero.front(), columns + 3);
  }

  static constexpr int kWidth = 900;
  static constexpr int kHeight = 640;
  ChartRace race, reference;
  ChartData data;
  ChartPicture picture;
  HFONT font = nullptr;
  MemoryBitmap bitmap;
  ChartScratch scratch;
  ChartLayout layout;
};

TEST_F(ChartDrawing, AConstantSpeedIsAFlatLineAtItsHeight) {
  Draw();
  ASSERT_TRUE(data.race.drawn && data.reference.drawn);
  const int expected = ValueRow(layout, kPaneSpeed, data.low[kPaneSpeed], data.high[kPaneSpeed], 200);
  int columns = 0;
  for (int x = layout.left + 2; x < ColumnOf(kKnownCourse) - 2; ++x) {
    const std::vector<int> rows = RowsOf(kPaneSpeed, x, picture.colors.race);
    if (rows.empty()) continue;  // under a checkpoint line or a label
    EXPECT_EQ(rows, std::vector<int>{expected}) << "column " << x;
    ++columns;
  }
  EXPECT_GT(columns, PlotWidth(layout) * 9 / 10);
  // The reference: 150 km/h before its first checkpoint, 250 km/h after.
  EXPECT_EQ(RowsOf(kPaneSpeed, ColumnOf(500), picture.colors.reference),
            std::vector<int>{ValueRow(layout, kPaneSpeed, data.low[kPaneSpeed], data.high[kPaneSpeed], 150)});
  EXPECT_EQ(RowsOf(kPaneSpeed, ColumnOf(2500), picture.colors.reference),
            std::vector<int>{ValueRow(layout, kPaneSpeed, data.low[kPaneSpeed], data.high[kPaneSpeed], 250)});
}

TEST_F(ChartDrawing, TheGapLineCrossesZeroWhereTheRacesCross) {
  Draw();
  const int zero = ValueRow(layout, kPaneGap, data.low[kPaneGap], data.high[kPaneGap], 0);
  // Ahead (below the zero line) up to the crossing, behind (above it) after: the line meets
  // the zero row over the columns around the crossing (a row holds a few hundredths of a
  // second), and nowhere else past the start, where both set off level.
  std::vector<int> onZero;
  int below = 0, above = 0;
  for (int x = layout.left + 2; x < ColumnOf(kKnownCourse) - 2; ++x) {
    const std::vector<int> rows = RowsOf(kPaneGap, x, picture.colors.race);
    if (rows.empty()) continue;
    if (x > ColumnOf(100) && std::find(rows.begin(), rows.end(), zero) != rows.end()) onZero.push_back(x);
    below += x < ColumnOf(kKnownCrossing) && rows.front() > zero;
    above += x > ColumnOf(kKnownCrossing) && rows.back() < zero;
  }
  ExpectCrossingOn(onZero);
  EXPECT_GT(below, ColumnOf(kKnownCrossing) - layout.left - 30);
  EXPECT_GT(above, ColumnOf(kKnownCourse) - ColumnOf(kKnownCrossing) - 30);
  // And at each checkpoint the gap is the checkpoint difference: -6 s, -2.4 s, +1.2 s.
  ASSERT_EQ(data.checkpoints.size(), 3u);
  EXPECT_EQ(data.checkpoints[0].gap, 18000 - 24000);
  EXPECT_EQ(data.checkpoints[2].gap, 54000 - 52800);
}

TEST_F(ChartDrawing, ACheckpointLineAtEveryCheckpoint) {
  Draw();
  for (const CourseCheckpoint& checkpoint : data.checkpoints) {
    const int x = ColumnOf(checkpoint.aligned);
    if (x >= layout.right) continue;  // the finish at the plot's right edge
    int rows = 0;
    for (int y = layout.paneTop[kPaneSteering]; y < layout.paneBottom[kPaneSteering]; ++y)
      rows += bitmap.Pixel(x, y) == Rgb(picture.colors.checkpoint);
    EXPECT_GT(rows, (layout.paneBottom[kPaneSteering] - layout.paneTop[kPaneSteering]) / 2) << checkpoint.aligned;
  }
  EXPECT_NEAR(data.checkpoints[0].aligned, 1000, 1);
  EXPECT_NEAR(data.checkpoints[1].aligned, 2000, 1);
}

TEST_F(ChartDrawing, ZoomedInTheCrossingIsWhereTheCourseHasIt) {
  ZoomView(picture.view, 4, kKnownCrossing);
  Draw();
  ASSERT_LT(picture.view.start, kKnownCrossing);
  ASSERT_GT(picture.view.start + picture.view.span, kKnownCrossing);
  const int zero = ValueRow(layout, kPaneGap, data.low[kPaneGap], data.high[kPaneGap], 0);
  std::vector<int> onZero;
  for (int x = layout.left + 2; x < layout.right - 2; ++x) {
    const std::vector<int> rows = RowsOf(kPaneGap, x, picture.colors.race);
    if (std::find(rows.begin(), rows.end(), zero) != rows.end()) onZero.push_back(x);
  }
  ExpectCrossingOn(onZero);
}

TEST_F(ChartDrawing, ARaceWithoutATraceIsToldAndNothingElseDrawn) {
  race.trace = ChartTrace::kMissing;
  race.samples.clear();
  PrepareChart(race, &reference, data);
  picture.notice = u"Race 1 has no trace.";
  Draw();
  EXPECT_FALSE(data.race.drawn);
  EXPECT_TRUE(data.reference.drawn);  // the reference alone, on its own course
  int raceColoured = 0, textColoured = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      raceColoured += bitmap.Pixel(x, y) == Rgb(picture.colors.race);
      textColoured += y < layout.paneBottom[kPaneGap] && x > layout.left && bitmap.Pixel(x, y) == Rgb(picture.colors.text);
    }
  }
  EXPECT_EQ(raceColoured, 0);
  EXPECT_GT(textColoured, 20);  // the notice
}

TEST_F(ChartDrawing, FollowsTheDensity) {
  DeleteObject(font);
  picture.font = font = CreateChartFont(192);
  picture.dpi = 192;
  Draw();
  ChartLayout at96;
  HFONT small = CreateChartFont(96);
  LayOutChart(kWidth, kHeight, 96, ChartTextHeight(bitmap.Dc(), small), at96);
  DeleteObject(small);
  EXPECT_EQ(layout.left, 2 * at96.left);
  EXPECT_GT(layout.top, at96.top * 3 / 2);
  // The race's speed line is two pixels thick.
  const std::vector<int> rows = RowsOf(kPaneSpeed, ColumnOf(500), picture.colors.race);
  EXPECT_EQ(rows.size(), 2u);
}

}  // namespace
