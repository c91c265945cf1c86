#include "monitor/race_trace_recording.h"

#include "base/race_course.h"
#include "base/settings_values.h"
#include "monitor/monitor.h"
#include "monitor/race_facts.h"
#include "table/best_times.h"
#include "table/race_table.h"

namespace {

// Room for ten minutes of racing at the game's hundred updates a second (about 2 MB), taken at
// the first race that records: a longer race grows the buffer, which is kept from then on.
constexpr size_t kTraceReserve = 60000;

// What identifies the reference race: the remembered personal best by its id in the store, or
// a race of this sitting by its row; and its times, which change when another race takes its
// place.
struct ReferenceKey {
  bool has = false;
  int64_t storeId = 0;
  uint32_t rowId = 0;
  int32_t raceTime = 0;
  size_t checkpoints = 0;
  bool operator==(const ReferenceKey& other) const {
    return has == other.has && storeId == other.storeId && rowId == other.rowId && raceTime == other.raceTime &&
           checkpoints == other.checkpoints;
  }
};

struct TraceRecorder {
  bool running = false;    // a race is under way
  bool recording = false;  // and its samples are kept
  bool handOver = false;   // the samples are those of the race that just ended, not yet taken
  bool updated = false;    // the race had an update
  int32_t respawns = 0;    // as the race's last update gave them
  uint32_t checkpointsNoted = 0;
  uint32_t checkpointsFed = 0;
  std::vector<TraceSample> samples;
  bool hasLastRow = false;  // the row of the race that just ended, for its samples as a reference
  uint32_t lastRowId = 0;

  ReferenceKey followed;
  CourseReference reference;
  std::vector<TraceSample> loaded;
  LiveGap live;
};
TraceRecorder Recorder;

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
  if (key == Recorder.followed) return;
  Recorder.followed = key;
  if (!key.has) {
    Recorder.reference.Clear();
    Recorder.live.SetReference(nullptr);
    return;
  }
  const std::vector<TraceSample>* trace = &Recorder.loaded;
  Recorder.loaded.clear();
  if (key.storeId == 0 && !Recorder.running && Recorder.hasLastRow && Recorder.lastRowId == key.rowId) {
    trace = &Recorder.samples;
  } else if (Outputs.Races) {
    const int64_t id = key.storeId != 0 ? key.storeId : Outputs.Races->StoredIdOfRow(key.rowId);
    if (id != 0 && !Outputs.Races->LoadRaceTrace(id, Recorder.loaded)) Recorder.loaded.clear();
  }
  const std::vector<int32_t>& times = BestTimes.reference.checkpoints;
  const bool fits = !trace->empty() && trace->back().checkpointCount == times.size();
  Recorder.reference.Prepare(times.data(), times.size(), fits ? trace->data() : nullptr, fits ? trace->size() : 0);
  Recorder.live.SetReference(&Recorder.reference);
}

}  // namespace

void BeginRaceTrace() {
  FollowReferenceRace();
  Recorder.running = true;
  Recorder.recording = Settings.KeepRaceTraces != 0;
  Recorder.handOver = false;
  Recorder.updated = false;
  Recorder.respawns = 0;
  Recorder.checkpointsNoted = Recorder.checkpointsFed = 0;
  Recorder.hasLastRow = false;
  Recorder.samples.clear();
  if (Recorder.recording && Recorder.samples.capacity() < kTraceReserve) Recorder.samples.reserve(kTraceReserve);
  Recorder.live.BeginRace();
}

void NoteTraceCheckpoint(uint32_t k) {
  if (Recorder.running && k > Recorder.checkpointsNoted) Recorder.checkpointsNoted = k;
}

void RecordRaceUpdate(const TelemetryBlock& current) {
  if (!Recorder.running) return;
  FollowReferenceRace();
  const int32_t raceTime = ReadI32(current, kOffRaceTime);
  const int32_t speed = ReadI32(current, kOffSpeed);
  const int32_t respawns = ReadI32(current, kOffRespawns);
  LiveGap& live = Recorder.live;
  live.Update(raceTime, speed);
  if (Recorder.updated && respawns > Recorder.respawns) live.Respawn();
  Recorder.updated = true;
  Recorder.respawns = respawns;
  while (Recorder.checkpointsFed < Recorder.checkpointsNoted) {
    const uint32_t k = ++Recorder.checkpointsFed;
    live.PassCheckpoint(k, ReadI32(current, kOffCheckpointTimes + 4 * (k - 1)));
  }
  if (!Recorder.recording || Recorder.samples.size() >= kMaxTraceSamples) return;
  int32_t slip[4], contact[4];
  for (size_t i = 0; i < 4; ++i) {
    slip[i] = ReadI32(current, kOffWheelSlip + 4 * i);
    contact[i] = ReadI32(current, kOffWheelContact + 4 * i);
  }
  Recorder.samples.push_back(QuantizeTraceSample(
      raceTime, speed, ReadF32(current, kOffEngineRpm), ReadI32(current, kOffGear), ReadF32(current, kOffThrottle),
      ReadF32(current, kOffSteering), ReadF32(current, kOffRumbleIntensity), ReadI32(current, kOffBraking), slip,
      contact, Recorder.checkpointsNoted, respawns));
}

void EndRaceTrace(bool complete) {
  if (!Recorder.running) return;
  Recorder.running = false;
  Recorder.handOver = Recorder.recording;
  if (!complete) Recorder.live.BeginRace();
  const int row = Monitor.RaceWithoutRow ? -1 : FindRecordingRow(Outputs.RaceTable, Monitor.RaceNumber);
  Recorder.hasLastRow = row >= 0;
  if (Recorder.hasLastRow) Recorder.lastRowId = Outputs.RaceTable->RowId(row);
}

void TakeRaceTrace(std::vector<uint8_t>& encoded) {
  encoded.clear();
  if (!Recorder.handOver) return;
  Recorder.handOver = false;
  if (Recorder.samples.empty()) return;
  EncodeTrace(Recorder.samples, encoded);
}

const std::vector<TraceSample>& RaceTraceSamples() { return Recorder.samples; }

bool CurrentGap(int32_t& gapMs) { return Recorder.live.Gap(gapMs); }

void ResetRaceTrace() { Recorder = TraceRecorder{}; }
