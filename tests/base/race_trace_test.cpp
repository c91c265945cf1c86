/*
 * Checks the trace format from both sides: what the encoder writes must decode to equal samples,
 * and bytes that are cut, out of range or of a later version must be refused with the right
 * result. Round trips cover extreme and disordered values, but they would also pass if encoder and
 * decoder changed together. Two tests with literal bytes therefore pin format 1 itself.
 * Quantizing, the step that turns the block's floats into sample integers, is tested apart from
 * the coding.
 */
#include "base/race_trace.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include "base/synthetic_trace.h"

namespace {

// Starts from an empty buffer, so the result is one complete trace and nothing else.
std::vector<uint8_t> Encoded(const std::vector<TraceSample>& samples) {
  std::vector<uint8_t> bytes;
  EncodeTrace(samples, bytes);
  return bytes;
}

// An ASSERT that fails here returns only from this helper; the calling test goes on with its next
// statement.
void ExpectRoundTrip(const std::vector<TraceSample>& samples) {
  const std::vector<uint8_t> bytes = Encoded(samples);
  std::vector<TraceSample> back;
  ASSERT_EQ(DecodeTrace(bytes.data(), bytes.size(), back), TraceDecodeResult::kOk);
  ASSERT_EQ(back.size(), samples.size());
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_TRUE(back[i] == samples[i]) << "sample " << i;
}

// Each field at one end of the range a trace may hold, which for several is narrower than its
// type: steering stops at 1000 either way, the wheel fields at 15, braking at 1. Values beyond
// these are refused by the decoder, so they could not make a round trip.
TraceSample Extreme(bool high) {
  TraceSample s;
  s.raceTime = high ? INT32_MAX : INT32_MIN;
  s.speed = high ? INT32_MAX : INT32_MIN;
  s.engineRpm = high ? INT32_MAX : INT32_MIN;
  s.gear = high ? INT32_MAX : INT32_MIN;
  s.throttle = high ? 1000 : 0;
  s.steering = high ? 1000 : -1000;
  s.rumble = high ? 1000 : 0;
  s.braking = high ? 1 : 0;
  s.wheelSlip = high ? 15 : 0;
  s.wheelContact = high ? 15 : 0;
  s.checkpointCount = high ? UINT32_MAX : 0;
  s.respawns = high ? INT32_MAX : INT32_MIN;
  return s;
}

}  // namespace

TEST(RaceTrace, EveryFieldRoundTripsAtItsExtremes) {
  // Each field swinging between the ends of its range, so that every delta and every race
  // time prediction is as large as it can be, in both directions, and repeated samples.
  const TraceSample low = Extreme(false), high = Extreme(true);
  // Small values between the extremes, so that deltas also start and end away from the ends of a
  // range.
  TraceSample middle;
  middle.raceTime = -1;
  middle.steering = 1;
  middle.wheelSlip = 5;
  middle.wheelContact = 10;
  middle.checkpointCount = 125;
  ExpectRoundTrip({});
  ExpectRoundTrip({low});
  ExpectRoundTrip({high});
  // From `low` to `high` the race time alone moves by 4294967295, more than 32 signed bits hold,
  // so deltas need wider arithmetic. Neighbouring equal samples cover the case where fields do not
  // change.
  ExpectRoundTrip({high, low, high, low, low, high, high, middle, low, middle, middle, TraceSample{}, high});
  // Each field alone at its far end, the others at rest.
  std::vector<TraceSample> alone;
  // The count must match the switch: a new field needs its own case and a higher bound, or it goes
  // untested here. The default branch takes the last index, 11.
  for (int field = 0; field < 12; ++field) {
    for (bool end : {false, true}) {
      TraceSample s;
      const TraceSample e = Extreme(end);
      switch (field) {
        case 0: s.raceTime = e.raceTime; break;
        case 1: s.speed = e.speed; break;
        case 2: s.engineRpm = e.engineRpm; break;
        case 3: s.gear = e.gear; break;
        case 4: s.throttle = e.throttle; break;
        case 5: s.steering = e.steering; break;
        case 6: s.rumble = e.rumble; break;
        case 7: s.braking = e.braking; break;
        case 8: s.wheelSlip = e.wheelSlip; break;
        case 9: s.wheelContact = e.wheelContact; break;
        case 10: s.checkpointCount = e.checkpointCount; break;
        default: s.respawns = e.respawns; break;
      }
      alone.push_back(s);
      // Going back to rest after each extreme makes the field travel both out and back, and keeps
      // the next field's change from mixing with this one.
      alone.push_back(TraceSample{});
    }
  }
  ExpectRoundTrip(alone);
}

