/*
 * Builds and checks telemetry captures as byte strings, without touching files. The header and the
 * records built here, joined in order, are what ReadCapture takes apart again. It checks total
 * size, magic, block size, whole records and then time order, stops at the first failure with a
 * reason in `error`, and leaves `records` empty in that case.
 */
#include "capture.h"

#include <cstring>

static const char kCaptureMagic[8] = {'L', 'A', 'P', 'S', 'C', 'A', 'P', '1'};

static void AppendU32(std::string& out, uint32_t value) {
  // Lowest byte first: 1696 (0x6A0) becomes A0 06 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

static uint32_t LoadU32(const std::string& bytes, size_t at) {
  // Read as unsigned, since a plain char of 0x80 or more may be negative and would spoil the
  // higher bytes.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::string CaptureHeader() {
  std::string out(kCaptureMagic, sizeof kCaptureMagic);
  AppendU32(out, kTelemetryBlockSize);
  AppendU32(out, 0);
  return out;
}

std::string CaptureRecordBytes(uint32_t timeMs, const TelemetryBlock& block) {
  std::string out;
  AppendU32(out, timeMs);
  out.append(reinterpret_cast<const char*>(block.bytes), kTelemetryBlockSize);
  return out;
}

bool ReadCapture(const std::string& bytes, std::vector<CaptureRecord>& records, std::string& error) {
  records.clear();
  if (bytes.size() > kCaptureMaxSize) {
    error = "the capture is larger than 256 MB";
    return false;
  }
  // The length is tested first, so that memcmp and the LoadU32 below stay inside the string.
  if (bytes.size() < kCaptureHeaderSize || std::memcmp(bytes.data(), kCaptureMagic, sizeof kCaptureMagic) != 0) {
    error = "not a capture (it does not begin with LAPSCAP1)";
    return false;
  }
  const uint32_t blockSize = LoadU32(bytes, 8);
  if (blockSize != kTelemetryBlockSize) {
    error = "the capture holds blocks of " + std::to_string(blockSize) + " bytes, not " +
            std::to_string(kTelemetryBlockSize);
    return false;
  }
  const size_t body = bytes.size() - kCaptureHeaderSize;
  // Two records make 3416 bytes: 3416 - 16 = 3400, and 3400 % 1700 = 0.
  if (body % kCaptureRecordSize != 0) {
    error = "the capture's size (" + std::to_string(bytes.size()) + " bytes) is not a header and whole records of " +
            std::to_string(kCaptureRecordSize) + " bytes: it is cut short or damaged";
    return false;
  }
  if (body == 0) {
    error = "the capture holds no blocks";
    return false;
  }
  const size_t count = body / kCaptureRecordSize;
  records.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const size_t at = kCaptureHeaderSize + i * kCaptureRecordSize;
    records[i].timeMs = LoadU32(bytes, at);
    std::memcpy(records[i].block.bytes, bytes.data() + at + 4, kTelemetryBlockSize);
    // Equal times pass; only a step back fails.
    if (i > 0 && records[i].timeMs < records[i - 1].timeMs) {
      error = "record " + std::to_string(i + 1) + " of the capture goes back in time";
      records.clear();
      return false;
    }
  }
  return true;
}
