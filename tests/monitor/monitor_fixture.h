// Test fixture for the race monitor: a status sink that records what each part and gauge
// was last given, and a telemetry source that publishes blocks the way the game does.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "monitor/format.h"
#include "monitor/monitor.h"
#include "monitor/race_stats.h"
#include "monitor/status_sink.h"
#include "table/race_table.h"
#include "table/table_state.h"
#include "base/settings_values.h"
#include "telemetry/telemetry_block.h"

// Records the status bar as the user would see it, plus how often each part was written.
class RecordingSink : public StatusSink {
 public:
  struct Part {
    std::u16string tip, text;
    int writes = 0;
  };
  struct Steering {
    int selStart = 0, selEnd = 0, position = 0;
    int writes = 0, clears = 0;
  };

  explicit RecordingSink(bool withGauges = true) : gauges(withGauges) {}

  void SetPartTexts(int part, const char16_t* tip, const char16_t* text) override {
    EXPECT_GE(part, 0);
    EXPECT_LT(part, kStatusPartCount);
    if (part < 0 || part >= kStatusPartCount) return;
    // Every text handed to the status bar fits its 256-unit buffer.
    parts[part].tip = Bounded(tip);
    parts[part].text = Bounded(text);
    parts[part].writes += 1;
    order.push_back(part);
  }
  bool HasGauge(Gauge) override { return gauges; }
  void SetSteering(int selStart, int selEnd, int position) override {
    EXPECT_TRUE(gauges);
    steering.selStart = selStart;
    steering.selEnd = selEnd;
    steering.position = position;
    steering.writes += 1;
  }
  void ClearSteering() override {
    EXPECT_TRUE(gauges);
    steering.selStart = steering.selEnd = steering.position = 0;
    steering.clears += 1;
  }
  void SetProgress(Gauge gauge, int position) override {
    EXPECT_TRUE(gauges);
    EXPECT_NE(gauge, Gauge::Steering);
    const int i = gauge == Gauge::Throttle ? 0 : 1;
    progress[i] = position;
    progressWrites[i] += 1;
  }

  int TotalWrites() const { return static_cast<int>(order.size()); }
  int Throttle() const { return progress[0]; }
  int Rumble() const { return progress[1]; }
  void ForgetWrites() {
    for (Part& p : parts) p.writes = 0;
    order.clear();
    steering.writes = steering.clears = 0;
    progressWrites[0] = progressWrites[1] = 0;
  }

  bool gauges;
  Part parts[kStatusPartCount];
  std::vector<int> order;
  Steering steering;
  int progress[2] = {0, 0};
  int progressWrites[2] = {0, 0};

 private:
  static std::u16string Bounded(const char16_t* s) {
    EXPECT_NE(s, nullptr);
    if (!s) return std::u16string();
    size_t n = 0;
    while (n < 256 && s[n]) ++n;
    EXPECT_LT(n, 256u) << "text without terminator inside 256 units";
    return std::u16string(s, n);
  }
};

// A block of a game in a running race, every read-out away from its sentinel.
inline TelemetryBlock RacingBlock() {
  TelemetryBlock b{};
  WriteU32(b, kOffInterfaceVersion, 3);
  WriteU32(b, kOffUpdateCounter, 1);
  WriteI32(b, kOffGameState, kGameRunning);
  WriteText(b, kPlayerModelSlot, "CarSport");
  WriteText(b, kMapIdentifierSlot, "map-1");
  WriteText(b, kMapNameSlot, "Canyon Loop");
  WriteI32(b, kOffRaceState, kRaceRunning);
  WriteI32(b, kOffRaceTime, 83045);
  WriteU32(b, kOffCheckpointCount, 0);
  WriteU32(b, kOffCheckpointsPerLap, 5);
  WriteU32(b, kOffLapsPerRace, 3);
  WriteI32(b, kOffTimestamp, 1000);
  WriteF32(b, kOffSteering, 0.25f);
  WriteF32(b, kOffThrottle, 0.5f);
  WriteI32(b, kOffBraking, 1);
  WriteF32(b, kOffEngineRpm, 6500.0f);
  WriteI32(b, kOffGear, 3);
  for (size_t i = 0; i < 4; ++i) WriteI32(b, kOffWheelContact + 4 * i, 1);
  WriteF32(b, kOffRumbleIntensity, 0.0f);
  WriteI32(b, kOffSpeed, 212);
  WriteText(b, kPlayerTrigramSlot, "fra");
  WriteText(b, kPlayerSuffixSlot, "12");
  WriteText(b, kPlayerNameSlot, "Ann");
  return b;
}

// Starts every test from a fresh program: fresh monitor values, statistics and settings, and
// a recording status bar.
class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetBaseState();
    ResetTableState();
    ResetMonitorState();
    sink = RecordingSink();
    Outputs.StatusBar = &sink;
    InitSnapshotPair(pair);
    std::memset(pair.current.bytes, 0, sizeof pair.current.bytes);
  }
  void TearDown() override { Outputs = MonitorOutputs{}; }

  TelemetryBlock& block() { return pair.current; }

  // Processes the block as it stands (the counter as set by the test).
  void Process() { ProcessSnapshot(pair); }
  // Publishes the block as a new update: the game changes its counter.
  void Publish() {
    WriteU32(pair.current, kOffUpdateCounter, ReadU32(pair.current, kOffUpdateCounter) + 1);
    ProcessSnapshot(pair);
  }
  // Publishes `b` as the next update.
  void Publish(const TelemetryBlock& b) {
    const uint32_t counter = ReadU32(pair.current, kOffUpdateCounter);
    pair.current = b;
    WriteU32(pair.current, kOffUpdateCounter, counter + 1);
    ProcessSnapshot(pair);
  }

  const RecordingSink::Part& part(int i) const { return sink.parts[i]; }

  RecordingSink sink;
  SnapshotPair pair;
};
