#include "base/race_course.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <vector>

#include "base/synthetic_trace.h"

namespace {

// A race as the game publishes it: an update every 10 ms, the checkpoint times exact.
struct Driven {
  std::vector<TraceSample> samples;
  std::vector<int32_t> checkpoints;
};

// The course: checkpoints at these metres, the last one the finish.
const std::vector<double> kMarks = {400, 900, 1500, 2000};

// The speed the course asks for at `x` metres, km/h.
int32_t CourseSpeed(double x) { return static_cast<int32_t>(150 + 60 * std::sin(x / 80)); }

// Drives the course; `step(x, t, respawns)` gives the speed at an update and may put the car
// back (a respawn, counted). The checkpoint times are where the car crossed each mark, to the
// millisecond.
Driven Drive(const std::function<int32_t(double&, int32_t, int32_t&)>& step) {
  Driven race;
  double x = 0;
  int32_t t = 0;
  int32_t respawns = 0;
  int32_t speed = step(x, t, respawns);
  race.samples.push_back(TraceSample{});
  race.samples.back().speed = speed;
  while (race.checkpoints.size() < kMarks.size() && t < 600000) {
    const double before = x;
    x += speed * 10 / 3600.0;
    t += 10;
    while (race.checkpoints.size() < kMarks.size() && x >= kMarks[race.checkpoints.size()]) {
      const double part = (kMarks[race.checkpoints.size()] - before) / (x - before);
      race.checkpoints.push_back(static_cast<int32_t>(std::lround(t - 10 + part * 10)));
    }
    speed = step(x, t, respawns);
    TraceSample sample;
    sample.respawns = respawns;
    sample.raceTime = t;
    sample.speed = speed;
    sample.checkpointCount = static_cast<uint32_t>(race.checkpoints.size());
    race.samples.push_back(sample);
  }
  return race;
}

Driven Reference() {
  return Drive([](double& x, int32_t t, int32_t&) { return t == 0 ? 0 : CourseSpeed(x); });
}

// The reference, standing `delay` ms at the start before it drives exactly as before.
Driven Delayed(const Driven& reference, int32_t delay) {
  Driven race;
  for (int32_t t = 0; t < delay; t += 10) race.samples.push_back(TraceSample{t, 0});
  for (TraceSample sample : reference.samples) {
    sample.raceTime += delay;
    race.samples.push_back(sample);
  }
  for (int32_t time : reference.checkpoints) race.checkpoints.push_back(time + delay);
  return race;
}

// The reference with the second sector driven at 80 % of its speed.
Driven SlowerMiddle() {
  return Drive([](double& x, int32_t t, int32_t&) {
    if (t == 0) return 0;
    const bool middle = x >= kMarks[0] && x < kMarks[1];
    return static_cast<int32_t>(CourseSpeed(x) * (middle ? 0.8 : 1.0));
  });
}

// Halfway through the second sector the player respawns: the car is put back at the first
// checkpoint, stands a second there, then drives on as the reference does.
Driven Respawn() {
  bool respawned = false;
  int32_t standUntil = 0;
  return Drive([&](double& x, int32_t t, int32_t& respawns) -> int32_t {
    if (t == 0) return 0;
    if (!respawned && x >= 650) {
      respawned = true;
      ++respawns;
      x = kMarks[0];
      standUntil = t + 1000;
    }
    return t < standUntil ? 0 : CourseSpeed(x);
  });
}

// The reference, but standing two seconds still in the second sector.
Driven StopsInTheMiddle() {
  int32_t standUntil = -1;
  return Drive([&](double& x, int32_t t, int32_t&) -> int32_t {
    if (t == 0) return 0;
    if (standUntil < 0 && x >= 700) standUntil = t + 2000;
    return t < standUntil ? 0 : CourseSpeed(x);
  });
}

// Without its last two checkpoints (a race that the reference drove on a shorter course).
Driven Shortened(Driven race) {
  race.checkpoints.resize(2);
  return race;
}

// The gap that a case expects at one update of the race: whether there is one, and its range.
struct Expected {
  bool known;
  int32_t low, high;
};
Expected Exactly(int32_t gap) { return {true, gap, gap}; }
Expected Within(int32_t low, int32_t high) { return {true, low, high}; }
const Expected kNone = {false, 0, 0};

struct Case {
  const char* name;
  Driven race;
  Driven reference;
  bool referenceTrace;
  // At a race update with race time `t` and `passed` checkpoints passed.
  std::function<Expected(int32_t t, size_t passed)> expected;
};

// Every update of the race through the live gap: the gap after each.
std::vector<std::pair<bool, int32_t>> LiveGaps(const Driven& race, const CourseReference& reference) {
  LiveGap live;
  live.SetReference(&reference);
  live.BeginRace();
  std::vector<std::pair<bool, int32_t>> gaps;
  uint32_t passed = 0;
  int32_t respawns = 0;
  for (const TraceSample& sample : race.samples) {
    live.Update(sample.raceTime, sample.speed);
    if (sample.respawns > respawns) live.Respawn();
    respawns = sample.respawns;
    while (passed < sample.checkpointCount && passed < race.checkpoints.size()) {
      ++passed;
      live.PassCheckpoint(passed, race.checkpoints[passed - 1]);
    }
    int32_t gap = 12345;
    const bool known = live.Gap(gap);
    gaps.emplace_back(known, known ? gap : 0);
  }
  return gaps;
}

}  // namespace