TEST(RaceTrace, AMinuteOfRacingRoundTrips) {
  const std::vector<TraceSample> minute = SyntheticRace(60);
  // 6001 samples are one every 10 ms over 60 seconds, 6000 steps, plus the sample at the start.
  ASSERT_EQ(minute.size(), 6001u);
  ExpectRoundTrip(minute);
  // Odd times as a trace may hold them: running back, repeating, jumping.
  std::vector<TraceSample> odd = minute;
  odd[10].raceTime = odd[9].raceTime;
  odd[20].raceTime = -5;
  // The step from here to the next sample is -4294967295. Repeating it as the prediction for the
  // sample after gives -6442450943, so the predicted time must not be kept in 32 bits.
  odd[30].raceTime = INT32_MAX;
  odd[31].raceTime = INT32_MIN;
  ExpectRoundTrip(odd);
}

TEST(RaceTrace, QuantizesWhatTheBlockGives) {
  const int32_t none[4] = {0, 0, 0, 0};
  // Any nonzero entry, negative ones too, sets the bit of its index: entries 0 and 2 give binary
  // 101, the 0x5 expected below.
  const int32_t some[4] = {1, 0, -7, 0};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Throttle, steering and rumble become per mille, so 0.25 gives 250, and are clamped to their
  // range: steering keeps its sign, the other two stop at 0. Engine speed is rounded and clamped
  // to 32 bits, so 3e9 gives INT32_MAX. NaN gives 0 everywhere, since it has no nearest end to
  // clamp to.
  struct Case {
    float rpm, throttle, steering, rumble;
    int32_t rpmOut;
    int16_t throttleOut, steeringOut, rumbleOut;
  } cases[] = {
      {6500.4f, 0.5f, 0.25f, 0.0f, 6500, 500, 250, 0},
      {6500.5f, 0.0005f, -0.0005f, 0.0015f, 6501, 1, -1, 2},  // half away from zero
      {-2.5f, 1.0f, -1.0f, 1.0f, -3, 1000, -1000, 1000},
      {nan, nan, nan, nan, 0, 0, 0, 0},
      {inf, inf, inf, inf, INT32_MAX, 1000, 1000, 1000},
      {-inf, -inf, -inf, -inf, INT32_MIN, 0, -1000, 0},
      {FLT_MAX, 1.7f, -3.0f, -0.2f, INT32_MAX, 1000, -1000, 0},
      {3e9f, -0.0f, 0.9994f, 0.9996f, INT32_MAX, 0, 999, 1000},
  };
  for (const Case& c : cases) {
    // Only the four floats vary. The other arguments are fixed and distinct, so two of them
    // swapped inside the function would show in the checks below.
    const TraceSample s = QuantizeTraceSample(1234, -3, c.rpm, -1, c.throttle, c.steering, c.rumble, 0, none, none, 7, 2);
    EXPECT_EQ(s.engineRpm, c.rpmOut) << c.rpm;
    EXPECT_EQ(s.throttle, c.throttleOut) << c.throttle;
    EXPECT_EQ(s.steering, c.steeringOut) << c.steering;
    EXPECT_EQ(s.rumble, c.rumbleOut) << c.rumble;
    EXPECT_EQ(s.raceTime, 1234);
    EXPECT_EQ(s.speed, -3);
    EXPECT_EQ(s.gear, -1);
    EXPECT_EQ(s.checkpointCount, 7u);
    EXPECT_EQ(s.respawns, 2);
  }
  // A braking value of -9 must come out as 1, because the format holds only 0 or 1 there.
  const TraceSample flags = QuantizeTraceSample(0, 0, 0, 0, 0, 0, 0, -9, some, some, 0, 0);
  EXPECT_EQ(flags.braking, 1);
  EXPECT_EQ(flags.wheelSlip, 0x5);
  EXPECT_EQ(flags.wheelContact, 0x5);
  EXPECT_EQ(QuantizeTraceSample(0, 0, 0, 0, 0, 0, 0, 0, none, none, 0, 0).braking, 0);
}

