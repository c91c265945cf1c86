// The texts of the chart: the cursor's read-out (both races' values and the gap at a point),
// the pane titles and tick labels, and what the chart says in place of a trace it cannot draw.
#pragma once
#include <string>

#include "chart/chart_data.h"

// "0:42.120" for a race time in ms ("0:00.000" for none or a negative one), "1:02:03.004" from
// an hour on.
std::u16string ChartTimeText(int32_t milliseconds);
// "+0.123 s" behind, "-1.250 s" ahead, "0.000 s" level.
std::u16string GapText(int32_t milliseconds);

// One race's values in a sample: "Race 3: 0:21.340, 213 km/h, throttle 85 %, braking,
// steering 12 % right, gear 4, 7200 rpm".
std::u16string SampleText(const std::u16string& name, const TraceSample& sample);

// The read-out at `distance` on the axis: the place and the gap, then each race drawn.
struct ChartReadout {
  std::u16string place;      // "At 1234 m: gap +0.123 s", or "At 1234 m" where there is no gap
  std::u16string race;       // SampleText of the race, empty when it is not drawn
  std::u16string reference;  // the same for the reference
};
void ReadOutAt(const ChartData& data, const std::u16string& raceName, const std::u16string& referenceName,
               double distance, ChartReadout& out);
// The three lines joined by line ends, the empty ones left out.
std::u16string ReadoutText(const ChartReadout& readout);

// What the chart says of a race it cannot draw, or empty when it can: "Race 3 has no trace:
// ...", "The trace of Race 3 cannot be read ...".
std::u16string TraceNotice(const ChartRace& race);

// A pane's title ("Gap (s)", "Speed (km/h)" ...).
const char16_t* PaneTitle(ChartPane pane);
// The tick values of a pane's value axis, and their labels.
void PaneTicks(const ChartData& data, ChartPane pane, std::vector<double>& ticks);
std::u16string PaneTickLabel(const ChartData& data, ChartPane pane, double value);
// A distance on the horizontal axis, whole metres: "1200 m".
std::u16string DistanceText(double metres);
