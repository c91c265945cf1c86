// The monitor's own state, the status writers that every step of ProcessSnapshot uses, and the
// pace given to its sink.
#include "monitor/monitor.h"

#include "monitor/format.h"
#include "monitor/pace.h"
#include "monitor/race_stats.h"
#include "table/best_times.h"

MonitorState Monitor;
MonitorOutputs Outputs;

// Outputs is cleared as well, so sinks must be bound again afterwards; until then the status
// writers and ShowPace return early.
void ResetMonitorState() {
  Monitor = MonitorState{};
  RaceStats = RaceStatistics{};
  Outputs = MonitorOutputs{};
  MeasurementSystem = 0;
}

void SetStatusPart(int part, const char16_t* text) {
  StatusSink* bar = Outputs.StatusBar;
  if (!bar) return;
  char16_t centred[kTextUnits];  // a leading tab makes the status bar centre the text
  FormatText(centred, kTextUnits, u"\t%s", text);
  bar->SetPartTexts(part, text, centred);
}

void SetStatusPartPlain(int part, const char16_t* text) {
  StatusSink* bar = Outputs.StatusBar;
  if (!bar) return;
  bar->SetPartTexts(part, text, text);
}

void ShowLap(uint32_t lap, uint32_t total) {
  if (!Outputs.StatusBar) return;
  char16_t text[kTextUnits];
  // A total of 0 leaves out the slash: lap 2 of 5 gives "Lap: 2/5", lap 2 of 0 gives "Lap: 2".
  if (total != 0) {
    FormatText(text, kTextUnits, u"Lap: %d/%d", static_cast<int>(lap), static_cast<int>(total));
  } else {
    FormatText(text, kTextUnits, u"Lap: %d", static_cast<int>(lap));
  }
  SetStatusPart(kPartLap, text);
}

bool CurrentGap(int32_t& gapMs) { return Monitor.Trace.live.Gap(gapMs); }

void ShowPace() {
  PaceSink* sink = Outputs.Pace;
  if (!sink) return;
  const PaceReading reading = ReadPace(BestTimes);
  // The flag is needed beside the comparison: a first reading equal to a default PaceReading would
  // otherwise not be sent.
  if (!Monitor.PaceShown || reading != Monitor.ShownPace) {
    Monitor.ShownPace = reading;
    Monitor.PaceShown = true;
    sink->ShowPaceReading(reading);
  }
  // The live gap follows the reading and is sent even when the reading is unchanged, since it
  // moves between checkpoints.
  if (!reading.raceUnderWay) return;
  int32_t gap = 0;
  const bool known = CurrentGap(gap);
  sink->ShowLiveGap(known, known ? gap : 0);
}

// ShownPace may keep its old value, because ShowPace tests the flag first.
void ForgetShownPace() { Monitor.PaceShown = false; }

// The refresh must come first, as ShowPace reads its result from BestTimes.
void RefreshBestTimesAndPace() {
  RefreshBestTimes(Outputs.RaceTable);
  ShowPace();
}
