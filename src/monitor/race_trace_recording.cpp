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
  const ReferenceKey key = KeyOfReference();
  if (key == Monitor.Trace.followed) return;
  Monitor.Trace.followed = key;
  if (!key.has) {
    Monitor.Trace.reference.Clear();
    Monitor.Trace.live.SetReference(nullptr);
    return;
  }
  const std::vector<TraceSample>* trace = &Monitor.Trace.loaded;
  Monitor.Trace.loaded.clear();
  if (key.storeId == 0 && !Monitor.Trace.running && Monitor.Trace.hasLastRow && Monitor.Trace.lastRowId == key.rowId) {
    trace = &Monitor.Trace.samples;
  } else if (Outputs.Races) {
    const int64_t id = key.storeId != 0 ? key.storeId : Outputs.Races->StoredIdOfRow(key.rowId);
    if (id != 0 && !Outputs.Races->LoadRaceTrace(id, Monitor.Trace.loaded)) Monitor.Trace.loaded.clear();
  }
  const std::vector<int32_t>& times = BestTimes.reference.checkpoints;
  const bool fits = !trace->empty() && trace->back().checkpointCount == times.size();
  Monitor.Trace.reference.Prepare(times.data(), times.size(), fits ? trace->data() : nullptr, fits ? trace->size() : 0);
  Monitor.Trace.live.SetReference(&Monitor.Trace.reference);
}

}  // namespace

void BeginRaceTrace() {
  FollowReferenceRace();
  Monitor.Trace.running = true;
  Monitor.Trace.recording = Settings.KeepRaceTraces != 0;
  Monitor.Trace.handOver = false;
  Monitor.Trace.updated = false;
  Monitor.Trace.respawns = 0;
  Monitor.Trace.checkpointsNoted = Monitor.Trace.checkpointsFed = 0;
  Monitor.Trace.hasLastRow = false;
  Monitor.Trace.samples.clear();
  if (Monitor.Trace.recording && Monitor.Trace.samples.capacity() < kTraceReserve) Monitor.Trace.samples.reserve(kTraceReserve);
  Monitor.Trace.live.BeginRace();
}

void NoteTraceCheckpoint(uint32_t k) {
  if (Monitor.Trace.running && k > Monitor.Trace.checkpointsNoted) Monitor.Trace.checkpointsNoted = k;
}

void RecordRaceUpdate(const TelemetryBlock& current) {
  if (!Monitor.Trace.running) return;
  FollowReferenceRace();
  const int32_t raceTime = ReadI32(current, kOffRaceTime);
  const int32_t speed = ReadI32(current, kOffSpeed);
  const int32_t respawns = ReadI32(current, kOffRespawns);
  LiveGap& live = Monitor.Trace.live;
  live.Update(raceTime, speed);
  if (Monitor.Trace.updated && respawns > Monitor.Trace.respawns) live.Respawn();
  Monitor.Trace.updated = true;
  Monitor.Trace.respawns = respawns;
  while (Monitor.Trace.checkpointsFed < Monitor.Trace.checkpointsNoted) {
    const uint32_t k = ++Monitor.Trace.checkpointsFed;
    live.PassCheckpoint(k, ReadI32(current, kOffCheckpointTimes + 4 * (k - 1)));
  }
  if (!Monitor.Trace.recording || Monitor.Trace.samples.size() >= kMaxTraceSamples) return;
  int32_t slip[4], contact[4];
  for (size_t i = 0; i < 4; ++i) {
    slip[i] = ReadI32(current, kOffWheelSlip + 4 * i);
    contact[i] = ReadI32(current, kOffWheelContact + 4 * i);
  }
  Monitor.Trace.samples.push_back(QuantizeTraceSample(
      raceTime, speed, ReadF32(current, kOffEngineRpm), ReadI32(current, kOffGear), ReadF32(current, kOffThrottle),
      ReadF32(current, kOffSteering), ReadF32(current, kOffRumbleIntensity), ReadI32(current, kOffBraking), slip,
      contact, Monitor.Trace.checkpointsNoted, respawns));
}

void EndRaceTrace(bool complete) {
  if (!Monitor.Trace.running) return;
  Monitor.Trace.running = false;
  Monitor.Trace.handOver = Monitor.Trace.recording;
  if (!complete) Monitor.Trace.live.BeginRace();
  const int row = Monitor.RaceWithoutRow ? -1 : FindRecordingRow(Outputs.RaceTable, Monitor.RaceNumber);
  Monitor.Trace.hasLastRow = row >= 0;
  if (Monitor.Trace.hasLastRow) Monitor.Trace.lastRowId = Outputs.RaceTable->RowId(row);
}

void TakeRaceTrace(std::vector<uint8_t>& encoded) {
  encoded.clear();
  if (!Monitor.Trace.handOver) return;
  Monitor.Trace.handOver = false;
  if (Monitor.Trace.samples.empty()) return;
  EncodeTrace(Monitor.Trace.samples, encoded);
}

const std::vector<TraceSample>& RaceTraceSamples() { return Monitor.Trace.samples; }

bool CurrentGap(int32_t& gapMs) { return Monitor.Trace.live.Gap(gapMs); }
