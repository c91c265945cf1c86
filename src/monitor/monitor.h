// The per-update processor and the process-wide values of the race monitor.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/race_history.h"
#include "monitor/pace.h"
#include "base/race_trace.h"
#include "monitor/race_trace_state.h"
#include "monitor/status_sink.h"
#include "store/stored_race.h"
#include "telemetry/telemetry_block.h"

class TableModel;
struct RaceLogEntry;

// Local date and time for the Date and Time cells, and the same moment for the race store:
// UTC milliseconds since 1970 and the local offset from UTC in minutes (0 when unknown).
struct LocalTime {
  unsigned year, month, day, hour, minute, second;
  int64_t utcMs;
  int32_t offsetMinutes;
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
  // The race under way as the race store will keep it, from its start until it ends.
  bool RaceUnderWay = false;
  StoredRace Race;
  // The pace reading last given to Outputs.Pace, once one was.
  bool PaceShown = false;
  PaceReading ShownPace;
  // The race's trace and its gap to the reference (race_trace_recording.*).
  RaceTraceState Trace;
};
extern MonitorState Monitor;

// Where every race goes when it ends (finished, restarted, abandoned by a map change, the
// menus or the program's end), and where a map's earlier races are asked for: the race store
// and the race log in the Windows build, a recorder in tests.
class RaceKeeper {
 public:
  virtual ~RaceKeeper() = default;
  // `logEntry` is the race's line for the race log when it finished while the user keeps the
  // log; null otherwise.
  virtual void KeepRace(const StoredRace& race, const RaceLogEntry* logEntry) = 0;
  // The bests of the map's earlier races, one per checkpoint count; none when nothing is known.
  virtual void LoadMapBests(const std::string& mapIdentifier, const std::string& playerName,
                            std::vector<MapBests>& bests) = 0;
  // The store's id of the ended race whose row has this identity (TableModel::RowId), or 0
  // while it is not stored.
  virtual int64_t StoredIdOfRow(uint32_t rowId) = 0;
  // The trace of the stored race with this id; false, with `samples` empty, when it has none
  // that can be read. Asked when the reference race changes, never per update.
  virtual bool LoadRaceTrace(int64_t raceId, std::vector<TraceSample>& samples) = 0;
};

// Where ProcessSnapshot writes. Null members mean "that control does not exist".
struct MonitorOutputs {
  StatusSink* StatusBar = nullptr;
  TableModel* RaceTable = nullptr;
  Clock* LocalClock = nullptr;
  PaceSink* Pace = nullptr;
  RaceKeeper* Races = nullptr;  // where ended races go: the race store and the race log
};
extern MonitorOutputs Outputs;

void ProcessSnapshot(SnapshotPair& pair);

// Back to the state at process start: Monitor, RaceStats, MeasurementSystem and no outputs.
void ResetMonitorState();

// Status writes (no-ops without a status bar).
void SetStatusPart(int part, const char16_t* text);       // centred: tip as is, text "\t%s"
void SetStatusPartPlain(int part, const char16_t* text);  // plain: the same text for both
void ShowLap(uint32_t lap, uint32_t total);

// The gap of the race under way to the reference, in ms (negative when ahead): between
// checkpoints estimated from the distance driven, at each checkpoint exactly the checkpoint
// difference the table marks. False when there is none: no race, no reference, past the
// reference's last checkpoint, before the first checkpoint against a reference without a
// trace. Worked out at every processed update of a race by race_trace_recording.*.
bool CurrentGap(int32_t& gapMs);

// Gives Outputs.Pace the reading when it changed since it was given last, and while a race is
// under way the live gap (CurrentGap). The end of every processed update calls it, so whatever the
// update changed of the best times is shown with it.
void ShowPace();
// The next ShowPace gives the reading whatever was given before (a new sink was bound).
void ForgetShownPace();
// Works the best times out again after rows went or the choice of reference changed, outside
// any update, and shows the pace.
void RefreshBestTimesAndPace();
