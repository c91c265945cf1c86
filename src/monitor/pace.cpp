#include "monitor/pace.h"

#include "base/utf8.h"
#include "monitor/format.h"
#include "monitor/monitor.h"
#include "table/best_times.h"

void FormatTimeDelta(char16_t* text, int32_t milliseconds) {
  if (milliseconds == 0) {
    FormatText(text, kTextUnits, u"0.000");
    return;
  }
  const char16_t* sign = milliseconds < 0 ? u"-" : u"+";
  // Wider than 32 bits for the size, so that the smallest integer has one too.
  const int64_t size = milliseconds < 0 ? -int64_t(milliseconds) : int64_t(milliseconds);
  if (size < 60000) {
    FormatText(text, kTextUnits, u"%s%d.%03d", sign, int(size / 1000), int(size % 1000));
  } else {
    char16_t time[kTextUnits];
    FormatRaceTime(time, int32_t(size > INT32_MAX ? INT32_MAX : size));
    FormatText(text, kTextUnits, u"%s%s", sign, time);
  }
}

void FormatPace(char16_t* text, const BestTimesState& times) {
  text[0] = 0;
  auto append = [&](const char16_t* label, const char16_t* time) {
    char16_t joined[kTextUnits];
    FormatText(joined, kTextUnits, text[0] ? u"%s  %s %s" : u"%s%s %s", text, label, time);
    FormatText(text, kTextUnits, u"%s", joined);
  };
  char16_t time[kTextUnits];
  auto appendTime = [&](const char16_t* label, int32_t value) {
    FormatRaceTime(time, value);
    append(label, time);
  };
  if (times.hasDelta) {
    char16_t checkpoint[kTextUnits];
    FormatText(checkpoint, kTextUnits, u"CP %d", times.deltaCheckpoint);
    FormatTimeDelta(time, times.delta);
    append(checkpoint, time);
  }
  if (times.hasBestRace) appendTime(times.referenceIsPersonalBest ? u"PB" : u"Best", times.bestRaceTime);
  // Against the personal best the sum of best of all time says more than the session's.
  if (times.hasOptimal && !times.referenceIsPersonalBest) appendTime(u"Optimal", times.optimal);
  if (times.hasPossible) appendTime(u"Possible", times.possible);
  if (times.hasSumOfBest) appendTime(u"Sum of Best", times.sumOfBest);
}

void ShowPace() {
  if (!Outputs.Pace) return;
  char16_t text[kTextUnits];
  FormatPace(text, BestTimes);
  Outputs.Pace->ShowPace(text);
}

void RefreshBestTimesAndPace() {
  RefreshBestTimes(Outputs.RaceTable);
  ShowPace();
}
