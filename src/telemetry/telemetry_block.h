// The game's telemetry block: 1696 bytes at the start of the shared memory
// "ManiaPlanet_Telemetry", read by fixed little-endian byte offsets (no struct packing,
// so every compiler reads the same bytes), and the SnapshotPair that keeps this cycle's
// copy beside the values last acted on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/utf8.h"

constexpr size_t kTelemetryBlockSize = 1696;
constexpr size_t kTelemetryMappingSize = 4096;
constexpr const wchar_t* kTelemetryMappingName = L"ManiaPlanet_Telemetry";

// Field offsets within the block.
enum TelemetryOffset : size_t {
  kOffInterfaceVersion = 32,
  kOffUpdateCounter = 40,
  kOffGameState = 44,
  kOffPlayerModel = 48,       // text, 64 bytes
  kOffMapIdentifier = 112,    // text, 64 bytes
  kOffMapName = 176,          // text, 256 bytes
  kOffRaceState = 560,
  kOffRaceTime = 564,
  kOffRespawns = 568,
  kOffCheckpointCount = 572,
  kOffCheckpointTimes = 576,  // 125 signed entries
  kOffCheckpointsPerLap = 1076,
  kOffLapsPerRace = 1080,
  kOffTimestamp = 1192,
  kOffSteering = 1196,
  kOffThrottle = 1200,
  kOffBraking = 1204,
  kOffEngineRpm = 1212,
  kOffGear = 1216,
  kOffWheelContact = 1228,    // 4 signed flags
  kOffWheelSlip = 1244,       // 4 signed flags
  kOffRumbleIntensity = 1284,
  kOffSpeed = 1288,
  kOffPlayerTrigram = 1400,   // text, 4 bytes
  kOffPlayerSuffix = 1404,    // text, 4 bytes
  kOffPlayerName = 1412,      // text, 256 bytes
};

constexpr size_t kCheckpointTimesCount = 125;

// A UTF-8 text slot inside the block.
struct TextSlot {
  size_t offset;
  size_t size;
};
constexpr TextSlot kPlayerModelSlot{kOffPlayerModel, 64};
constexpr TextSlot kMapIdentifierSlot{kOffMapIdentifier, 64};
constexpr TextSlot kMapNameSlot{kOffMapName, 256};
constexpr TextSlot kPlayerTrigramSlot{kOffPlayerTrigram, 4};
constexpr TextSlot kPlayerSuffixSlot{kOffPlayerSuffix, 4};
constexpr TextSlot kPlayerNameSlot{kOffPlayerName, 256};

enum GameStateValue : int32_t { kGameStarting = 0, kGameMenus = 1, kGameRunning = 2, kGamePaused = 3 };
enum RaceStateValue : int32_t { kRaceBeforeStart = 0, kRaceRunning = 1, kRaceFinished = 2 };

struct TelemetryBlock {
  uint8_t bytes[kTelemetryBlockSize];
};

struct SnapshotPair {
  TelemetryBlock current;   // the consistent copy of this cycle
  TelemetryBlock lastSeen;  // compared fields as of the last handled change
};

// Little-endian field access. Offsets are compile-time constants inside the block. The
// readers are inline: every update compares some twenty fields.
inline uint32_t ReadU32(const TelemetryBlock& block, size_t offset) {
  const uint8_t* p = block.bytes + offset;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline int32_t ReadI32(const TelemetryBlock& block, size_t offset) {
  return static_cast<int32_t>(ReadU32(block, offset));
}
inline float ReadF32(const TelemetryBlock& block, size_t offset) {
  static_assert(sizeof(float) == 4, "the block carries IEEE 754 single-precision floats");
  const uint32_t bits = ReadU32(block, offset);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
void WriteU32(TelemetryBlock& block, size_t offset, uint32_t value);
void WriteI32(TelemetryBlock& block, size_t offset, int32_t value);
void WriteF32(TelemetryBlock& block, size_t offset, float value);
// Writes a UTF-8 text into its slot, cut to size - 1 bytes, the rest of the slot zeroed.
void WriteText(TelemetryBlock& block, TextSlot slot, const char* utf8);

// Length of the text in its slot: up to the first NUL, or the whole slot when it holds none.
size_t TextLength(const TelemetryBlock& block, TextSlot slot);
// The slot's text converted to UTF-16 (see Utf8ToUtf16). Returns the units written.
size_t ReadText(const TelemetryBlock& block, TextSlot slot, char16_t (&out)[kTextUnits]);
// Exact byte comparison of the slot's text with "Unassigned".
bool IsUnassigned(const TelemetryBlock& block, TextSlot slot);

void InitSnapshotPair(SnapshotPair& pair);
void ResetSnapshotForMenus(SnapshotPair& pair);

// Change detection between current and lastSeen.
inline bool IntChanged(const SnapshotPair& pair, size_t offset) {
  return ReadU32(pair.current, offset) != ReadU32(pair.lastSeen, offset);
}
// Compared as numbers: +0.0 equals -0.0, and a NaN on either side is always a change.
inline bool FloatChanged(const SnapshotPair& pair, size_t offset) {
  return !(ReadF32(pair.current, offset) == ReadF32(pair.lastSeen, offset));
}
bool TextChanged(const SnapshotPair& pair, TextSlot slot);
bool WheelSlipChanged(const SnapshotPair& pair);
// Copies bytes from current into lastSeen.
void CopyField(SnapshotPair& pair, size_t offset, size_t size);
inline void CopyField(SnapshotPair& pair, TextSlot slot) { CopyField(pair, slot.offset, slot.size); }
