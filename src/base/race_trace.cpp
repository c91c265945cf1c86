/*
 * Turns a race's updates into whole-number samples and packs them into bytes and back.
 * QuantizeTraceSample rounds and clamps the raw values; EncodeTrace then stores, for each sample,
 * a mask and the differences from what Predicted expects. DecodeTrace makes the same predictions
 * from the samples it has already rebuilt, so both sides must step their two-sample history in the
 * same way. Decoding treats its input as possibly damaged: lengths, masks and values are checked
 * as they are read, and one failure discards the whole trace.
 */
#include "base/race_trace.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint8_t kMagic[4] = {'L', 'T', 'R', 'C'};

// The fields in their encoded order; bit f of a sample's mask stands for field f.
enum TraceField {
  // These positions are part of the stored format: moving or inserting a field changes what the
  // mask bits of traces already stored mean.
  kFieldRaceTime,
  kFieldSpeed,
  kFieldEngineRpm,
  kFieldGear,
  kFieldThrottle,
  kFieldSteering,
  kFieldRumble,
  kFieldBraking,
  kFieldWheelSlip,
  kFieldWheelContact,
  kFieldCheckpointCount,
  kFieldRespawns,
  kFieldCount
};

// Every field as a 64-bit number, so that a delta never overflows.
void FieldsOf(const TraceSample& s, int64_t (&v)[kFieldCount]) {
  v[kFieldRaceTime] = s.raceTime;
  v[kFieldSpeed] = s.speed;
  v[kFieldEngineRpm] = s.engineRpm;
  v[kFieldGear] = s.gear;
  v[kFieldThrottle] = s.throttle;
  v[kFieldSteering] = s.steering;
  v[kFieldRumble] = s.rumble;
  v[kFieldBraking] = s.braking;
  v[kFieldWheelSlip] = s.wheelSlip;
  v[kFieldWheelContact] = s.wheelContact;
  v[kFieldCheckpointCount] = s.checkpointCount;
  v[kFieldRespawns] = s.respawns;
}

// The values each field may hold; a decoded value outside them makes the trace damaged.
bool InRange(int field, int64_t value) {
  // These limits are what lets SampleOf narrow the values without loss. The checkpoint count needs
  // its own case because it is unsigned and may exceed INT32_MAX.
  switch (field) {
    case kFieldThrottle:
    case kFieldRumble: return value >= 0 && value <= 1000;
    case kFieldSteering: return value >= -1000 && value <= 1000;
    case kFieldBraking: return value == 0 || value == 1;
    case kFieldWheelSlip:
    case kFieldWheelContact: return value >= 0 && value <= 15;
    case kFieldCheckpointCount: return value >= 0 && value <= UINT32_MAX;
    default: return value >= INT32_MIN && value <= INT32_MAX;
  }
}

// The reverse of FieldsOf; each value must have passed InRange first, or the casts could cut it.
TraceSample SampleOf(const int64_t (&v)[kFieldCount]) {
  TraceSample s;
  s.raceTime = static_cast<int32_t>(v[kFieldRaceTime]);
  s.speed = static_cast<int32_t>(v[kFieldSpeed]);
  s.engineRpm = static_cast<int32_t>(v[kFieldEngineRpm]);
  s.gear = static_cast<int32_t>(v[kFieldGear]);
  s.throttle = static_cast<int16_t>(v[kFieldThrottle]);
  s.steering = static_cast<int16_t>(v[kFieldSteering]);
  s.rumble = static_cast<int16_t>(v[kFieldRumble]);
  s.braking = static_cast<uint8_t>(v[kFieldBraking]);
  s.wheelSlip = static_cast<uint8_t>(v[kFieldWheelSlip]);
  s.wheelContact = static_cast<uint8_t>(v[kFieldWheelContact]);
  s.checkpointCount = static_cast<uint32_t>(v[kFieldCheckpointCount]);
  s.respawns = static_cast<int32_t>(v[kFieldRespawns]);
  return s;
}

// What field f is expected to be, from the two samples before (`before` the one before last).
int64_t Predicted(int field, const int64_t (&last)[kFieldCount], const int64_t (&before)[kFieldCount]) {
  // After times 1000 and 1010 the expected time is 1020, so a steady rate leaves a delta of 0.
  // With the all-zero history before the first sample this gives 0.
  if (field == kFieldRaceTime) return last[field] + (last[field] - before[field]);
  return last[field];
}

