// Cost of one ProcessSnapshot against the copy of the block that precedes it every cycle:
// an update in which only the counter changed should cost little more than the copy.
#include <benchmark/benchmark.h>

#include <cstring>

#include "monitor/format.h"
#include "monitor/monitor.h"
#include "monitor/race_stats.h"
#include "monitor/status_sink.h"
#include "base/settings_values.h"
#include "telemetry/telemetry_block.h"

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

}  // namespace
