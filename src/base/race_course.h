// Where a race is on the course, and how far ahead or behind a reference race it is there.
//
// Distance: the speed integrated over race time, the average of two updates' speeds over the
// time between them (km/h times ms, in metres). An update whose race time does not advance
// past the latest one (a trace may hold odd times) adds nothing, and a negative speed counts as
// standing still; the distance never goes back, not even at a respawn, where the car is put
// back on the track but the metres driven stay driven.
//
// Alignment: the game tells exactly when each checkpoint was passed; the distance at that time
// (interpolated within the update that passed it) is where the checkpoint lies for that race.
// A race's distance in segment k (from checkpoint k - 1 to checkpoint k; the start is
// checkpoint 0 at distance 0) is scaled linearly so that its checkpoints fall where the
// reference's do. In the segment under way, whose end is not known yet, the scale is the one
// of the segments done so far (the reference's distance at the last checkpoint passed over the
// race's own), and 1 before the first checkpoint.
//
// A respawn (the race's respawn count rises) puts the car back where it passed its last
// checkpoint, or at the start: the segment begins again there, and what was driven of it
// before counts neither for the race's place nor for the segment's scale.
//
// Gap: the race's time at a point less the reference's time at the same aligned distance,
// negative when ahead. The reference's time as a function of its distance has its checkpoint
// times as exact knots, so at checkpoint k the gap is exactly the race's checkpoint time less
// the reference's: the difference the table marks. Between knots the reference's time is
// interpolated between its updates; where the reference stood still (one distance over a span
// of time) its time there is the one that keeps the gap as it was, within that span. Past its
// last checkpoint, and in a segment it does not have, there is no gap. A reference without a
// trace gives the checkpoint differences only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/race_trace.h"

// Metres driven, fed one update at a time.
class DistanceMeter {
 public:
  void Reset() { *this = DistanceMeter{}; }
  // One update: a race time after the latest adds the distance driven since it.
  void Add(int32_t raceTime, int32_t speed);
  double Distance() const { return distance_; }
  // The distance at `time`, interpolated within the last step that advanced (clamped to it).
  double DistanceAt(int32_t time) const;

 private:
  bool started_ = false;
  int32_t lastTime_ = 0;
  int32_t lastSpeed_ = 0;
  double distance_ = 0;
  int32_t stepStart_ = 0;       // the last advancing step: from this time ...
  double stepStartDistance_ = 0;  // ... and this distance to lastTime_ and distance_
};

// The race that others are measured against, prepared once when it is chosen: its checkpoint
// times and, from its trace, its distance at every update and at every checkpoint.
class CourseReference {
 public:
  // `checkpointTimes[k - 1]` is the time of checkpoint k. The trace may be empty (a race kept
  // before traces were, or with traces off): then only the checkpoint times count, and so they
  // do when they are not each positive and after the one before, or there are none. A
  // checkpoint time outside the trace lies at the trace's nearer end.
  void Prepare(const int32_t* checkpointTimes, size_t checkpointCount, const TraceSample* samples,
               size_t sampleCount);
  void Clear();

  size_t CheckpointCount() const { return checkpointTimes_.size(); }
  int32_t CheckpointTime(size_t k) const { return checkpointTimes_[k - 1]; }  // k from 1
  // Whether the trace gives the time at every distance, not only at the checkpoints.
  bool HasCourse() const { return hasCourse_; }
  // Where checkpoint k lies on the reference's course, metres (k = 0: the start, 0). With a
  // course only.
  double CheckpointDistance(size_t k) const { return k == 0 ? 0.0 : knotDistance_[k]; }
  // The distance of each of the trace's samples, in the trace's order (the chart's axis for the
  // reference's own values). With a course only.
  const std::vector<double>& SampleDistances() const { return sampleDistances_; }
  // The trace sample whose values stand at `distance`: the last one at or before it (0 before
  // the first). With a course only.
  size_t SampleAtDistance(double distance) const;

