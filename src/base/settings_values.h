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

// What the pace overlay shows beside the live gap and its bar, one bit each.
enum OverlayElementBit : uint32_t {
  kOverlayCheckpointGap = 0x01,  // the gap at the last checkpoint, with its number
  kOverlayReference = 0x02,      // "PB" or "Best" and the reference's race time
  kOverlayPossible = 0x04,       // the best possible time
  kOverlayRaceTime = 0x08,
  kOverlaySpeed = 0x10,
  kOverlayAllElements = 0x1F,
};

// A system-wide key: the virtual-key code in the low byte, the modifiers above it as the
// system's hot key takes them (1 Alt, 2 Ctrl, 4 Shift, 8 Windows); 0 for none.
constexpr uint32_t kHotKeyAlt = 1, kHotKeyControl = 2, kHotKeyShift = 4, kHotKeyWindows = 8;
constexpr uint32_t HotKeyValue(uint32_t modifiers, uint32_t virtualKey) { return modifiers << 8 | virtualKey; }

struct SettingsValues {
  uint32_t AutoDelete = 1;
  uint32_t Columns = 0x7DE0;
  uint32_t SuspendPeriod = 5;
  uint32_t RumbleIntensityThreshold = 1;
  uint32_t FullspeedThreshold = 85;
  uint32_t HighlightBestTimes = 1;  // best times, ahead and behind drawn in the race table
  uint32_t KeepRaceLog = 1;
  uint32_t CompareWith = kComparePersonalBest;
  uint32_t PaceBar = 1;  // the pace bar between the race table and the status bar
  uint32_t KeepRaceTraces = 1;  // each race's trace recorded and stored with it
  uint32_t PaceOverlay = 0;     // the pace overlay over the game
  uint32_t OverlayLocked = 1;   // clicks go through the overlay; unlocked it is moved and sized
  uint32_t OverlayElements = kOverlayCheckpointGap | kOverlayReference;
  uint32_t OverlayOpacity = 80;  // percent
  // Ctrl+Shift+O shows and hides the overlay, Ctrl+Shift+L locks and unlocks it: racing games
  // drive with letters, arrows, function keys and single modifiers, none with Ctrl and Shift
  // held together.
  uint32_t OverlayHotKey = HotKeyValue(kHotKeyControl | kHotKeyShift, 'O');
  uint32_t OverlayLockHotKey = HotKeyValue(kHotKeyControl | kHotKeyShift, 'L');
};
extern SettingsValues Settings;

// Back to the values at process start (a test starts from here).
void ResetBaseState();