TEST(RaceCourse, GapsOfKnownRaces) {
  const Driven reference = Reference();
  const Driven slower = SlowerMiddle();
  const Driven respawn = Respawn();
  const Driven stops = StopsInTheMiddle();
  ASSERT_EQ(reference.checkpoints.size(), 4u);
  ASSERT_EQ(stops.checkpoints.size(), 4u);
  ASSERT_EQ(slower.checkpoints.size(), 4u);
  ASSERT_EQ(respawn.checkpoints.size(), 4u);
  const int32_t slowerBy = slower.checkpoints[1] - reference.checkpoints[1];
  const int32_t respawnBy = respawn.checkpoints[1] - reference.checkpoints[1];
  ASSERT_GT(slowerBy, 500);
  ASSERT_GT(respawnBy, 5000);
  const int32_t delay = 730;

  // After a sector that differs, the same driving keeps the gap within a few milliseconds: the
  // sampling moves each checkpoint by up to one update's distance.
  const Case cases[] = {
      {"identical", reference, reference, true, [](int32_t, size_t) { return Exactly(0); }},
      {"delayed by a constant", Delayed(reference, delay), reference, true,
       // Standing at the start, the race loses time as the clock runs; then keeps the delay.
       [&](int32_t t, size_t) { return t <= delay ? Exactly(t) : Exactly(delay); }},
      // Where both stood still, neither gains: the reference's time there keeps the gap.
      {"identical, with a stop", stops, stops, true, [](int32_t, size_t) { return Exactly(0); }},
      {"delayed, with a stop", Delayed(stops, delay), stops, true,
       [&](int32_t t, size_t) { return t <= delay ? Exactly(t) : Exactly(delay); }},
      {"a slower middle sector", slower, reference, true,
       [&](int32_t, size_t passed) {
         // The first sector is the reference's but for its last update, whose lower speed
         // moves the first checkpoint by a few centimetres.
         if (passed == 0) return Within(-1, 1);
         if (passed == 1) return Within(-1, slowerBy + 1);
         return Within(slowerBy - 5, slowerBy + 5);
       }},
      {"a respawn", respawn, reference, true,
       [&](int32_t, size_t passed) {
         // Put back at the first checkpoint, the race is behind by all the time since.
         if (passed == 0) return Exactly(0);
         if (passed == 1) return Within(0, respawnBy + 2);
         return Within(respawnBy - 5, respawnBy + 5);
       }},
      {"a checkpoint the reference lacks", reference, Shortened(reference), true,
       [](int32_t, size_t passed) { return passed < 2 ? Exactly(0) : kNone; }},
      {"a reference without a trace", slower, reference, false,
       [&](int32_t, size_t passed) {
         if (passed == 0) return kNone;
         return passed == 1 ? Exactly(0) : Exactly(slower.checkpoints[passed - 1] - reference.checkpoints[passed - 1]);
       }},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CourseReference prepared;
    const std::vector<TraceSample> noTrace;
    const std::vector<TraceSample>& trace = c.referenceTrace ? c.reference.samples : noTrace;
    prepared.Prepare(c.reference.checkpoints.data(), c.reference.checkpoints.size(), trace.data(), trace.size());
    EXPECT_EQ(prepared.HasCourse(), c.referenceTrace);

    CourseComparison chart;
    CompareCourse(c.race.checkpoints.data(), c.race.checkpoints.size(), c.race.samples.data(), c.race.samples.size(),
                  prepared, chart);
    ASSERT_EQ(chart.points.size(), c.race.samples.size());
    ASSERT_EQ(chart.checkpoints.size(), c.race.checkpoints.size());
    const std::vector<std::pair<bool, int32_t>> live = LiveGaps(c.race, prepared);

    // At every checkpoint both have, exactly the checkpoint difference; and where the
    // reference has it, the race's checkpoint lies at the reference's.
    for (size_t k = 1; k <= c.race.checkpoints.size(); ++k) {
      const CourseCheckpoint& checkpoint = chart.checkpoints[k - 1];
      ASSERT_EQ(checkpoint.gapKnown, k <= c.reference.checkpoints.size()) << k;
      if (checkpoint.gapKnown) {
        EXPECT_EQ(checkpoint.gap, c.race.checkpoints[k - 1] - c.reference.checkpoints[k - 1]) << k;
      }
      if (prepared.HasCourse() && k <= prepared.CheckpointCount()) {
        EXPECT_NEAR(checkpoint.aligned, prepared.CheckpointDistance(k), 1e-6) << k;
      }
    }

    uint32_t passedBefore = 0;
    double lastDistance = 0;
    for (size_t i = 0; i < c.race.samples.size(); ++i) {
      const TraceSample& sample = c.race.samples[i];
      const CoursePoint& point = chart.points[i];
      // Past the reference's last checkpoint there is no gap.
      const Expected want = sample.checkpointCount >= c.reference.checkpoints.size()
                                ? kNone
                                : c.expected(sample.raceTime, sample.checkpointCount);
      EXPECT_GE(point.distance, lastDistance) << i;
      lastDistance = point.distance;
      EXPECT_TRUE(std::isfinite(point.aligned)) << i;

      // The live gap: at the update that passes a checkpoint, exactly its difference.
      if (sample.checkpointCount != passedBefore && sample.checkpointCount <= c.reference.checkpoints.size()) {
        const size_t k = sample.checkpointCount;
        EXPECT_TRUE(live[i].first) << "at checkpoint " << k;
        EXPECT_EQ(live[i].second, c.race.checkpoints[k - 1] - c.reference.checkpoints[k - 1]) << "at checkpoint " << k;
      } else {
        EXPECT_EQ(live[i].first, want.known) << "live, t " << sample.raceTime;
        if (want.known && live[i].first) {
          EXPECT_GE(live[i].second, want.low) << "live, t " << sample.raceTime;
          EXPECT_LE(live[i].second, want.high) << "live, t " << sample.raceTime;
        }
      }
      passedBefore = sample.checkpointCount;

      // The chart: a gap at every update between the reference's checkpoints, with its trace.
      const bool chartKnown = want.known && prepared.HasCourse();
      EXPECT_EQ(point.gapKnown, chartKnown) << "chart, t " << sample.raceTime;
      if (chartKnown && point.gapKnown) {
        EXPECT_GE(point.gap, want.low) << "chart, t " << sample.raceTime;
        EXPECT_LE(point.gap, want.high) << "chart, t " << sample.raceTime;
      }
    }
  }
}

