#include "shell/win32/race_chart_source.h"

#include "monitor/monitor.h"
#include "monitor/race_trace_recording.h"
#include "shell/win32/modal_polling.h"
#include "shell/win32/race_keeper.h"
#include "shell/win32/settings_store.h"
#include "table/best_times.h"
#include "table/race_table.h"
#include "table/table_model.h"

RaceChartSource RaceChartRaces;

int RaceChartSource::RowCount() { return Outputs.RaceTable ? Outputs.RaceTable->RowCount() : 0; }

// "Race 3": the race number as the row shows it (after a rename too).
std::u16string RaceChartSource::RowName(int row) {
  char16_t label[kCellUnits] = {};
  if (Outputs.RaceTable) Outputs.RaceTable->GetCell(row, 0, label);
  return std::u16string(u"Race ") + label;
}

static void TakeCheckpoints(const StoredRace& stored, ChartRace& race) {
  race.checkpointTimes.clear();
  for (const StoredCheckpoint& checkpoint : stored.checkpoints) race.checkpointTimes.push_back(checkpoint.time);
}

void LoadStoredChartRace(int64_t id, ChartRace& race) {
  race.found = false;
  race.trace = ChartTrace::kMissing;
  race.samples.clear();
  if (id == 0 || !RaceKeeping.store.IsOpen()) return;
  StoredRace stored;
  if (LoadRace(RaceKeeping.store, id, stored).status != StoreStatus::kOk) return;
  race.found = true;
  TakeCheckpoints(stored, race);
  const StoreStatus trace = LoadRaceTrace(RaceKeeping.store, id, race.samples).status;
  race.trace = trace == StoreStatus::kOk                 ? ChartTrace::kOk
               : trace == StoreStatus::kUnreadableTrace ? ChartTrace::kUnreadable
                                                        : ChartTrace::kMissing;
}

void RaceChartSource::LoadRow(int row, ChartRace& race) {
  race.name = RowName(row);
  TableModel* table = Outputs.RaceTable;
  if (!table || row < 0 || row >= table->RowCount()) {
    race.found = false;
    return;
  }
  const int64_t id = StoredRaceIdOfRow(table->RowId(row));
  if (id != 0) {
    LoadStoredChartRace(id, race);
    return;
  }
  // Not stored: the race under way has no id yet, but it has what it drove so far; a race
  // waiting for the store has nothing to show until it is stored.
  const bool underWay = Monitor.RaceUnderWay && !Monitor.RaceWithoutRow &&
                        FindRecordingRow(table, Monitor.RaceNumber) == row;
  const std::u16string name = race.name;
  if (underWay) {
    LoadRaceUnderWay(race);
  } else {
    race.found = false;
  }
  race.name = name;
}

// The session's best complete race that can compete, as the table's best times see it.
static const RaceRecord* SessionBestRecord() {
  const RaceRecord* best = nullptr;
  for (const RaceRecord& record : BestTimes.races) {
    if (!record.complete || !record.plausible) continue;
    if (BestTimes.checkpointCount && int(record.checkpoints.size()) != BestTimes.checkpointCount) continue;
    if (!best || record.raceTime < best->raceTime) best = &record;
  }
  return best;
}

static void LoadRecord(const RaceRecord* record, ChartRace& race) {
  LoadStoredChartRace(record ? StoredRaceIdOfRow(record->rowId) : 0, race);
}

void RaceChartSource::LoadSessionBest(ChartRace& race) {
  race.name = u"Session Best";
  LoadRecord(SessionBestRecord(), race);
}

void RaceChartSource::LoadPersonalBest(ChartRace& race) {
  race.name = u"Personal Best";
  // Of all time when anything is remembered of the map (the race of this sitting that holds
  // it has no remembered id); until then, as Compare With has it, the session's best.
  if (BestTimes.hasAllTime && BestTimes.allTime.personalBestId != 0) {
    LoadStoredChartRace(BestTimes.allTime.personalBestId, race);
  } else {
    LoadRecord(SessionBestRecord(), race);
  }
}

void RaceChartSource::LoadRaceUnderWay(ChartRace& race) {
  race.name = u"Race under way";
  race.found = Monitor.RaceUnderWay;
  race.checkpointTimes.clear();
  race.samples.clear();
  race.trace = ChartTrace::kMissing;
  if (!race.found) return;
  TakeCheckpoints(Monitor.Race, race);
  race.samples = RaceTraceSamples();
  race.trace = ChartTrace::kOk;
}

bool RaceChartSource::LoadPlacement(WINDOWPLACEMENT& placement) { return LoadChartPlacement(placement); }
void RaceChartSource::SavePlacement(const WINDOWPLACEMENT& placement) { SaveChartPlacement(placement); }

void RaceChartSource::ModalLoopBegins() { KeepPollingInModalLoop(); }