// Seven bits per byte, lowest first, the top bit set while more follow: 300 becomes 0xAC 0x02.
void PutVarint(std::vector<uint8_t>& out, uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<uint8_t>(value));
}

// Reads a varint of at most 64 bits; false when the bytes end first or it is longer.
bool GetVarint(const uint8_t* bytes, size_t size, size_t& at, uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (at >= size) return false;
    const uint8_t byte = bytes[at++];
    const uint64_t part = byte & 0x7F;
    // The tenth byte has room for bit 63 only; a larger part would be shifted out and lost
    // unnoticed.
    if (shift == 63 && part > 1) return false;
    value |= part << shift;
    if (!(byte & 0x80)) return true;
  }
  return false;
}

// Puts the sign in the lowest bit so that small negative numbers stay short as varints: 0, -1, 1,
// -2 become 0, 1, 2, 3. The right shift spreads the sign over all 64 bits, which flips the rest of
// a negative value.
uint64_t ZigZag(int64_t value) {
  return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}
int64_t UnZigZag(uint64_t value) {
  return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1);
}

// A float rounded half away from zero and clamped to [low, high]; NaN gives 0.
int64_t RoundClamped(double value, double low, double high) {
  // NaN fails both comparisons below and would reach the integer cast, which is undefined for it.
  // Testing the limits before rounding keeps infinities and huge values away from that cast as
  // well.
  if (std::isnan(value)) return 0;
  if (value <= low) return static_cast<int64_t>(low);
  if (value >= high) return static_cast<int64_t>(high);
  return static_cast<int64_t>(std::round(value));
}

// Flags {1, 0, 0, 5} give 9: bits 0 and 3, whatever the non-zero value is.
uint8_t FlagMask(const int32_t (&flags)[4]) {
  uint8_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    if (flags[i] != 0) mask |= static_cast<uint8_t>(1u << i);
  }
  return mask;
}

}  // namespace

bool TraceSample::operator==(const TraceSample& other) const {
  return raceTime == other.raceTime && speed == other.speed && engineRpm == other.engineRpm && gear == other.gear &&
         throttle == other.throttle && steering == other.steering && rumble == other.rumble &&
         braking == other.braking && wheelSlip == other.wheelSlip && wheelContact == other.wheelContact &&
         checkpointCount == other.checkpointCount && respawns == other.respawns;
}

TraceSample QuantizeTraceSample(int32_t raceTime, int32_t speed, float engineRpm, int32_t gear, float throttle,
                                float steering, float rumble, int32_t braking, const int32_t (&wheelSlip)[4],
                                const int32_t (&wheelContact)[4], uint32_t checkpointCount, int32_t respawns) {
  TraceSample s;
  s.raceTime = raceTime;
  s.speed = speed;
  s.engineRpm = static_cast<int32_t>(RoundClamped(engineRpm, INT32_MIN, INT32_MAX));
  s.gear = gear;
  // A throttle of 0.5 is stored as 500, and 1.2 is held at 1000.
  s.throttle = static_cast<int16_t>(RoundClamped(double(throttle) * 1000.0, 0, 1000));
  s.steering = static_cast<int16_t>(RoundClamped(double(steering) * 1000.0, -1000, 1000));
  s.rumble = static_cast<int16_t>(RoundClamped(double(rumble) * 1000.0, 0, 1000));
  s.braking = braking != 0 ? 1 : 0;
  s.wheelSlip = FlagMask(wheelSlip);
  s.wheelContact = FlagMask(wheelContact);
  s.checkpointCount = checkpointCount;
  s.respawns = respawns;
  return s;
}

