// The per-update processor and the process-wide values of the race monitor.
#pragma once
#include <cstdint>

#include "monitor/status_sink.h"
#include "telemetry/telemetry_block.h"

class TableModel;
class PaceSink;
class RaceLogSink;

// Local date and time for the Date and Time cells.
struct LocalTime {
  unsigned year, month, day, hour, minute, second;
};
class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
};

// Process-wide values of the monitor. One instance, `Monitor`; tests start from a fresh one.
struct MonitorState {
  uint32_t ShownLap = 0;
  uint32_t LastInterfaceVersion = 3;
  int32_t RaceNumber = 0;
  bool SummaryPending = false;
  bool RaceWithoutRow = false;  // the race's row was not added or was removed: its cells go nowhere
  LocalTime RaceStartTime = {};  // when the race being recorded started, for the race log
};
extern MonitorState Monitor;

// Where ProcessSnapshot writes. Null members mean "that control does not exist".
struct MonitorOutputs {
  StatusSink* StatusBar = nullptr;
  TableModel* RaceTable = nullptr;
  Clock* LocalClock = nullptr;
  PaceSink* Pace = nullptr;
  RaceLogSink* RaceLog = nullptr;  // where finished races go while the user keeps a race log
};
extern MonitorOutputs Outputs;

void ProcessSnapshot(SnapshotPair& pair);

// Back to the state at process start: Monitor, RaceStats, MeasurementSystem and no outputs.
void ResetMonitorState();

// Status writes (no-ops without a status bar).
void SetStatusPart(int part, const char16_t* text);       // centred: tip as is, text "\t%s"
void SetStatusPartPlain(int part, const char16_t* text);  // plain: the same text for both
void ShowLap(uint32_t lap, uint32_t total);
