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

void FormatPace(char16_t* text) {
  char16_t piece[kTextUnits];
  char16_t time[kTextUnits];
  text[0] = 0;
  auto append = [&](const char16_t* more) {
    char16_t joined[kTextUnits];
    FormatText(joined, kTextUnits, text[0] ? u"%s  %s" : u"%s%s", text, more);
    FormatText(text, kTextUnits, u"%s", joined);
  };
  if (BestTimes.hasDelta) {
    FormatTimeDelta(time, BestTimes.delta);
    FormatText(piece, kTextUnits, u"CP %d %s", BestTimes.deltaCheckpoint, time);
    append(piece);
  }
  if (BestTimes.hasBestRace) {
    FormatRaceTime(time, BestTimes.bestRaceTime);
    FormatText(piece, kTextUnits, u"Best %s", time);
    append(piece);
  }
  if (BestTimes.hasOptimal) {
    FormatRaceTime(time, BestTimes.optimal);
    FormatText(piece, kTextUnits, u"Optimal %s", time);
    append(piece);
  }
}

void ShowPace() {
  if (!Outputs.Pace) return;
  char16_t text[kTextUnits];
  FormatPace(text);
  Outputs.Pace->ShowPace(text);
}

void UpdateBestTimes() {
  RefreshBestTimes(Outputs.RaceTable);
  ShowPace();
}