TEST(RaceCourse, TheSlowerSectorLosesItsTimeAsItGoes) {
  // Between the checkpoints of the slower sector the gap grows steadily, never jumps.
  const Driven reference = Reference();
  const Driven slower = SlowerMiddle();
  CourseReference prepared;
  prepared.Prepare(reference.checkpoints.data(), reference.checkpoints.size(), reference.samples.data(),
                   reference.samples.size());
  CourseComparison chart;
  CompareCourse(slower.checkpoints.data(), slower.checkpoints.size(), slower.samples.data(), slower.samples.size(),
                prepared, chart);
  int32_t last = 0;
  for (size_t i = 0; i < slower.samples.size(); ++i) {
    if (slower.samples[i].checkpointCount != 1) continue;
    EXPECT_GE(chart.points[i].gap, last - 1) << i;
    EXPECT_LE(chart.points[i].gap, last + 5) << i;
    last = chart.points[i].gap;
  }
  EXPECT_NEAR(last, slower.checkpoints[1] - reference.checkpoints[1], 5);
}

TEST(RaceCourse, OddInputsHaveDefinedGaps) {
  const Driven reference = Reference();
  Driven odd = reference;
  // Times that run back, repeat and leap; speeds below zero and beyond any car.
  odd.samples[50].raceTime = odd.samples[49].raceTime;
  odd.samples[51].raceTime -= 500;
  odd.samples[60].speed = -200;
  odd.samples[70].speed = INT32_MAX;
  odd.samples[80].raceTime = INT32_MAX;
  odd.samples[81].raceTime = INT32_MIN;
  Driven standing = reference;
  for (TraceSample& sample : standing.samples) sample.speed = 0;
  Driven backwards = reference;
  backwards.checkpoints = {5000, 4000, 3000, 2000};
  Driven extreme = reference;
  extreme.checkpoints = {INT32_MIN, -1, 0, INT32_MAX};
  const std::vector<Driven> races = {odd, standing, backwards, extreme, Driven{}, reference};
  const std::vector<Driven> references = {reference, odd, standing, backwards, extreme, Driven{}};

  for (const Driven& ref : references) {
    CourseReference prepared;
    prepared.Prepare(ref.checkpoints.data(), ref.checkpoints.size(), ref.samples.data(), ref.samples.size());
    for (size_t d = 0; d < 3; ++d) {
      const double distance = d * 700.0;
      if (prepared.HasCourse()) {
        EXPECT_LT(prepared.SampleAtDistance(distance), ref.samples.size());
      }
    }
    for (const Driven& race : races) {
      CourseComparison chart;
      CompareCourse(race.checkpoints.data(), race.checkpoints.size(), race.samples.data(), race.samples.size(),
                    prepared, chart);
      ASSERT_EQ(chart.points.size(), race.samples.size());
      for (const CoursePoint& point : chart.points) {
        EXPECT_TRUE(std::isfinite(point.distance));
        EXPECT_TRUE(std::isfinite(point.aligned));
      }
      const std::vector<std::pair<bool, int32_t>> live = LiveGaps(race, prepared);
      EXPECT_EQ(live.size(), race.samples.size());
    }
  }
  // A reference whose checkpoints cannot be real gives checkpoint differences only.
  CourseReference prepared;
  prepared.Prepare(backwards.checkpoints.data(), backwards.checkpoints.size(), backwards.samples.data(),
                   backwards.samples.size());
  EXPECT_FALSE(prepared.HasCourse());
  // Nothing to measure against: no gap at all.
  LiveGap live;
  live.BeginRace();
  live.Update(100, 200);
  live.PassCheckpoint(1, 90);
  int32_t gap = 0;
  EXPECT_FALSE(live.Gap(gap));
}

