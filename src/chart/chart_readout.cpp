/*
 * Puts the chart's numbers into words: the readout at a distance, the notice for a race that
 * cannot be drawn, and the panes' titles and tick labels. ReadOutAt fills a ChartReadout and
 * ReadoutText joins its lines. PaneTicks and PaneTickLabel read the ranges stored in ChartData, so
 * SetPaneRanges has to run before them.
 */
#include "chart/chart_readout.h"

#include <cmath>
#include <cstdlib>

#include "base/format_text.h"
#include "base/utf8.h"
#include "chart/chart_axis.h"

// At most this many steps between a pane's ticks: its range is widened to them (SetPaneRanges).
constexpr int kPaneTicks = 4;

std::u16string ChartTimeText(int32_t t) {
  char16_t text[kTextUnits];
  FormatRaceTime(text, t);
  return text;
}

std::u16string GapText(int32_t milliseconds) {
  char16_t text[64];
  // Widened to 64 bits first, as the size of the lowest int32_t does not fit in 32. The sign is
  // written apart because the whole seconds of -250 are 0, which would lose it: the text is
  // "-0.250 s".
  const int64_t size = std::llabs(int64_t(milliseconds));
  const char16_t* sign = milliseconds > 0 ? u"+" : milliseconds < 0 ? u"-" : u"";
  FormatText(text, 64, u"%s%d.%03d s", sign, int32_t(size / 1000), int32_t(size % 1000));
  return text;
}

static int32_t Percent(int32_t perMille) {
  // Integer division cuts towards zero, so a negative value is rounded as its mirror image: 45
  // gives 5 and -45 gives -5.
  return perMille >= 0 ? (perMille + 5) / 10 : -((-perMille + 5) / 10);
}

std::u16string SampleText(const std::u16string& name, const TraceSample& s) {
  char16_t text[256];
  const int32_t steering = Percent(s.steering);
  // The side follows the rounded percentage, so a steering of 4 per mille reads as 0 % without a
  // side.
  const char16_t* side = steering > 0 ? u" right" : steering < 0 ? u" left" : u"";
  // The string ChartTimeText returns lives until the end of this statement, so its c_str() stays
  // valid during the call.
  FormatText(text, 256, u"%s: %s, %d km/h, throttle %d %%%s, steering %d %%%s, gear %d, %d rpm", name.c_str(),
             ChartTimeText(s.raceTime).c_str(), s.speed, Percent(s.throttle), s.braking ? u", braking" : u"",
             std::abs(steering), side, s.gear, s.engineRpm);
  return text;
}

std::u16string DistanceText(double metres) {
  char16_t text[64];
  // Limited before rounding so that the result fits int32_t, infinities included; NaN is shown as
  // 0.
  const double shown = std::isnan(metres) ? 0 : std::fmax(std::fmin(metres, 1e9), -1e9);
  FormatText(text, 64, u"%d m", int32_t(std::lround(shown)));
  return text;
}

void ReadOutAt(const ChartData& data, const std::u16string& raceName, const std::u16string& referenceName,
               double distance, ChartReadout& out) {
  out = ChartReadout{};
  out.place = u"At " + DistanceText(distance);
  // Each side is looked up on its own, so the two lines describe the same place but usually
  // different race times. An index of -1 leaves that side's line empty.
  const ptrdiff_t raceIndex = SampleAtAxis(data.race, distance);
  if (raceIndex >= 0) {
    out.race = SampleText(raceName, data.race.samples[size_t(raceIndex)]);
    const float gap = data.race.values[kQuantityGap][size_t(raceIndex)];
    // The gap joins the place line, as it compares the two races; where it is unknown the line
    // ends after the distance.
    if (!std::isnan(gap)) out.place += u": gap " + GapText(int32_t(gap));
  }
  const ptrdiff_t referenceIndex = SampleAtAxis(data.reference, distance);
  if (referenceIndex >= 0) out.reference = SampleText(referenceName, data.reference.samples[size_t(referenceIndex)]);
}

std::u16string ReadoutText(const ChartReadout& readout) {
  std::u16string text = readout.place;
  for (const std::u16string* line : {&readout.race, &readout.reference}) {
    // A side without samples left its line empty, and skipping it avoids a blank row.
    if (!line->empty()) text += u"\r\n" + *line;
  }
  return text;
}

// An empty result means that the race has samples to draw; otherwise the text says why there are
// none.
std::u16string TraceNotice(const ChartRace& race) {
  if (!race.found) return race.name + u": nothing to show yet.";
  switch (race.trace) {
    case ChartTrace::kOk:
      return race.samples.empty() ? race.name + u" has no samples yet." : u"";
    case ChartTrace::kMissing:
      return race.name + u" has no trace: it was kept without one, so only its checkpoint times are known.";
    case ChartTrace::kUnreadable:
      return u"The trace of " + race.name + u" cannot be read: it was written by a later Lapscope, or is damaged.";
  }
  return u"";
}

const char16_t* PaneTitle(ChartPane pane) {
  switch (pane) {
    case kPaneGap: return u"Gap (s)";
    case kPaneSpeed: return u"Speed (km/h)";
    case kPaneThrottleBrake: return u"Throttle / Brake";
    case kPaneSteering: return u"Steering";
    case kPaneGear: return u"Gear";
    default: return u"Engine (rpm)";
  }
}

void PaneTicks(const ChartData& data, ChartPane pane, std::vector<double>& ticks) {
  if (pane == kPaneThrottleBrake || pane == kPaneSteering) {
    // The range here is fixed at -1000 to 1000. TickValues would add -500 and 500, which
    // PaneTickLabel would word like the full travel.
    ticks = {-1000, 0, 1000};
    return;
  }
  TickValues(data.low[pane], data.high[pane], kPaneTicks, ticks);
}

std::u16string PaneTickLabel(const ChartData& data, ChartPane pane, double value) {
  char16_t text[64];
  switch (pane) {
    case kPaneThrottleBrake:
      return value > 0 ? u"100 %" : value < 0 ? u"brake" : u"0";
    case kPaneSteering:
      return value > 0 ? u"right" : value < 0 ? u"left" : u"0";
    case kPaneGap: {
      // As many decimals as the step needs, in seconds.
      const double step = NiceStep(data.high[pane] - data.low[pane], kPaneTicks);
      // The step is worked out from the same range and tick count as in PaneTicks, so the decimals
      // suit the ticks drawn. A range of -400 to 400 ms has step 200 and one decimal: "+0.2",
      // "+0.4".
      const int decimals = step >= 1000 ? 0 : step >= 100 ? 1 : step >= 10 ? 2 : 3;
      static const char16_t* const kFormats[] = {u"%+.0f", u"%+.1f", u"%+.2f", u"%+.3f"};
      // Zero has its own format, since the others would put a plus sign before it.
      FormatText(text, 64, value == 0 ? u"0" : kFormats[decimals], value / 1000);
      return text;
    }
    default:
      FormatText(text, 64, u"%d", int32_t(std::lround(value)));
      return text;
  }
}