void EncodeTrace(const TraceSample* samples, size_t count, std::vector<uint8_t>& out) {
  // Cut before the count is written, so that the stored count matches the samples that follow.
  if (count > kMaxTraceSamples) count = kMaxTraceSamples;
  out.insert(out.end(), kMagic, kMagic + sizeof kMagic);
  PutVarint(out, kTraceFormatVersion);
  PutVarint(out, count);
  int64_t last[kFieldCount] = {};
  int64_t before[kFieldCount] = {};
  for (size_t i = 0; i < count; ++i) {
    int64_t v[kFieldCount];
    FieldsOf(samples[i], v);
    uint64_t mask = 0;
    int64_t deltas[kFieldCount];
    // The mask comes ahead of the deltas in the bytes, so all deltas are worked out before the
    // first is written. A first sample with race time 10 and all else 0 takes two bytes: mask 1,
    // then 20, the zigzag of 10.
    for (int f = 0; f < kFieldCount; ++f) {
      deltas[f] = v[f] - Predicted(f, last, before);
      if (deltas[f] != 0) mask |= uint64_t(1) << f;
    }
    PutVarint(out, mask);
    for (int f = 0; f < kFieldCount; ++f) {
      if (mask & (uint64_t(1) << f)) PutVarint(out, ZigZag(deltas[f]));
    }
    // `before` must take the old `last` before `last` is overwritten; DecodeTrace shifts its
    // history in the same order.
    std::memcpy(before, last, sizeof last);
    std::memcpy(last, v, sizeof v);
  }
}

uint32_t TraceFormatVersionOf(const uint8_t* bytes, size_t size) {
  // The size test comes first so that memcmp never reads past a short input. A stored version of 0
  // gives the same result as no trace at all.
  if (size < sizeof kMagic || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return 0;
  size_t at = sizeof kMagic;
  uint64_t version = 0;
  if (!GetVarint(bytes, size, at, version) || version > UINT32_MAX) return 0;
  return static_cast<uint32_t>(version);
}

TraceDecodeResult DecodeTrace(const uint8_t* bytes, size_t size, std::vector<TraceSample>& samples) {
  samples.clear();
  if (!bytes) size = 0;
  const uint32_t version = TraceFormatVersionOf(bytes, size);
  if (version == 0) return TraceDecodeResult::kDamaged;
  // Decided before anything past the version is read, since a later format may lay out the rest
  // differently.
  if (version > kTraceFormatVersion) return TraceDecodeResult::kLaterVersion;
  size_t at = sizeof kMagic;
  uint64_t ignored = 0;
  GetVarint(bytes, size, at, ignored);  // the version, read above
  uint64_t count = 0;
  // Each sample takes at least its mask's byte: a count beyond the bytes left is damage, which
  // also bounds what is allocated for any input.
  if (!GetVarint(bytes, size, at, count) || count > kMaxTraceSamples || count > size - at) {
    return TraceDecodeResult::kDamaged;
  }
  samples.reserve(static_cast<size_t>(count));
  int64_t last[kFieldCount] = {};
  int64_t before[kFieldCount] = {};
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t mask = 0;
    // A bit above the last field has no meaning here, and its delta could not be placed, so the
    // mask is refused.
    if (!GetVarint(bytes, size, at, mask) || mask >> kFieldCount != 0) break;
    int64_t v[kFieldCount];
    bool good = true;
    for (int f = 0; f < kFieldCount && good; ++f) {
      // A clear bit leaves the delta at 0, and the value is then exactly the prediction.
      int64_t delta = 0;
      if (mask & (uint64_t(1) << f)) {
        uint64_t raw = 0;
        good = GetVarint(bytes, size, at, raw);
        delta = UnZigZag(raw);
      }
      // Predictions and values stay within 33 bits while the values before are in range, so
      // a delta of any size is checked without overflow.
      const int64_t predicted = Predicted(f, last, before);
      good = good && delta > INT64_MIN / 4 && delta < INT64_MAX / 4;
      v[f] = good ? predicted + delta : 0;
      // Checked for predicted values too: a race time can leave 32 bits by prediction alone, with
      // no delta stored.
      good = good && InRange(f, v[f]);
    }
    if (!good) break;
    samples.push_back(SampleOf(v));
    std::memcpy(before, last, sizeof last);
    std::memcpy(last, v, sizeof v);
  }
  // Catches both endings: a loop left early has too few samples, and leftover bytes mean the count
  // and the data disagree. The samples already rebuilt are dropped, so no partial trace gets out.
  if (samples.size() != count || at != size) {
    samples.clear();
    return TraceDecodeResult::kDamaged;
  }
  return TraceDecodeResult::kOk;
}
