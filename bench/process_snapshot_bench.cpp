// Cost of one ProcessSnapshot against the copy of the block that precedes it every cycle:
// an update in which only the counter changed should cost little more than the copy.
#include <benchmark/benchmark.h>

#include <cstring>

#include "monitor/format.h"
#include "monitor/monitor.h"
#include "monitor/race_stats.h"
#include "monitor/race_trace_recording.h"
#include "monitor/status_sink.h"
#include "base/settings_values.h"
#include "telemetry/telemetry_block.h"
#include "base/race_course.h"
#include "base/synthetic_trace.h"

namespace {

// A status bar that takes the texts and does nothing with them, as cheap as a sink can be.
class NullSink : public StatusSink {
 public:
  void SetPartTexts(int, const char16_t* tip, const char16_t* text) override {
    benchmark::DoNotOptimize(tip);
    benchmark::DoNotOptimize(text);
  }
  bool HasGauge(Gauge) override { return true; }
  void SetSteering(int, int, int position) override { benchmark::DoNotOptimize(position); }
  void ClearSteering() override {}
  void SetProgress(Gauge, int position) override { benchmark::DoNotOptimize(position); }
};

NullSink sink;

// A racing block, or its variant with every read-out changed.
TelemetryBlock Racing(bool variant) {
  TelemetryBlock b{};
  const int v = variant ? 1 : 0;
  WriteU32(b, kOffInterfaceVersion, 3);
  WriteI32(b, kOffGameState, variant ? kGameRunning : kGameStarting);
  WriteText(b, kPlayerModelSlot, variant ? "CarSport" : "CarSnow");
  WriteText(b, kMapIdentifierSlot, variant ? "Unassigned" : "map-1");  // no lap 0 write either way
  WriteText(b, kMapNameSlot, variant ? "Canyon Loop" : "Canyon Loop 2");
  WriteI32(b, kOffRaceState, 2 + v);  // outside the race transitions
  WriteI32(b, kOffRaceTime, 83045 + v);
  WriteU32(b, kOffCheckpointCount, 3 + v);
  WriteU32(b, kOffCheckpointsPerLap, 5);
  WriteU32(b, kOffLapsPerRace, 3);
  WriteI32(b, kOffTimestamp, 1000 + v);
  WriteF32(b, kOffSteering, variant ? 0.25f : -0.3f);
  WriteF32(b, kOffThrottle, variant ? 0.9f : 0.2f);
  WriteI32(b, kOffBraking, v);
  WriteF32(b, kOffEngineRpm, 6500.0f + v);
  WriteI32(b, kOffGear, 3 + v);
  WriteI32(b, kOffWheelSlip, v);
  WriteI32(b, kOffWheelContact, 1);
  WriteF32(b, kOffRumbleIntensity, variant ? 0.5f : 0.0f);
  WriteI32(b, kOffSpeed, 212 + v);
  WriteText(b, kPlayerTrigramSlot, variant ? "fra" : "ger");
  WriteText(b, kPlayerSuffixSlot, variant ? "12" : "7");
  WriteText(b, kPlayerNameSlot, variant ? "Ann" : "Bob");
  return b;
}

void Prepare(SnapshotPair& pair) {
  Monitor = MonitorState{};
  RaceStats = RaceStatistics{};
  Settings = SettingsValues{};
  Outputs = MonitorOutputs{};
  Outputs.StatusBar = &sink;
  InitSnapshotPair(pair);
}

void BM_BlockCopy(benchmark::State& state) {
  static const TelemetryBlock sources[2] = {Racing(false), Racing(true)};
  static SnapshotPair pair;
  unsigned i = 0;
  for (auto _ : state) {
    const TelemetryBlock* from = &sources[++i & 1];
    benchmark::DoNotOptimize(from);
    std::memcpy(&pair.current, from, sizeof *from);
    benchmark::DoNotOptimize(pair.current);
  }
}
BENCHMARK(BM_BlockCopy);

void BM_CounterOnlyUpdate(benchmark::State& state) {
  static SnapshotPair pair;
  Prepare(pair);
  pair.current = Racing(false);
  ProcessSnapshot(pair);
  uint32_t counter = 1;
  for (auto _ : state) {
    WriteU32(pair.current, kOffUpdateCounter, ++counter);
    ProcessSnapshot(pair);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CounterOnlyUpdate);

// Includes one block copy per update, which the polling loop makes as well.
void BM_EveryReadoutChanges(benchmark::State& state) {
  static SnapshotPair pair;
  static const TelemetryBlock blocks[2] = {Racing(false), Racing(true)};
  Prepare(pair);
  uint32_t counter = 1;
  for (auto _ : state) {
    pair.current = blocks[counter & 1];
    WriteU32(pair.current, kOffUpdateCounter, ++counter);
    ProcessSnapshot(pair);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_EveryReadoutChanges);

// An update of a race under way, whose race time, speed, engine speed, steering and throttle
// move every time, as while driving; with Keep Race Traces on (1) or off (0). Every minute of
// updates the race starts again, outside the timing, as a player's next run would.
void BM_RaceUpdate(benchmark::State& state) {
  static SnapshotPair pair;
  Prepare(pair);
  Settings.KeepRaceTraces = static_cast<uint32_t>(state.range(0));
  TelemetryBlock block = Racing(false);
  auto startRace = [&]() {
    WriteI32(block, kOffRaceState, kRaceBeforeStart);
    WriteU32(block, kOffUpdateCounter, ReadU32(pair.current, kOffUpdateCounter) + 1);
    pair.current = block;
    ProcessSnapshot(pair);
    WriteI32(block, kOffRaceState, kRaceRunning);
    WriteI32(block, kOffRaceTime, 0);
    WriteU32(block, kOffCheckpointCount, 0);
  };
  startRace();
  uint32_t counter = ReadU32(pair.current, kOffUpdateCounter);
  int32_t time = 0;
  for (auto _ : state) {
    time += 10;
    if (time > 60000) {
      state.PauseTiming();
      startRace();
      counter = ReadU32(pair.current, kOffUpdateCounter);
      time = 10;
      state.ResumeTiming();
    }
    WriteI32(block, kOffRaceTime, time);
    WriteI32(block, kOffSpeed, 200 + (time / 10) % 40);
    WriteF32(block, kOffEngineRpm, 6000.0f + float((time / 10) % 97));
    WriteF32(block, kOffSteering, float((time / 10) % 200) / 100.0f - 1.0f);
    WriteF32(block, kOffThrottle, float((time / 10) % 100) / 100.0f);
    WriteU32(block, kOffUpdateCounter, ++counter);
    pair.current = block;
    ProcessSnapshot(pair);
    benchmark::ClobberMemory();
  }
  state.counters["samples"] = double(RaceTraceSamples().size());
}
BENCHMARK(BM_RaceUpdate)->Arg(0)->Arg(1);

// The live gap's share of an update: one update of a race against a prepared reference of a
// minute, the race a copy of the reference 0.3 s behind.
void BM_LiveGapUpdate(benchmark::State& state) {
  static std::vector<int32_t> checkpoints;
  static const std::vector<TraceSample> minute = SyntheticRace(60, 10, 9000, &checkpoints);
  static CourseReference reference;
  reference.Prepare(checkpoints.data(), checkpoints.size(), minute.data(), minute.size());
  LiveGap live;
  live.SetReference(&reference);
  live.BeginRace();
  size_t i = 0;
  uint32_t passed = 0;
  int32_t gap = 0;
  for (auto _ : state) {
    if (i == minute.size()) {
      live.BeginRace();
      i = 0;
      passed = 0;
    }
    const TraceSample& s = minute[i++];
    live.Update(s.raceTime + 300, s.speed);
    if (s.checkpointCount > passed) {
      ++passed;
      live.PassCheckpoint(passed, checkpoints[passed - 1] + 300);
    }
    benchmark::DoNotOptimize(live.Gap(gap));
  }
}
BENCHMARK(BM_LiveGapUpdate);

// A minute of racing encoded, as at a race's end; its size in bytes as a counter.
void BM_EncodeMinuteOfRacing(benchmark::State& state) {
  static const std::vector<TraceSample> minute = SyntheticRace(60);
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    bytes.clear();
    EncodeTrace(minute, bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["samples"] = double(minute.size());
  state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_EncodeMinuteOfRacing);

void BM_DecodeMinuteOfRacing(benchmark::State& state) {
  static const std::vector<TraceSample> minute = SyntheticRace(60);
  std::vector<uint8_t> bytes;
  EncodeTrace(minute, bytes);
  std::vector<TraceSample> samples;
  for (auto _ : state) {
    DecodeTrace(bytes.data(), bytes.size(), samples);
    benchmark::DoNotOptimize(samples.data());
  }
}
BENCHMARK(BM_DecodeMinuteOfRacing);

// A five-minute race against another, whole, as the chart needs it: the reference prepared
// and the race's aligned distances and gaps at every update.
void BM_CompareFiveMinuteRaces(benchmark::State& state) {
  static std::vector<int32_t> referenceTimes, raceTimes;
  static const std::vector<TraceSample> reference = SyntheticRace(300, 10, 9000, &referenceTimes);
  static const std::vector<TraceSample> race = SyntheticRace(300, 10, 9100, &raceTimes);
  CourseReference prepared;
  CourseComparison comparison;
  for (auto _ : state) {
    prepared.Prepare(referenceTimes.data(), referenceTimes.size(), reference.data(), reference.size());
    CompareCourse(raceTimes.data(), raceTimes.size(), race.data(), race.size(), prepared, comparison);
    benchmark::DoNotOptimize(comparison.points.data());
  }
}
BENCHMARK(BM_CompareFiveMinuteRaces);

}  // namespace
