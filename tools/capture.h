// Captures: recorded telemetry, a header and then one record per published update.
//   header  8 bytes "LAPSCAP1", 4 bytes block size (1696), 4 bytes zero
//   record  4 bytes milliseconds since the recording began, then the 1696-byte block
// All numbers little-endian. Platform-free; the player reads and writes the files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "telemetry/telemetry_block.h"

constexpr size_t kCaptureHeaderSize = 16;
constexpr size_t kCaptureRecordSize = 4 + kTelemetryBlockSize;
// Larger files are refused rather than read into memory (about 150 000 updates).
constexpr size_t kCaptureMaxSize = 256u * 1024 * 1024;

struct CaptureRecord {
  uint32_t timeMs;
  TelemetryBlock block;
};

std::string CaptureHeader();
std::string CaptureRecordBytes(uint32_t timeMs, const TelemetryBlock& block);
// Checks and reads a whole capture file. Fails with a reason for anything that is not a
// capture of whole 1696-byte blocks in time order.
bool ReadCapture(const std::string& bytes, std::vector<CaptureRecord>& records, std::string& error);
