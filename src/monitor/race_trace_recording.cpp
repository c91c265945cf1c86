#include "monitor/race_trace_recording.h"

#include "base/race_course.h"
#include "base/settings_values.h"
#include "monitor/monitor.h"
#include "table/best_times.h"
#include "table/race_table.h"

namespace {

// Room for ten minutes of racing at the game's hundred updates a second (about 2 MB), taken at
// the first race that records: a longer race grows the buffer, which is kept from then on.
constexpr size_t kTraceReserve = 60000;

ReferenceKey KeyOfReference() {
  ReferenceKey key;
  key.has = BestTimes.hasReference;
  if (!key.has) return key;
  key.raceTime = BestTimes.reference.raceTime;
  key.checkpoints = BestTimes.reference.checkpoints.size();
  // A race of this sitting has no id in the personal best: it is found by its row.
  if (BestTimes.referenceIsPersonalBest && BestTimes.allTime.personalBestId != 0) {
    key.storeId = BestTimes.allTime.personalBestId;
  } else {
    key.rowId = BestTimes.reference.rowId;
  }
  return key;
}

// Prepares the reference again when it changed: its checkpoint times from the best times, its
// trace from the race just driven or from the keeper. A trace that did not pass the
// reference's checkpoints is another race's and is not used.
void FollowReferenceRace() {
  RaceTraceState& trace = Monitor.Trace;
  const ReferenceKey key = KeyOfReference();
  if (key == trace.followed) return;
  trace.followed = key;
  if (!key.has) {
    trace.reference.Clear();
    trace.live.SetReference(nullptr);
    return;
  }
  const std::vector<TraceSample>* samples = &trace.loaded;
  trace.loaded.clear();
  if (key.storeId == 0 && !trace.running && trace.hasLastRow && trace.lastRowId == key.rowId) {
    samples = &trace.samples;
  } else if (Outputs.Races) {
    const int64_t id = key.storeId != 0 ? key.storeId : Outputs.Races->StoredIdOfRow(key.rowId);
    if (id != 0 && !Outputs.Races->LoadRaceTrace(id, trace.loaded)) trace.loaded.clear();
  }
  const std::vector<int32_t>& times = BestTimes.reference.checkpoints;
  const bool fits = !samples->empty() && samples->back().checkpointCount == times.size();
  trace.reference.Prepare(times.data(), times.size(), fits ? samples->data() : nullptr, fits ? samples->size() : 0);
  trace.live.SetReference(&trace.reference);
}

}  // namespace

void BeginRaceTrace() {
  RaceTraceState& trace = Monitor.Trace;
  FollowReferenceRace();
  trace.running = true;
  trace.recording = Settings.KeepRaceTraces != 0;
  trace.handOver = false;
  trace.updated = false;
  trace.respawns = 0;
  trace.checkpointsNoted = trace.checkpointsFed = 0;
  trace.hasLastRow = false;
  trace.samples.clear();
  if (trace.recording && trace.samples.capacity() < kTraceReserve) trace.samples.reserve(kTraceReserve);
  trace.live.BeginRace();
}

void NoteTraceCheckpoint(uint32_t k) {
  if (Monitor.Trace.running && k > Monitor.Trace.checkpointsNoted) Monitor.Trace.checkpointsNoted = k;
}

void RecordRaceUpdate(const TelemetryBlock& current) {
  RaceTraceState& trace = Monitor.Trace;
  if (!trace.running) return;
  FollowReferenceRace();
  const int32_t raceTime = ReadI32(current, kOffRaceTime);
  const int32_t speed = ReadI32(current, kOffSpeed);
  const int32_t respawns = ReadI32(current, kOffRespawns);
  LiveGap& live = trace.live;
  live.Update(raceTime, speed);
  if (trace.updated && respawns > trace.respawns) live.Respawn();
  trace.updated = true;
  trace.respawns = respawns;
  while (trace.checkpointsFed < trace.checkpointsNoted) {
    const uint32_t k = ++trace.checkpointsFed;
    live.PassCheckpoint(k, ReadI32(current, kOffCheckpointTimes + 4 * (k - 1)));
  }
  if (!trace.recording || trace.samples.size() >= kMaxTraceSamples) return;
  int32_t slip[4], contact[4];
  for (size_t i = 0; i < 4; ++i) {
    slip[i] = ReadI32(current, kOffWheelSlip + 4 * i);
    contact[i] = ReadI32(current, kOffWheelContact + 4 * i);
  }
  trace.samples.push_back(QuantizeTraceSample(
      raceTime, speed, ReadF32(current, kOffEngineRpm), ReadI32(current, kOffGear), ReadF32(current, kOffThrottle),
      ReadF32(current, kOffSteering), ReadF32(current, kOffRumbleIntensity), ReadI32(current, kOffBraking), slip,
      contact, trace.checkpointsNoted, respawns));
}

void EndRaceTrace(bool complete) {
  RaceTraceState& trace = Monitor.Trace;
  if (!trace.running) return;
  trace.running = false;
  trace.handOver = trace.recording;
  if (!complete) trace.live.BeginRace();
  const int row = Monitor.RaceWithoutRow ? -1 : FindRecordingRow(Outputs.RaceTable, Monitor.RaceNumber);
  trace.hasLastRow = row >= 0;
  if (trace.hasLastRow) trace.lastRowId = Outputs.RaceTable->RowId(row);
}

void TakeRaceTrace(std::vector<uint8_t>& encoded) {
  RaceTraceState& trace = Monitor.Trace;
  encoded.clear();
  if (!trace.handOver) return;
  trace.handOver = false;
  if (trace.samples.empty()) return;
  EncodeTrace(trace.samples, encoded);
}

const std::vector<TraceSample>& RaceTraceSamples() { return Monitor.Trace.samples; }

