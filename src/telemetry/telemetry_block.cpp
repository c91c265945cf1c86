#include "telemetry/telemetry_block.h"

#include <cstring>

static_assert(sizeof(float) == 4, "the block carries IEEE 754 single-precision floats");
static_assert(sizeof(TelemetryBlock) == kTelemetryBlockSize, "the block is copied whole");

uint32_t ReadU32(const TelemetryBlock& block, size_t offset) {
  const uint8_t* p = block.bytes + offset;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int32_t ReadI32(const TelemetryBlock& block, size_t offset) {
  return static_cast<int32_t>(ReadU32(block, offset));
}

float ReadF32(const TelemetryBlock& block, size_t offset) {
  uint32_t bits = ReadU32(block, offset);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void WriteU32(TelemetryBlock& block, size_t offset, uint32_t value) {
  uint8_t* p = block.bytes + offset;
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
  p[2] = uint8_t(value >> 16);
  p[3] = uint8_t(value >> 24);
}

void WriteI32(TelemetryBlock& block, size_t offset, int32_t value) {
  WriteU32(block, offset, static_cast<uint32_t>(value));
}

void WriteF32(TelemetryBlock& block, size_t offset, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  WriteU32(block, offset, bits);
}

void WriteText(TelemetryBlock& block, TextSlot slot, const char* utf8) {
  uint8_t* p = block.bytes + slot.offset;
  std::memset(p, 0, slot.size);
  size_t n = 0;
  while (n + 1 < slot.size && utf8[n] != '\0') ++n;
  std::memcpy(p, utf8, n);
}

size_t TextLength(const TelemetryBlock& block, TextSlot slot) {
  // A slot without a NUL ends at the end of the slot; nothing beyond it is ever read.
  const void* nul = std::memchr(block.bytes + slot.offset, 0, slot.size);
  return nul ? size_t(static_cast<const uint8_t*>(nul) - (block.bytes + slot.offset)) : slot.size;
}

size_t ReadText(const TelemetryBlock& block, TextSlot slot, char16_t (&out)[kTextUnits]) {
  return Utf8ToUtf16(reinterpret_cast<const char*>(block.bytes + slot.offset), slot.size, out);
}

bool IsUnassigned(const TelemetryBlock& block, TextSlot slot) {
  static const char kUnassigned[] = "Unassigned";
  const size_t n = sizeof kUnassigned - 1;
  return TextLength(block, slot) == n && std::memcmp(block.bytes + slot.offset, kUnassigned, n) == 0;
}

// The sentinel values that make the first processed update show every read-out.
static void WriteSentinels(TelemetryBlock& seen) {
  WriteI32(seen, kOffGameState, -16);
  WriteI32(seen, kOffRaceState, -16);
  WriteU32(seen, kOffCheckpointCount, 0xFFFFFFFFu);
  WriteI32(seen, kOffRaceTime, -2);
  WriteI32(seen, kOffSpeed, -1);
  WriteU32(seen, kOffEngineRpm, 0xBF800000u);  // -1.0
  WriteI32(seen, kOffGear, -1);
  WriteU32(seen, kOffSteering, 0xC0000000u);   // -2.0
  WriteU32(seen, kOffThrottle, 0xBF800000u);
  for (size_t i = 0; i < 4; ++i) WriteI32(seen, kOffWheelSlip + 4 * i, -1);
  WriteU32(seen, kOffRumbleIntensity, 0xBF800000u);
  WriteI32(seen, kOffBraking, -1);
}

void InitSnapshotPair(SnapshotPair& pair) {
  std::memset(pair.lastSeen.bytes, 0, kTelemetryBlockSize);
  WriteSentinels(pair.lastSeen);
}

void ResetSnapshotForMenus(SnapshotPair& pair) {
  std::memset(pair.lastSeen.bytes, 0, kTelemetryBlockSize);
  WriteSentinels(pair.lastSeen);
  CopyField(pair, kOffUpdateCounter, 4);
  CopyField(pair, kOffGameState, 4);
}

bool IntChanged(const SnapshotPair& pair, size_t offset) {
  return ReadU32(pair.current, offset) != ReadU32(pair.lastSeen, offset);
}

bool FloatChanged(const SnapshotPair& pair, size_t offset) {
  // Compared as numbers: +0.0 equals -0.0, and a NaN on either side is always a change.
  return !(ReadF32(pair.current, offset) == ReadF32(pair.lastSeen, offset));
}

bool TextChanged(const SnapshotPair& pair, TextSlot slot) {
  const size_t a = TextLength(pair.current, slot);
  const size_t b = TextLength(pair.lastSeen, slot);
  return a != b || std::memcmp(pair.current.bytes + slot.offset, pair.lastSeen.bytes + slot.offset, a) != 0;
}

bool WheelSlipChanged(const SnapshotPair& pair) {
  return std::memcmp(pair.current.bytes + kOffWheelSlip, pair.lastSeen.bytes + kOffWheelSlip, 16) != 0;
}

void CopyField(SnapshotPair& pair, size_t offset, size_t size) {
  std::memcpy(pair.lastSeen.bytes + offset, pair.current.bytes + offset, size);
}
