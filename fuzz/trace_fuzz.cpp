// A stored race trace, as the race store hands back whatever another program or a damaged
// file left in its blob: decoded without reading outside the bytes, and when it decodes, it
// encodes back to the same samples. The samples it gives then go through the course arithmetic
// as a race and as its reference, whatever their times and speeds.
//
// Input: the blob itself.
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/race_course.h"
#include "base/race_trace.h"
#include "fuzz_input.h"

namespace {

// The race time of each update where the checkpoint count rose: the race's checkpoint times as
// the game would give them, odd or not.
std::vector<int32_t> CheckpointTimesOf(const std::vector<TraceSample>& samples) {
  std::vector<int32_t> times;
  uint32_t passed = 0;
  for (const TraceSample& sample : samples) {
    if (sample.checkpointCount > passed && times.size() < 125) times.push_back(sample.raceTime);
    passed = sample.checkpointCount;
  }
  return times;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<TraceSample> samples;
  const TraceDecodeResult result = DecodeTrace(data, size, samples);
  if (result != TraceDecodeResult::kOk) {
    FUZZ_CHECK(samples.empty());
    return 0;
  }
  FUZZ_CHECK(samples.size() <= size);

  std::vector<uint8_t> again;
  EncodeTrace(samples, again);
  std::vector<TraceSample> back;
  FUZZ_CHECK(DecodeTrace(again.data(), again.size(), back) == TraceDecodeResult::kOk);
  FUZZ_CHECK(back.size() == samples.size());
  for (size_t i = 0; i < samples.size(); ++i) FUZZ_CHECK(back[i] == samples[i]);

  // The first half as the reference, the second as the race.
  const size_t half = samples.size() / 2;
  const std::vector<TraceSample> reference(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(half));
  const std::vector<TraceSample> race(samples.begin() + static_cast<std::ptrdiff_t>(half), samples.end());
  const std::vector<int32_t> referenceTimes = CheckpointTimesOf(reference);
  const std::vector<int32_t> raceTimes = CheckpointTimesOf(race);
  CourseReference prepared;
  prepared.Prepare(referenceTimes.data(), referenceTimes.size(), reference.data(), reference.size());

  CourseComparison chart;
  CompareCourse(raceTimes.data(), raceTimes.size(), race.data(), race.size(), prepared, chart);
  FUZZ_CHECK(chart.points.size() == race.size());
  for (const CoursePoint& point : chart.points) FUZZ_CHECK(std::isfinite(point.distance) && std::isfinite(point.aligned));
  for (size_t k = 1; k <= raceTimes.size() && k <= referenceTimes.size(); ++k) {
    FUZZ_CHECK(chart.checkpoints[k - 1].gapKnown);
    FUZZ_CHECK(chart.checkpoints[k - 1].gap == RoundGap(double(raceTimes[k - 1]) - referenceTimes[k - 1]));
  }

  LiveGap live;
  live.SetReference(&prepared);
  live.BeginRace();
  uint32_t passed = 0;
  int32_t respawns = race.empty() ? 0 : race.front().respawns;
  for (const TraceSample& sample : race) {
    live.Update(sample.raceTime, sample.speed);
    if (sample.respawns > respawns) live.Respawn();
    respawns = sample.respawns;
    while (passed < sample.checkpointCount && passed < raceTimes.size()) {
      ++passed;
      live.PassCheckpoint(passed, raceTimes[passed - 1]);
      int32_t gap = 0;
      if (passed <= referenceTimes.size()) FUZZ_CHECK(live.Gap(gap) && gap == chart.checkpoints[passed - 1].gap);
    }
  }
  return 0;
}
