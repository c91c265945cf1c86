// The chart's scales: tick values at round steps, the horizontal view (which stretch of the
// course the panes show) with its zoom and pan, and the mapping between distances and pixel
// columns.
#pragma once
#include <vector>

// A round step (1, 2 or 5 times a power of ten) that cuts `span` into at most `maxTicks`
// intervals. 1 for a span that is not positive or not finite.
double NiceStep(double span, int maxTicks);

// The multiples of NiceStep(hi - lo, maxTicks) from lo to hi, both included when they are
// multiples. Empty when hi is not above lo.
void TickValues(double lo, double hi, int maxTicks, std::vector<double>& ticks);

// `lo` and `hi` widened outward to multiples of NiceStep(hi - lo, maxTicks); a range without
// width becomes the round step (NiceStep of its value's size, one tick) that holds its value.
void NiceRange(double& lo, double& hi, int maxTicks);

// The stretch of the course the panes show, in metres of the reference's course.
struct ChartView {
  double length = 0;  // the whole course shown when zoomed out
  double start = 0;
  double span = 0;
};

// The narrowest stretch a zoom shows: a few car lengths.
constexpr double kMinViewSpan = 20.0;
// One notch of the mouse wheel or one press of + or -.
constexpr double kZoomStep = 1.25;

// The whole course of `length` metres.
void ShowWholeCourse(ChartView& view, double length);
// Narrows (factor above 1) or widens (below 1) the view, keeping `anchor` where it is on the
// screen; the span stays between kMinViewSpan (or the length, when shorter) and the length,
// and the view within the course.
void ZoomView(ChartView& view, double factor, double anchor);
// Moves the view by `metres` (positive: further along the course), within the course.
void PanView(ChartView& view, double metres);

// Pixel column `column` (may be fractional) of a pane `width` pixels wide as a distance, and back.
double ColumnDistance(const ChartView& view, double column, int width);
double DistanceColumn(const ChartView& view, double distance, int width);
