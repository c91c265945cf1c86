#include "monitor/race_stats.h"

#include "monitor/format.h"
#include "base/settings_values.h"

RaceStatistics RaceStats;

namespace {

// A threshold setting is a whole percentage; the telemetry value is compared with it as a
// single-precision fraction, so 85 means the float nearest 0.85.
float ThresholdFraction(uint32_t percent) {
  return static_cast<float>(percent) / 100.0f;
}

bool AtFullSpeed(const TelemetryBlock& current) {
  return ReadF32(current, kOffThrottle) >= ThresholdFraction(Settings.FullspeedThreshold);  // NaN: no
}

bool Rumbling(const TelemetryBlock& current) {
  return ReadF32(current, kOffRumbleIntensity) > ThresholdFraction(Settings.RumbleIntensityThreshold);
}

bool AnyFlag(const TelemetryBlock& current, size_t offset) {
  for (size_t i = 0; i < 4; ++i) {
    if (ReadU32(current, offset + 4 * i) != 0) return true;
  }
  return false;
}

// Counters wrap like every 32-bit integer of the block instead of overflowing.
void Increment(int32_t& counter) {
  counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
}

uint32_t Timestamp(const TelemetryBlock& current) {
  return ReadU32(current, kOffTimestamp);
}

// Opens or closes a time interval after its condition; the sums wrap modulo 2^32.
void TrackInterval(bool condition, uint32_t now, bool& active, uint32_t& start, uint32_t& total) {
  if (condition && !active) {
    start = now;
    active = true;
  } else if (!condition && active) {
    active = false;
    total += now - start;
  }
}

}  // namespace

void ResetRaceStats(const TelemetryBlock& current) {
  RaceStatistics& s = RaceStats;
  s.TopSpeed = 0;
  s.GearChanges = 0;
  s.BrakesUsed = 0;
  s.HighestCheckpoint = 0;
  s.FinishTransitions = 0;
  s.FullSpeedTotal = 0;
  s.FullSpeedStart = Timestamp(current);
  s.WheelSlipTotal = 0;
  s.WheelSlipStart = Timestamp(current);
  // A race that starts with the rumble above the threshold begins with one rumble counted.
  s.RumbleActive = Rumbling(current);
  s.RumbleCount = s.RumbleActive ? 1 : 0;
  s.FullSpeedActive = AtFullSpeed(current);
  s.WheelSlipActive = AnyFlag(current, kOffWheelSlip);
}

void CountTopSpeed(const TelemetryBlock& current) {
  const int32_t speed = ReadI32(current, kOffSpeed);
  if (speed > RaceStats.TopSpeed) RaceStats.TopSpeed = speed;
}

void CountGearChange(const TelemetryBlock&) {
  Increment(RaceStats.GearChanges);
}

void TrackFullSpeed(const TelemetryBlock& current) {
  TrackInterval(AtFullSpeed(current), Timestamp(current), RaceStats.FullSpeedActive, RaceStats.FullSpeedStart,
                RaceStats.FullSpeedTotal);
}

void TrackWheelSlip(const TelemetryBlock& current) {
  TrackInterval(AnyFlag(current, kOffWheelSlip), Timestamp(current), RaceStats.WheelSlipActive,
                RaceStats.WheelSlipStart, RaceStats.WheelSlipTotal);
}

void CountRumble(const TelemetryBlock& current) {
  if (!Rumbling(current)) {
    RaceStats.RumbleActive = false;
  } else if (!RaceStats.RumbleActive) {
    Increment(RaceStats.RumbleCount);
    RaceStats.RumbleActive = true;
  }
}

void CountBrakeUse(const TelemetryBlock& current) {
  // Only a brake applied with a wheel on the ground counts; airborne braking does not.
  if (ReadI32(current, kOffBraking) != 0 && AnyFlag(current, kOffWheelContact)) Increment(RaceStats.BrakesUsed);
}

void CloseOpenIntervals(const TelemetryBlock& current) {
  TrackInterval(false, Timestamp(current), RaceStats.FullSpeedActive, RaceStats.FullSpeedStart,
                RaceStats.FullSpeedTotal);
  TrackInterval(false, Timestamp(current), RaceStats.WheelSlipActive, RaceStats.WheelSlipStart,
                RaceStats.WheelSlipTotal);
}

int32_t PercentOfRaceTime(uint32_t total, int32_t raceTime) {
  return MulDiv(100, static_cast<int32_t>(total), raceTime);
}