TEST(RaceTrace, EveryCutOfATraceIsDamaged) {
  std::vector<TraceSample> samples = SyntheticRace(1);
  // The extreme sample adds numbers of several bytes, so that cuts also fall in the middle of one.
  samples.push_back(Extreme(true));
  const std::vector<uint8_t> bytes = Encoded(samples);
  // Holds a sample beforehand, so that an empty vector after the call proves that the decoder
  // cleared it.
  std::vector<TraceSample> back{TraceSample{}};
  // Stops one short of the full size, which is the only length that decodes. The sample count near
  // the front tells the decoder how many must follow, so even a cut between two samples is
  // noticed.
  for (size_t size = 0; size < bytes.size(); ++size) {
    // A copy of exactly that size, so that a read past its end is seen by the sanitizers.
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(DecodeTrace(cut.data(), cut.size(), back), TraceDecodeResult::kDamaged) << size;
    EXPECT_TRUE(back.empty());
  }
  // A null pointer with size 0 is a legal call and counts as damaged, not as a trace without
  // samples.
  EXPECT_EQ(DecodeTrace(nullptr, 0, back), TraceDecodeResult::kDamaged);
}

TEST(RaceTrace, DamagedAndLaterInputs) {
  const std::vector<uint8_t> good = Encoded({Extreme(false), TraceSample{}});
  // Each row is the four letters, a version, a sample count and then the samples, each a mask of
  // changed fields followed by their deltas. Numbers take seven bits a byte, lowest first, and
  // deltas are zigzagged: throttle 1001 becomes 2002, bytes D2 0F, and is refused, while 1000
  // becomes 2000, bytes D0 0F, and passes. A later version must be reported before anything behind
  // it is judged, because its layout is unknown to this build.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    TraceDecodeResult result;
  } cases[] = {
      {"as written", good, TraceDecodeResult::kOk},
      {"another magic", {'L', 'T', 'R', 'X', 1, 0}, TraceDecodeResult::kDamaged},
      {"version 0", {'L', 'T', 'R', 'C', 0, 0}, TraceDecodeResult::kDamaged},
      {"a later version", {'L', 'T', 'R', 'C', 2, 0}, TraceDecodeResult::kLaterVersion},
      {"a later version, other bytes after", {'L', 'T', 'R', 'C', 0x80, 0x01, 0xFF, 0xFF}, TraceDecodeResult::kLaterVersion},
      {"a version beyond 32 bits", {'L', 'T', 'R', 'C', 0x80, 0x80, 0x80, 0x80, 0x10, 0}, TraceDecodeResult::kDamaged},
      {"no samples", {'L', 'T', 'R', 'C', 1, 0}, TraceDecodeResult::kOk},
      {"a byte left over", {'L', 'T', 'R', 'C', 1, 0, 0}, TraceDecodeResult::kDamaged},
      {"more samples than bytes", {'L', 'T', 'R', 'C', 1, 3, 0, 0}, TraceDecodeResult::kDamaged},
      {"a count past the most", {'L', 'T', 'R', 'C', 1, 0x81, 0x80, 0x40}, TraceDecodeResult::kDamaged},
      {"a mask with an unknown field", {'L', 'T', 'R', 'C', 1, 1, 0x80, 0x20}, TraceDecodeResult::kDamaged},
      {"throttle 1001", {'L', 'T', 'R', 'C', 1, 1, 0x10, 0xD2, 0x0F}, TraceDecodeResult::kDamaged},
      {"throttle 1000", {'L', 'T', 'R', 'C', 1, 1, 0x10, 0xD0, 0x0F}, TraceDecodeResult::kOk},
      {"steering -1001", {'L', 'T', 'R', 'C', 1, 1, 0x20, 0xD1, 0x0F}, TraceDecodeResult::kDamaged},
      {"braking 2", {'L', 'T', 'R', 'C', 1, 1, 0x80, 0x01, 0x04}, TraceDecodeResult::kDamaged},
      {"wheel slip 16", {'L', 'T', 'R', 'C', 1, 1, 0x80, 0x02, 0x20}, TraceDecodeResult::kDamaged},
      {"race time past 32 bits", {'L', 'T', 'R', 'C', 1, 1, 0x01, 0x80, 0x80, 0x80, 0x80, 0x10}, TraceDecodeResult::kDamaged},
      {"a varint of eleven bytes", {'L', 'T', 'R', 'C', 1, 1, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
       TraceDecodeResult::kDamaged},
      {"the largest delta", {'L', 'T', 'R', 'C', 1, 1, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
       TraceDecodeResult::kDamaged},
  };
  for (const Case& c : cases) {
    std::vector<TraceSample> back{TraceSample{}};
    EXPECT_EQ(DecodeTrace(c.bytes.data(), c.bytes.size(), back), c.result) << c.what;
    // A refused trace must leave nothing behind, not even the samples read before the bad byte.
    if (c.result != TraceDecodeResult::kOk) {
      EXPECT_TRUE(back.empty()) << c.what;
    }
  }
  // The version can be read without decoding the samples. Three bytes are too few even for the
  // four letters, and give 0.
  EXPECT_EQ(TraceFormatVersionOf(good.data(), good.size()), kTraceFormatVersion);
  EXPECT_EQ(TraceFormatVersionOf(good.data(), 3), 0u);
}

// Format 1 as the stores of earlier runs hold it: these bytes were written by an earlier build
// (the fuzz corpus's "extremes" trace) and must read back as these values whatever this build
// writes. Every field at its ends, the race time's prediction running past 32 bits.
TEST(RaceTrace, FormatOneBytesOfAnEarlierBuildReadAsTheyWereWritten) {
  // Keep these bytes as literals. Produced by the present encoder, they would only show that this
  // build agrees with itself, and a change to the format would go unnoticed.
  const std::vector<uint8_t> stored = {
      0x4C, 0x54, 0x52, 0x43, 0x01, 0x05, 0x81, 0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x02, 0xFF, 0x1F,
      0xFE, 0xFF, 0xFF, 0xFF, 0x2F, 0xFE, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x01,
      0xD0, 0x0F, 0xCF, 0x0F, 0xD0, 0x0F, 0x02, 0x1E, 0x1E, 0xFC, 0xFF, 0xFF, 0xFF, 0x1F, 0x06, 0xFF,
      0x1F, 0xFB, 0xFF, 0xFF, 0xFF, 0x3F, 0xFD, 0xFF, 0xFF, 0xFF, 0x0F, 0x80, 0x80, 0x80, 0x80, 0x10,
      0x02, 0xCF, 0x0F, 0xD0, 0x0F, 0xCF, 0x0F, 0x01, 0x1D, 0x1D, 0xFB, 0xFF, 0xFF, 0xFF, 0x1F, 0x05,
      0x81, 0x08, 0xFE, 0xFF, 0xFF, 0xFF, 0x2F, 0x01, 0xFF, 0x1F, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x0F,
      0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x01, 0xD0, 0x0F, 0xCF, 0x0F, 0xD0, 0x0F, 0x02, 0x1E, 0x1E, 0xFE,
      0xFF, 0xFF, 0xFF, 0x1F, 0x06,
  };
  // raceTime, speed, engineRpm, gear, throttle, steering, rumble, braking, wheelSlip, wheelContact,
  // checkpointCount, respawns
  const TraceSample low = {INT32_MIN, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  // The values are given by position, so reordering the fields of TraceSample would shift them and
  // break this test.
  const TraceSample high = {INT32_MAX, INT32_MAX, INT32_MIN, -1, 1000, -1000, 1000, 1, 15, 15, UINT32_MAX, 3};
  const std::vector<TraceSample> written = {low, high, low, TraceSample{}, high};
  std::vector<TraceSample> read;
  // Only decoding is checked here, which leaves an encoder free to write the same samples
  // differently.
  ASSERT_EQ(DecodeTrace(stored.data(), stored.size(), read), TraceDecodeResult::kOk);
  ASSERT_EQ(read.size(), written.size());
  for (size_t i = 0; i < written.size(); ++i) EXPECT_TRUE(read[i] == written[i]) << "sample " << i;
}

// A race of four updates encodes to exactly these bytes, as earlier builds wrote it and later
// ones must read it: the race time predicted from its last step (no delta for the steady
// 20 ms, -3 for 27 against 30), zigzagged deltas in field order behind each sample's mask.
TEST(RaceTrace, AFixedRaceEncodesToTheBytesOfFormatOne) {
  // Each update reaches another part of the coding: the first is coded against a sample of zeros,
  // the second gives the race time its first step, the third meets the prediction exactly, and the
  // fourth misses it while most other fields change.
  const std::vector<TraceSample> race = {
      {0, 120, 4500, 3, 1000, -250, 0, 0, 0, 15, 0, 0},
      {10, 121, 4530, 3, 1000, -240, 0, 0, 0, 15, 0, 0},
      {20, 119, 4470, 3, 1000, -260, 0, 1, 5, 15, 0, 0},
      {27, 119, 4470, 2, 0, -260, 500, 1, 5, 7, 1, 1},
  };
  // In the last row the mask is followed by 05, the zigzagged -3 of the race time, then 01 for the
  // gear going from 3 to 2, and CF 0F, which is 1999, for the throttle falling by 1000. Fields
  // whose bit is clear, such as the unchanged speed, take no bytes at all.
  const std::vector<uint8_t> bytes = {
      0x4C, 0x54, 0x52, 0x43, 0x01, 0x04,                    // "LTRC", version 1, 4 samples
      0xBE, 0x04, 0xF0, 0x01, 0xA8, 0x46, 0x06, 0xD0, 0x0F, 0xF3, 0x03, 0x1E,  // mask 0x23E: all but 0
      0x27, 0x14, 0x02, 0x3C, 0x14,                          // mask 0x27: +10 ms, +1, +30, +10 per mille
      0xA6, 0x03, 0x03, 0x77, 0x27, 0x02, 0x0A,              // mask 0x1A6: no race time
      0xD9, 0x1C, 0x05, 0x01, 0xCF, 0x0F, 0xE8, 0x07, 0x0F, 0x02, 0x02,  // mask 0xE59: -3 ms, ...
  };
  // Compares the bytes themselves, so even a change that this build could still read back fails
  // here.
  EXPECT_EQ(Encoded(race), bytes);
  std::vector<TraceSample> read;
  ASSERT_EQ(DecodeTrace(bytes.data(), bytes.size(), read), TraceDecodeResult::kOk);
  ASSERT_EQ(read.size(), race.size());
  for (size_t i = 0; i < race.size(); ++i) EXPECT_TRUE(read[i] == race[i]) << "sample " << i;
}
