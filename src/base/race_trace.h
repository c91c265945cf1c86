// A race's trace: one sample per processed update of the race, as whole numbers, and its
// compact encoding for the race store.
//
// The values are quantized when they are recorded (QuantizeTraceSample), so a trace read back
// from the store is exactly the trace that was recorded and the same race always encodes to
// the same bytes.
//
// Encoding, version 1 (all integers little-endian base-128 varints, signed ones zigzagged):
//   "LTRC"                 4 bytes, the magic
//   version                varint, kTraceFormatVersion
//   sample count           varint, at most kMaxTraceSamples
//   per sample:
//     field mask           varint, bit f set when field f differs from its prediction
//     one zigzag delta per set bit, in field order
// A field's prediction is its value in the sample before (0 before the first sample), except
// the race time, which is predicted to advance as much as it did between the two samples
// before: at the game's steady rate of updates it costs nothing. Nothing follows the last
// sample.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The format this program writes; a later one is reported as such, never read.
constexpr uint32_t kTraceFormatVersion = 1;

// The most samples a trace holds: about three hours at a hundred updates a second. Recording
// stops there (the race goes on without more samples), and a stored trace that claims more is
// damaged.
constexpr size_t kMaxTraceSamples = size_t(1) << 20;

struct TraceSample {
  int32_t raceTime = 0;    // ms, as the block gives it
  int32_t speed = 0;       // km/h, as the block gives it
  int32_t engineRpm = 0;   // rounded to the nearest whole rpm (NaN: 0; clamped to 32 bits)
  int32_t gear = 0;        // as the block gives it
  int16_t throttle = 0;    // per mille, 0 to 1000 (NaN: 0)
  int16_t steering = 0;    // per mille, -1000 (full left) to 1000 (full right) (NaN: 0)
  int16_t rumble = 0;      // per mille, 0 to 1000 (NaN: 0)
  uint8_t braking = 0;     // 1 while the brake is used, else 0
  uint8_t wheelSlip = 0;   // bit i set while wheel i slips (4 bits)
  uint8_t wheelContact = 0;  // bit i set while wheel i touches the ground (4 bits)
  uint32_t checkpointCount = 0;  // checkpoints passed so far, as the race records them
  int32_t respawns = 0;          // the race's respawns so far, as the block gives it

  bool operator==(const TraceSample& other) const;
  bool operator!=(const TraceSample& other) const { return !(*this == other); }
};

// One update's values as a sample: the floats rounded half away from zero to whole rpm and per
// mille and clamped to their ranges (a NaN gives 0), a flag set when its value is non-zero.
TraceSample QuantizeTraceSample(int32_t raceTime, int32_t speed, float engineRpm, int32_t gear, float throttle,
                                float steering, float rumble, int32_t braking, const int32_t (&wheelSlip)[4],
                                const int32_t (&wheelContact)[4], uint32_t checkpointCount, int32_t respawns);

// Appends the encoding of `samples` (at most kMaxTraceSamples of them) to `out`.
void EncodeTrace(const TraceSample* samples, size_t count, std::vector<uint8_t>& out);
inline void EncodeTrace(const std::vector<TraceSample>& samples, std::vector<uint8_t>& out) {
  EncodeTrace(samples.data(), samples.size(), out);
}

enum class TraceDecodeResult {
  kOk,
  kLaterVersion,  // written by a later Lapscope: not read
  kDamaged,       // not a trace, cut short, values out of range or bytes left over
};

// Reads a trace. Never reads outside the `size` bytes at `bytes`, and allocates at most one
// sample per byte of input. On anything but kOk, `samples` is left empty.
TraceDecodeResult DecodeTrace(const uint8_t* bytes, size_t size, std::vector<TraceSample>& samples);
// The version a blob says it has, when it starts with the magic; 0 otherwise.
uint32_t TraceFormatVersionOf(const uint8_t* bytes, size_t size);