TEST(RaceCourse, RoundsGapsIntoThirtyTwoBits) {
  const struct {
    double in;
    int32_t out;
  } cases[] = {{0.4, 0}, {0.5, 1}, {-0.5, -1}, {-1.49, -1}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {NAN, 0}};
  for (const auto& c : cases) EXPECT_EQ(RoundGap(c.in), c.out) << c.in;
}

TEST(RaceCourse, DistanceIsSpeedOverRaceTime) {
  DistanceMeter meter;
  meter.Add(0, 36);      // 36 km/h is 10 m/s
  meter.Add(1000, 36);   // a second: 10 m
  EXPECT_DOUBLE_EQ(meter.Distance(), 10.0);
  meter.Add(1000, 360);  // no time passed: nothing added, and its speed not taken
  meter.Add(500, 360);   // back in time: nothing
  EXPECT_DOUBLE_EQ(meter.Distance(), 10.0);
  meter.Add(2000, 0);    // braking to a stop over a second: the average, 5 m
  EXPECT_DOUBLE_EQ(meter.Distance(), 15.0);
  EXPECT_DOUBLE_EQ(meter.DistanceAt(1500), 12.5);
  EXPECT_DOUBLE_EQ(meter.DistanceAt(0), 10.0);  // clamped to the last step
  meter.Add(3000, -50);  // reversing counts as standing
  EXPECT_DOUBLE_EQ(meter.Distance(), 15.0);
}
