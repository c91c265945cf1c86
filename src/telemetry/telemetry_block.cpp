#include "telemetry/telemetry_block.h"

#include <cstring>

static_assert(sizeof(TelemetryBlock) == kTelemetryBlockSize, "the block is copied whole");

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

bool TextChanged(const SnapshotPair& pair, TextSlot slot) {
  // One pass up to the first NUL or the end of the slot: this runs for six texts in every
  // update, so it must cost little more than the bytes of the texts themselves.
  const uint8_t* a = pair.current.bytes + slot.offset;
  const uint8_t* b = pair.lastSeen.bytes + slot.offset;
  for (size_t i = 0; i < slot.size; ++i) {
    if (a[i] != b[i]) return true;
    if (a[i] == 0) return false;
  }
  return false;
}

bool WheelSlipChanged(const SnapshotPair& pair) {
  return std::memcmp(pair.current.bytes + kOffWheelSlip, pair.lastSeen.bytes + kOffWheelSlip, 16) != 0;
}

void CopyField(SnapshotPair& pair, size_t offset, size_t size) {
  std::memcpy(pair.lastSeen.bytes + offset, pair.current.bytes + offset, size);
}