  // The reference's time at `distance` within segment k (1-based: from checkpoint k - 1 to k),
  // the distance clamped to the segment. `raceTime` and `gap` are the race's time and its gap
  // so far: they choose the time where the reference stood still. `cursor` is where the last
  // lookup in this segment ended (start it at SegmentStart(k)); it only moves forward while the
  // distance grows, which makes a race's lookups constant time on average.
  double TimeAt(size_t k, double distance, double raceTime, double gap, size_t& cursor) const;
  size_t SegmentStart(size_t k) const { return knotIndex_[k - 1]; }

 private:
  std::vector<int32_t> checkpointTimes_;
  bool hasCourse_ = false;
  std::vector<double> sampleDistances_;
  // The course as (distance, time) points in time order: the trace's advancing samples with
  // the start and each checkpoint inserted as knots. Distances never decrease; runStart_[i] is
  // the first point of the run of equal distances that ends at i.
  std::vector<double> pointDistance_;
  std::vector<double> pointTime_;
  std::vector<uint32_t> runStart_;
  std::vector<double> knotDistance_;  // index k: checkpoint k (0: the start)
  std::vector<size_t> knotIndex_;     // index k: checkpoint k's point
};

// A whole race against a reference, for the chart: per update of the race its own distance,
// its aligned distance on the reference's course and the gap there. After a respawn the
// aligned distance goes back to the last checkpoint with the car.
struct CoursePoint {
  double distance = 0;  // the race's own metres
  double aligned = 0;   // on the reference's course (the race's own metres without a course)
  bool gapKnown = false;
  int32_t gap = 0;  // ms, negative when ahead
};
struct CourseCheckpoint {
  double aligned = 0;  // where the race's checkpoint lies on the reference's course
  bool gapKnown = false;  // the reference has this checkpoint
  int32_t gap = 0;        // the race's checkpoint time less the reference's
};
struct CourseComparison {
  std::vector<CoursePoint> points;            // one per sample of the race's trace
  std::vector<CourseCheckpoint> checkpoints;  // one per checkpoint of the race
};

// The race's checkpoint times (`checkpointTimes[k - 1]` for checkpoint k, the recorded ones)
// and trace against `reference`. A segment the race completed is scaled to its known end; the
// segment it was in when the trace ends, as the live gap does.
void CompareCourse(const int32_t* checkpointTimes, size_t checkpointCount, const TraceSample* samples,
                   size_t sampleCount, const CourseReference& reference, CourseComparison& out);

// The gap of the race under way, fed every update. Constant time on average per update and no
// allocation: the reference is prepared beforehand and only read.
class LiveGap {
 public:
  // The reference to measure against, or none. It must stay prepared as it is while set; it
  // may change during a race (the race's own distances are kept).
  void SetReference(const CourseReference* reference);
  // A race starts: nothing driven, no checkpoint passed, no gap.
  void BeginRace();
  // An update of the race: its race time and speed. The gap follows, when there is one.
  void Update(int32_t raceTime, int32_t speed);
  // After the update that shows it (its respawn count rose), before its checkpoints: the car
  // was put back at its last checkpoint.
  void Respawn();
  // After the update that passed it: checkpoint k (each k once, in order, from 1) at `time`.
  // The gap is then exactly that checkpoint's difference, when the reference has it.
  void PassCheckpoint(uint32_t k, int32_t time);
  // The gap now, in ms (negative when ahead); false when there is none.
  bool Gap(int32_t& gapMs) const;

 private:
  void Measure();
  const CourseReference* reference_ = nullptr;
  DistanceMeter meter_;
  int32_t raceTime_ = 0;
  uint32_t passed_ = 0;           // checkpoints passed
  double runStart_ = 0;           // the race's own distance where the segment began (again)
  double ownSoFar_ = 0;           // the race's own length of the segments passed, without respawns
  size_t cursor_ = 0;             // in the reference's segment passed_ + 1
  double gapExact_ = 0;           // the gap as measured, before rounding
  bool known_ = false;
  int32_t gap_ = 0;
};

// A gap in ms rounded to whole milliseconds, half away from zero, within 32 bits.
int32_t RoundGap(double gapMs);
