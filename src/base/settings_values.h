// The user's settings as the whole program reads them: the values with their defaults and the
// bits of the column mask. Loading and saving them is the shell's business.
#pragma once
#include <cstdint>

// Column mask bits: one per optional race-table column.
enum ColumnBit : uint32_t {
  kColumnDate = 0x0001,
  kColumnTime = 0x0002,
  kColumnMapIdentifier = 0x0004,
  kColumnMapName = 0x0008,
  kColumnPlayerModel = 0x0010,
  kColumnSectorTimes = 0x0020,
  kColumnCheckpointTimes = 0x0040,
  kColumnRaceTime = 0x0080,
  kColumnTopSpeed = 0x0100,
  kColumnRespawns = 0x0200,
  kColumnRumbles = 0x0400,
  kColumnGearchanges = 0x0800,
  kColumnBrakesUsed = 0x1000,
  kColumnFullspeed = 0x2000,
  kColumnWheelSlip = 0x4000,
  kColumnCheckpointSpeeds = 0x8000,
};

// What the ahead and behind marks and the pace measure against (View > Compare With).
enum CompareWithValue : uint32_t { kCompareSessionBest = 0, kComparePersonalBest = 1 };

struct SettingsValues {
  uint32_t AutoDelete = 1;
  uint32_t Columns = 0x7DE0;
  uint32_t SuspendPeriod = 5;
  uint32_t RumbleIntensityThreshold = 1;
  uint32_t FullspeedThreshold = 85;
  uint32_t HighlightBestTimes = 1;  // best times, ahead and behind drawn in the race table
  uint32_t KeepRaceLog = 1;
  uint32_t CompareWith = kComparePersonalBest;
  uint32_t KeepRaceTraces = 1;  // each race's trace recorded and stored with it
};
extern SettingsValues Settings;

// Back to the values at process start (a test starts from here).
void ResetBaseState();
