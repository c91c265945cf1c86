/*
 * Finds round steps for value scales and maintains the stretch of course in view. TickValues and
 * NiceRange both take their step from NiceStep. ZoomView and PanView finish in ClampView, whose
 * limits come from the view's length, so ShowWholeCourse has to set that first.
 */
#include "chart/chart_axis.h"

#include <algorithm>
#include <cmath>

double NiceStep(double span, int maxTicks) {
  if (!(span > 0) || !std::isfinite(span) || maxTicks < 1) return 1;
  const double rough = span / maxTicks;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    // The slack keeps a step that is round but for floating-point error from jumping to the next
    // one. A span of 230 with 4 ticks gives rough 57.5 and power 10; 10, 20 and 50 are too small,
    // so the step is 100.
    if (m * power >= rough * (1 - 1e-9)) return m * power;
  }
  return 10 * power;
}

void TickValues(double lo, double hi, int maxTicks, std::vector<double>& ticks) {
  ticks.clear();
  if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi)) return;
  const double step = NiceStep(hi - lo, maxTicks);
  const double eps = step * 1e-9;
  // Each tick is a fresh product, so errors do not add up. From 3 to 17 with 4 ticks the step is 5
  // and k starts at 1: 5, 10, 15.
  for (double k = std::ceil((lo - eps) / step); k * step <= hi + eps; ++k) {
    ticks.push_back(k * step == 0 ? 0 : k * step);  // never a "-0"
    // Also ends the loop when k is so large that adding 1 no longer changes it.
    if (ticks.size() > size_t(maxTicks) + 1) break;
  }
}

void NiceRange(double& lo, double& hi, int maxTicks) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) {
    lo = 0;
    hi = 1;
    return;
  }
  if (!(hi > lo)) {
    // One round step that holds the value: 0 to 1 around 0, 0 to 5 around 3, 0 to 500 around 250.
    const double step = NiceStep(std::max(std::fabs(lo), 1.0), 1);
    lo = std::floor(lo / step) * step;
    hi = lo + step;
    return;
  }
  const double step = NiceStep(hi - lo, maxTicks);
  // The 1e-9 keeps a bound already on a multiple from moving out another step; 3 to 17 becomes 0
  // to 20.
  lo = std::floor(lo / step + 1e-9) * step;
  hi = std::ceil(hi / step - 1e-9) * step;
}

static void ClampView(ChartView& view) {
  // The span is settled before the start, whose upper limit depends on it.
  const double narrowest = std::min(kMinViewSpan, view.length);
  view.span = std::clamp(view.span, narrowest, std::max(view.length, 0.0));
  view.start = std::clamp(view.start, 0.0, std::max(view.length - view.span, 0.0));
}

void ShowWholeCourse(ChartView& view, double length) {
  view.length = std::isfinite(length) && length > 0 ? length : 0;
  view.start = 0;
  view.span = view.length;
}

void ZoomView(ChartView& view, double factor, double anchor) {
  if (!(factor > 0) || !std::isfinite(factor) || !(view.span > 0)) return;
  const double share = std::clamp((anchor - view.start) / view.span, 0.0, 1.0);
  const double kept = view.start + share * view.span;
  // The span is clamped before the start is worked out, so the anchor holds its share of the span
  // really shown. Zooming 0 to 1000 by 1.25 around 250 gives share 0.25, span 800 and start 50.
  view.span /= factor;
  ClampView(view);
  view.start = kept - share * view.span;
  ClampView(view);
}

void PanView(ChartView& view, double metres) {
  if (!std::isfinite(metres)) return;
  view.start += metres;
  ClampView(view);
}

double ColumnDistance(const ChartView& view, double column, int width) {
  return width > 0 ? view.start + column * view.span / width : view.start;
}

double DistanceColumn(const ChartView& view, double distance, int width) {
  return view.span > 0 ? (distance - view.start) * width / view.span : 0;
}
