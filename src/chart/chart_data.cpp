/*
 * Lays a race and its reference out on one distance axis and derives each pane's value range.
 * PrepareChart builds the reference course, measures the race against it, and then takes the axis
 * length and the ranges from the finished series. Within a side, samples, x and values are matched
 * by index, so an index from SampleAtAxis serves them all.
 */
#include "chart/chart_data.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "chart/chart_axis.h"

ChartPane PaneOfQuantity(ChartQuantity quantity) {
  switch (quantity) {
    case kQuantityGap: return kPaneGap;
    case kQuantitySpeed: return kPaneSpeed;
    case kQuantityThrottle:
    case kQuantityBrake: return kPaneThrottleBrake;
    case kQuantitySteering: return kPaneSteering;
    case kQuantityGear: return kPaneGear;
    default: return kPaneEngine;
  }
}

static void FillValues(ChartSide& side) {
  const size_t n = side.samples.size();
  // The gap is not filled here, so it stays NaN, a hole, until PrepareChart writes the race's
  // known gaps. The samples must be in place before the call, since they set the size of every
  // series.
  for (auto& values : side.values) values.assign(n, std::numeric_limits<float>::quiet_NaN());
  for (size_t i = 0; i < n; ++i) {
    const TraceSample& s = side.samples[i];
    side.values[kQuantitySpeed][i] = float(s.speed);
    side.values[kQuantityThrottle][i] = float(s.throttle);
    side.values[kQuantityBrake][i] = s.braking ? -1000.0f : 0.0f;
    side.values[kQuantitySteering][i] = float(s.steering);
    side.values[kQuantityGear][i] = float(s.gear);
    side.values[kQuantityEngine][i] = float(s.engineRpm);
  }
  side.drawn = n > 0;
}

void PrepareChart(const ChartRace& race, const ChartRace* reference, ChartData& out) {
  out = ChartData{};
  CourseReference course;
  if (reference && reference->found) {
    const bool traced = reference->trace == ChartTrace::kOk;
    // A reference without a readable trace still hands over its checkpoint times; HasCourse then
    // decides whether there is anything to lay out.
    course.Prepare(reference->checkpointTimes.data(), reference->checkpointTimes.size(),
                   traced ? reference->samples.data() : nullptr, traced ? reference->samples.size() : 0);
  }
  if (course.HasCourse()) {
    out.reference.samples = reference->samples;
    const std::vector<double>& distances = course.SampleDistances();
    out.reference.x.assign(distances.begin(), distances.end());
    FillValues(out.reference);
  }
  if (race.found && race.trace == ChartTrace::kOk && !race.samples.empty()) {
    CourseComparison comparison;
    CompareCourse(race.checkpointTimes.data(), race.checkpointTimes.size(), race.samples.data(), race.samples.size(),
                  course, comparison);
    out.race.samples = race.samples;
    FillValues(out.race);
    out.race.x.resize(comparison.points.size());
    for (size_t i = 0; i < comparison.points.size(); ++i) {
      const CoursePoint& point = comparison.points[i];
      out.race.x[i] = float(point.aligned);
      // Written by point index into a series sized by the samples, so this relies on CompareCourse
      // giving no more points than samples.
      if (point.gapKnown) out.race.values[kQuantityGap][i] = float(point.gap);
    }
    out.checkpoints = comparison.checkpoints;
  } else if (course.HasCourse()) {
    // Without a race trace the checkpoints get only their place on the course; the other fields
    // keep their defaults.
    for (size_t k = 1; k <= course.CheckpointCount(); ++k) {
      CourseCheckpoint checkpoint;
      checkpoint.aligned = course.CheckpointDistance(k);
      out.checkpoints.push_back(checkpoint);
    }
  }
  for (const ChartSide* side : {&out.race, &out.reference}) {
    // Every x is looked at, since the last need not be the farthest. A NaN x leaves the length as
    // it was, because std::max keeps its first argument then.
    for (float x : side->x) out.length = std::max(out.length, double(x));
  }
  SetPaneRanges(out);
}

void SetPaneRanges(ChartData& data) {
  double low[kPaneCount], high[kPaneCount];
  // Starting from 0 keeps zero in every range: speeds from 80 to 230 give 0 to 230, which
  // NiceRange widens to 0 to 300.
  for (int p = 0; p < kPaneCount; ++p) low[p] = high[p] = 0;
  for (const ChartSide* side : {&data.race, &data.reference}) {
    for (int q = 0; q < kQuantityCount; ++q) {
      const int p = PaneOfQuantity(ChartQuantity(q));
      for (float v : side->values[q]) {
        if (std::isnan(v)) continue;
        low[p] = std::min(low[p], double(v));
        high[p] = std::max(high[p], double(v));
      }
    }
  }
  // The gap is drawn around its zero line, at least a tenth of a second either way.
  const double widest = std::max({-low[kPaneGap], high[kPaneGap], 100.0});
  // Gaps from -40 to 250 ms give -250 to 250, and NiceRange with its step of 200 makes that -400
  // to 400, still even around zero.
  low[kPaneGap] = -widest;
  high[kPaneGap] = widest;
  for (int p : {kPaneGap, kPaneSpeed, kPaneGear, kPaneEngine}) NiceRange(low[p], high[p], 4);
  // Gears that never rise above 0 would otherwise leave the top of the pane at 0.
  if (high[kPaneGear] < 1) high[kPaneGear] = 1;
  // Throttle, brake and steering have their full travel.
  low[kPaneThrottleBrake] = low[kPaneSteering] = -1000;
  high[kPaneThrottleBrake] = high[kPaneSteering] = 1000;
  for (int p = 0; p < kPaneCount; ++p) {
    data.low[p] = low[p];
    data.high[p] = high[p];
  }
}

// Searches forward from the start instead of halving, because x can go back and the first passage
// counts. With x at 0, 10, 20, 15, 25 and distance 17 it stops at index 1, although 15 comes
// later.
ptrdiff_t SampleAtAxis(const ChartSide& side, double distance) {
  if (side.x.empty()) return -1;
  size_t i = 0;
  while (i + 1 < side.x.size() && side.x[i + 1] <= distance) ++i;
  return ptrdiff_t(i);
}
