#include "telemetry/telemetry_block.h"

#include <cstring>

uint32_t ReadU32(const TelemetryBlock& block, size_t offset) {
  const uint8_t* p = block.bytes + offset;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
