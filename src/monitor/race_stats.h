// Per-race counters and time accumulators behind the summary cells, and the two recording
// guards that reset with them.
#pragma once
#include <cstdint>

#include "telemetry/telemetry_block.h"

struct RaceStatistics {
  int32_t TopSpeed = 0;  // signed: a negative speed never raises it
  int32_t GearChanges = 0;
  int32_t BrakesUsed = 0;
  int32_t RumbleCount = 0;
  bool RumbleActive = false;
  bool FullSpeedActive = false;
  uint32_t FullSpeedStart = 0;
  uint32_t FullSpeedTotal = 0;
  bool WheelSlipActive = false;
  uint32_t WheelSlipStart = 0;
  uint32_t WheelSlipTotal = 0;
  uint32_t HighestCheckpoint = 0;
  int32_t FinishTransitions = 0;
};
extern RaceStatistics RaceStats;

void ResetRaceStats(const TelemetryBlock& current);
// Change rules, each run by ProcessSnapshot only when its field changed.
void CountTopSpeed(const TelemetryBlock& current);
void CountGearChange(const TelemetryBlock& current);
void TrackFullSpeed(const TelemetryBlock& current);
void TrackWheelSlip(const TelemetryBlock& current);
void CountRumble(const TelemetryBlock& current);
void CountBrakeUse(const TelemetryBlock& current);
void CloseOpenIntervals(const TelemetryBlock& current);
int32_t PercentOfRaceTime(uint32_t total, int32_t raceTime);
