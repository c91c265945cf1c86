/*
 * Condenses the best times into a PaceReading and turns that into text and bar lengths. ReadPace
 * takes the snapshot, and the comparison operator lets a caller skip readings that show nothing
 * new. The text functions build on each other: FormatPace uses FormatCheckpointGap, which uses
 * FormatTimeDelta. The bar functions take a bare gap, and nothing here keeps state between calls.
 */
#include "monitor/pace.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"
#include "monitor/format.h"
#include "table/best_times.h"

// A field added to PaceReading must be compared here too, or ShowPace will not pass on a change in
// it alone.
bool PaceReading::operator==(const PaceReading& o) const {
  return hasReference == o.hasReference && referenceIsPersonalBest == o.referenceIsPersonalBest &&
         referenceTime == o.referenceTime && raceUnderWay == o.raceUnderWay && hasGap == o.hasGap &&
         gapCheckpoint == o.gapCheckpoint && gap == o.gap && hasOptimal == o.hasOptimal && optimal == o.optimal &&
         hasPossible == o.hasPossible && possible == o.possible && hasSumOfBest == o.hasSumOfBest &&
         sumOfBest == o.sumOfBest;
}

// A value is copied only with its flag, so that two readings that show the same are equal.
PaceReading ReadPace(const BestTimesState& times) {
  PaceReading r;
  r.hasReference = times.hasBestRace;
  r.referenceIsPersonalBest = times.referenceIsPersonalBest;
  if (r.hasReference) r.referenceTime = times.bestRaceTime;
  // The race being driven is the one started last, so it is looked for from the end.
  r.raceUnderWay = std::any_of(times.races.rbegin(), times.races.rend(), [](const RaceRecord& race) { return race.running; });
  r.hasGap = times.hasDelta;
  if (r.hasGap) {
    r.gapCheckpoint = times.deltaCheckpoint;
    r.gap = times.delta;
  }
  r.hasOptimal = times.hasOptimal && !times.referenceIsPersonalBest;
  if (r.hasOptimal) r.optimal = times.optimal;
  r.hasPossible = times.hasPossible;
  if (r.hasPossible) r.possible = times.possible;
  r.hasSumOfBest = times.hasSumOfBest;
  if (r.hasSumOfBest) r.sumOfBest = times.sumOfBest;
  return r;
}

void FormatTimeDelta(char16_t* text, int32_t milliseconds) {
  if (milliseconds == 0) {
    FormatText(text, kTextUnits, u"0.000");
    return;
  }
  const char16_t* sign = milliseconds < 0 ? u"-" : u"+";
  // Wider than 32 bits for the size, so that the smallest integer has one too.
  const int64_t size = milliseconds < 0 ? -int64_t(milliseconds) : int64_t(milliseconds);
  // The sign is written separately because -213 / 1000 is 0 and would lose its minus. 59999 still
  // gives "+59.999"; from 60000 on FormatRaceTime writes the size.
  if (size < 60000) {
    FormatText(text, kTextUnits, u"%s%d.%03d", sign, int(size / 1000), int(size % 1000));
  } else {
    char16_t time[kTextUnits];
    // The cap matters for the smallest integer alone, whose size 2147483648 is one more than
    // int32_t holds.
    FormatRaceTime(time, int32_t(size > INT32_MAX ? INT32_MAX : size));
    FormatText(text, kTextUnits, u"%s%s", sign, time);
  }
}

void FormatCheckpointGap(char16_t* text, const PaceReading& reading) {
  // Emptied first, so that the early return leaves a valid empty text.
  text[0] = 0;
  if (!reading.hasGap) return;
  char16_t delta[kTextUnits];
  FormatTimeDelta(delta, reading.gap);
  FormatText(text, kTextUnits, u"CP %d %s", reading.gapCheckpoint, delta);
}

void FormatPace(char16_t* text, const PaceReading& reading) {
  text[0] = 0;
  // The old text is an input of the new one, so the result is built in `joined` and copied back.
  // While text is empty, the first format adds no leading blanks.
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
  if (reading.hasGap) {
    FormatCheckpointGap(time, reading);
    FormatText(text, kTextUnits, u"%s", time);
  }
  if (reading.hasReference) appendTime(reading.referenceIsPersonalBest ? u"PB" : u"Best", reading.referenceTime);
  if (reading.hasOptimal) appendTime(u"Optimal", reading.optimal);
  if (reading.hasPossible) appendTime(u"Possible", reading.possible);
  if (reading.hasSumOfBest) appendTime(u"Sum of Best", reading.sumOfBest);
}

namespace {
// Up to the knee the bar grows about linearly, above it logarithmically; the whole side is
// the full scale.
constexpr double kKneeMs = 10.0;
constexpr double kFullScaleMs = 10000.0;
}  // namespace

double PaceBarShare(int32_t gapMs) {
  // Converted to double before the sign is dropped, so the smallest integer is handled too.
  const double size = std::fabs(double(gapMs));
  const double share = std::log1p(size / kKneeMs) / std::log1p(kFullScaleMs / kKneeMs);
  // Beyond full scale the logarithm keeps growing: 20 s would give about 1.10.
  return std::min(share, 1.0);
}

// The length carries no sign, so a caller must take the side from the gap itself. With a room of
// 100, 1000 ms gives 67 pixels.
int32_t PaceBarLength(int32_t gapMs, int32_t room) {
  if (gapMs == 0 || room <= 0) return 0;
  const int32_t length = int32_t(std::lround(PaceBarShare(gapMs) * room));
  // A gap of 1 ms in a room of 20 comes to about 0.28 and rounds to 0; this keeps it visible.
  return std::max(length, int32_t(1));
}
