// What the race chart shows: a race and the race it is compared with, laid out on one
// horizontal axis, the reference's course (CompareCourse: distance driven, aligned at the
// checkpoints), as series of values ready to be reduced to pixel columns.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/race_course.h"
#include "base/race_trace.h"

// What became of a race's trace when it was read.
enum class ChartTrace : uint8_t {
  kMissing,      // the race has none (kept before traces were, or without one)
  kOk,
  kUnreadable,   // written by a later Lapscope, or damaged: not drawn, and nothing else is spoiled
};

// A race as the chart is handed it.
struct ChartRace {
  bool found = false;    // there is such a race (a row whose race is stored, a race under way)
  std::u16string name;   // how the chart names it: "Race 3", "Personal Best", "Race under way"
  std::vector<int32_t> checkpointTimes;  // index k - 1: checkpoint k
  ChartTrace trace = ChartTrace::kMissing;
  std::vector<TraceSample> samples;
};

// The panes from top to bottom.
enum ChartPane { kPaneGap, kPaneSpeed, kPaneThrottleBrake, kPaneSteering, kPaneGear, kPaneEngine, kPaneCount };

// The values drawn, each in its pane: the throttle and the brake share one (the brake
// downwards), the gap is the race's alone.
enum ChartQuantity {
  kQuantityGap,       // ms, negative when ahead
  kQuantitySpeed,     // km/h
  kQuantityThrottle,  // per mille
  kQuantityBrake,     // -1000 while braking, else 0
  kQuantitySteering,  // per mille, right positive
  kQuantityGear,
  kQuantityEngine,  // rpm
  kQuantityCount
};
ChartPane PaneOfQuantity(ChartQuantity quantity);

// One race's samples on the axis.
struct ChartSide {
  bool drawn = false;  // it has a trace laid out on the axis
  std::vector<TraceSample> samples;
  std::vector<float> x;  // per sample: metres on the axis
  std::vector<float> values[kQuantityCount];  // per sample; NaN where there is no value (the gap)
};

struct ChartData {
  ChartSide race;
  ChartSide reference;
  // Where the race's checkpoints lie on the axis (the reference's when the race has no trace),
  // and the checkpoint differences.
  std::vector<CourseCheckpoint> checkpoints;
  double length = 0;  // metres: the farthest sample of either race
  // Each pane's value range, the same whatever stretch is shown.
  double low[kPaneCount] = {};
  double high[kPaneCount] = {};
};

// Lays `race` out against `reference` (null or not found: none). Only traces that were read
// (ChartTrace::kOk) are drawn. Without a reference course the race is laid out over its own
// metres.
void PrepareChart(const ChartRace& race, const ChartRace* reference, ChartData& out);

// The value ranges of the panes from the series (called by PrepareChart; tests that build
// their own series call it too).
void SetPaneRanges(ChartData& data);

// The index of the sample that stands at `distance`: the last one before the race first goes
// past it (the first sample when it starts beyond it, the last when it never gets there). -1
// without samples.
ptrdiff_t SampleAtAxis(const ChartSide& side, double distance);
