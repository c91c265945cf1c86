/*
 * Checks that ReadU32 takes a field's lowest byte first, here at offset 40.
 */
#include "telemetry/telemetry_block.h"

#include <gtest/gtest.h>

TEST(TelemetryBlock, ReadsLittleEndian) {
  TelemetryBlock block{};
  block.bytes[40] = 0x78; block.bytes[41] = 0x56; block.bytes[42] = 0x34; block.bytes[43] = 0x12;
  EXPECT_EQ(ReadU32(block, kOffUpdateCounter), 0x12345678u);
}
