// The race chart's redraw: a five-minute race against another (some 30,000 samples each, one
// every 10 ms, as the game publishes), drawn with GDI into the chart's memory bitmap at a usual
// window size (1280 x 800 panes) and at a large one (2560 x 1400, a high-density monitor's
// 1280 x 700 at 200 %). Whole course, zoomed to a tenth of it, and what a mouse move costs
// (the chart as drawn copied to the screen with the cursor's line over it). Laying the races out on the course (PrepareChart, once per choice
// of races) is timed apart. Prints the median and the slowest of many redraws.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "base/synthetic_trace.h"
#include "chart/chart_layout.h"
#include "chart/win32/chart_drawing.h"

namespace {

ChartRace FiveMinuteRace(const char16_t* name, int stepMs) {
  ChartRace race;
  race.found = true;
  race.name = name;
  race.trace = ChartTrace::kOk;
  race.samples = SyntheticRace(300, stepMs, 9000, &race.checkpointTimes);
  return race;
}

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void Report(const char* what, std::vector<double>& times) {
  std::sort(times.begin(), times.end());
  std::printf("%-52s median %7.3f ms   slowest %7.3f ms   (%zu redraws)\n", what, times[times.size() / 2],
              times.back(), times.size());
}

void TimeRedraws(const char* what, int width, int height, int dpi, const ChartData& data, double zoom,
                 bool movingCursor) {
  MemoryBitmap bitmap;
  if (!bitmap.Fit(width, height)) {
    std::printf("%s: no bitmap\n", what);
    return;
  }
  HFONT font = CreateChartFont(dpi);
  ChartPicture picture;
  picture.data = &data;
  picture.raceName = u"Race 12";
  picture.referenceName = u"Personal Best";
  picture.dpi = dpi;
  picture.font = font;
  picture.colors = CurrentChartColors();
  ShowWholeCourse(picture.view, data.length);
  ZoomView(picture.view, zoom, data.length / 2);
  ChartScratch scratch;
  MemoryBitmap screen;
  screen.Fit(width, height);
  ChartLayout layout;
  LayOutChart(width, height, dpi, ChartTextHeight(bitmap.Dc(), font), layout);
  std::vector<double> times;
  for (int i = 0; i < 200; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (movingCursor && i > 0) {
      // What the window does when the mouse moves: the drawn chart copied to the screen (here
      // to a second bitmap) and the cursor's line over it.
      BitBlt(screen.Dc(), 0, 0, width, height, bitmap.Dc(), 0, 0, SRCCOPY);
      DrawChartCursor(screen.Dc(), layout, picture.view, picture.view.start + picture.view.span * (i % 100) / 100.0,
                      dpi, picture.colors.text);
    } else {
      DrawChart(bitmap, picture, scratch);
    }
    GdiFlush();
    times.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
  }
  DeleteObject(font);
  Report(what, times);
}

}  // namespace

int wmain() {
  const ChartRace race = FiveMinuteRace(u"Race 12", 10);
  const ChartRace reference = FiveMinuteRace(u"Personal Best", 11);  // another race: other times
  std::printf("samples: race %zu, reference %zu\n", race.samples.size(), reference.samples.size());
  ChartData data;
  std::vector<double> prepare;
  for (int i = 0; i < 20; ++i) {
    const auto start = std::chrono::steady_clock::now();
    PrepareChart(race, &reference, data);
    prepare.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
  }
  Report("laying both races out on the course (PrepareChart)", prepare);
  // The reduction alone: every series of both races to 1228 columns (the plot at 1280 px).
  std::vector<double> reduce;
  std::vector<ColumnRun> runs;
  std::vector<int32_t> columns;
  for (int i = 0; i < 100; ++i) {
    const auto start = std::chrono::steady_clock::now();
    for (const ChartSide* side : {&data.race, &data.reference}) {
      ColumnsOfSamples(side->x.data(), side->x.size(), 0, data.length, 1228, columns);
      for (const auto& values : side->values) ReduceToColumns(columns.data(), values.data(), values.size(), runs);
    }
    reduce.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
  }
  Report("reducing every series of both races to 1228 columns", reduce);
  TimeRedraws("redraw 1280 x 800, whole course", 1280, 800, 96, data, 1, false);
  TimeRedraws("redraw 1280 x 800, a tenth of the course", 1280, 800, 96, data, 10, false);
  TimeRedraws("cursor moved: chart copied, cursor drawn over it", 1280, 800, 96, data, 1, true);
  TimeRedraws("redraw 2560 x 1400 at 192 dpi, whole course", 2560, 1400, 192, data, 1, false);
  return 0;
}
