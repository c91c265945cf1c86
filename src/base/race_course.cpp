#include "base/race_course.h"

#include <algorithm>
#include <cmath>

namespace {

// Distances closer than this (a micrometre) are the same place: the scaling of an aligned
// distance may move it by a rounding error, which must not take it out of a run of equal
// distances where the reference stood still.
constexpr double kSameDistance = 1e-6;

// km/h times ms, in metres.
constexpr double kMetresPerKmhMs = 1.0 / 3600.0;

// The checkpoint times of a reference that can carry a course: positive, each after the one
// before.
bool RisingTimes(const int32_t* times, size_t count) {
  int32_t previous = 0;
  for (size_t i = 0; i < count; ++i) {
    if (times[i] <= previous) return false;
    previous = times[i];
  }
  return true;
}

// The scale that takes the race's own distance to the reference's after `passed` checkpoints
// of both: the reference's distance over the race's, 1 at the start or when the race drove
// nothing.
double ScaleSoFar(double referenceDistance, double ownDistance, size_t passed) {
  if (passed == 0 || !(ownDistance > 0)) return 1.0;
  return referenceDistance / ownDistance;
}

}  // namespace

int32_t RoundGap(double gapMs) {
  if (std::isnan(gapMs)) return 0;
  if (gapMs <= double(INT32_MIN)) return INT32_MIN;
  if (gapMs >= double(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(std::round(gapMs));
}

void DistanceMeter::Add(int32_t raceTime, int32_t speed) {
  const int32_t forward = speed > 0 ? speed : 0;
  if (!started_) {
    started_ = true;
    lastTime_ = stepStart_ = raceTime;
    lastSpeed_ = forward;
    return;
  }
  if (raceTime <= lastTime_) return;
  stepStart_ = lastTime_;
  stepStartDistance_ = distance_;
  const double elapsed = double(raceTime) - double(lastTime_);
  distance_ += (double(lastSpeed_) + double(forward)) * 0.5 * elapsed * kMetresPerKmhMs;
  lastTime_ = raceTime;
  lastSpeed_ = forward;
}

double DistanceMeter::DistanceAt(int32_t time) const {
  if (time >= lastTime_) return distance_;
  if (time <= stepStart_) return stepStartDistance_;
  const double part = (double(time) - double(stepStart_)) / (double(lastTime_) - double(stepStart_));
  return stepStartDistance_ + (distance_ - stepStartDistance_) * part;
}

void CourseReference::Clear() { *this = CourseReference{}; }

void CourseReference::Prepare(const int32_t* checkpointTimes, size_t checkpointCount, const TraceSample* samples,
                              size_t sampleCount) {
  Clear();
  checkpointTimes_.assign(checkpointTimes, checkpointTimes + checkpointCount);
  if (sampleCount == 0) return;

  // The distance at every sample, and the samples that advance the race time, which alone
  // place the course in time.
  DistanceMeter meter;
  sampleDistances_.reserve(sampleCount);
  std::vector<size_t> advancing;
  advancing.reserve(sampleCount);
  for (size_t i = 0; i < sampleCount; ++i) {
    const bool advances = advancing.empty() || samples[i].raceTime > samples[advancing.back()].raceTime;
    meter.Add(samples[i].raceTime, samples[i].speed);
    sampleDistances_.push_back(meter.Distance());
    if (advances) advancing.push_back(i);
  }
  if (checkpointCount == 0 || !RisingTimes(checkpointTimes, checkpointCount)) return;

  // The points in time order: the start (at race time 0, or the first sample when that came
  // earlier), the samples, and each checkpoint at its exact time.
  const size_t capacity = advancing.size() + checkpointCount + 1;
  pointDistance_.reserve(capacity);
  pointTime_.reserve(capacity);
  knotDistance_.assign(checkpointCount + 1, 0.0);
  knotIndex_.assign(checkpointCount + 1, 0);
  const double start = std::min(0.0, double(samples[advancing.front()].raceTime));
  pointDistance_.push_back(0.0);
  pointTime_.push_back(start);
  size_t next = 0;
  while (next < advancing.size() && samples[advancing[next]].raceTime <= start) ++next;
  for (size_t k = 1; k <= checkpointCount; ++k) {
    const double at = checkpointTimes[k - 1];
    for (; next < advancing.size() && samples[advancing[next]].raceTime <= at; ++next) {
      pointDistance_.push_back(sampleDistances_[advancing[next]]);
      pointTime_.push_back(samples[advancing[next]].raceTime);
    }
    double distance = pointDistance_.back();
    if (next < advancing.size()) {
      const double t0 = pointTime_.back();
      const double t1 = samples[advancing[next]].raceTime;
      const double d1 = sampleDistances_[advancing[next]];
      distance += (d1 - distance) * (at - t0) / (t1 - t0);
    }
    knotIndex_[k] = pointDistance_.size();
    knotDistance_[k] = distance;
    pointDistance_.push_back(distance);
    pointTime_.push_back(at);
  }
  for (; next < advancing.size(); ++next) {
    pointDistance_.push_back(sampleDistances_[advancing[next]]);
    pointTime_.push_back(samples[advancing[next]].raceTime);
  }
  runStart_.resize(pointDistance_.size());
  for (size_t i = 0; i < pointDistance_.size(); ++i) {
    const bool same = i > 0 && pointDistance_[i] - pointDistance_[i - 1] <= kSameDistance;
    runStart_[i] = same ? runStart_[i - 1] : static_cast<uint32_t>(i);
  }
  hasCourse_ = true;
}

size_t CourseReference::SampleAtDistance(double distance) const {
  const auto after = std::upper_bound(sampleDistances_.begin(), sampleDistances_.end(), distance);
  return after == sampleDistances_.begin() ? 0 : static_cast<size_t>(after - sampleDistances_.begin() - 1);
}

double CourseReference::TimeAt(size_t k, double distance, double raceTime, double gap, size_t& cursor) const {
  const size_t first = knotIndex_[k - 1];
  const size_t last = knotIndex_[k];
  distance = std::max(knotDistance_[k - 1], std::min(distance, knotDistance_[k]));
  if (std::isnan(distance)) distance = knotDistance_[k - 1];
  const double reach = distance + kSameDistance;
  // The last point at or before the distance: walked forward from the last lookup, or
  // searched afresh when the distance went back.
  if (cursor < first || cursor > last || pointDistance_[cursor] > reach) {
    const auto begin = pointDistance_.begin();
    cursor = static_cast<size_t>(std::upper_bound(begin + first, begin + last + 1, reach) - begin) - 1;
  }
  while (cursor < last && pointDistance_[cursor + 1] <= reach) ++cursor;

  if (pointDistance_[cursor] >= distance - kSameDistance) {
    // At the distance of a point: where the reference stood still, the time within its stop
    // that keeps the gap as it was.
    const size_t runFirst = std::max<size_t>(runStart_[cursor], first);
    const double wanted = std::isnan(raceTime - gap) ? pointTime_[runFirst] : raceTime - gap;
    return std::max(pointTime_[runFirst], std::min(wanted, pointTime_[cursor]));
  }
  const double d0 = pointDistance_[cursor], d1 = pointDistance_[cursor + 1];
  const double t0 = pointTime_[cursor], t1 = pointTime_[cursor + 1];
  return t0 + (t1 - t0) * (distance - d0) / (d1 - d0);
}

void CompareCourse(const int32_t* checkpointTimes, size_t checkpointCount, const TraceSample* samples,
                   size_t sampleCount, const CourseReference& reference, CourseComparison& out) {
  out.points.assign(sampleCount, CoursePoint{});
  out.checkpoints.assign(checkpointCount, CourseCheckpoint{});

  // First the race's own distances: per sample where its run of the segment began (again,
  // after a respawn) and the checkpoints passed; per checkpoint the length of the segment's
  // last run, the one that reached it (length[k]).
  DistanceMeter meter;
  std::vector<double> runStart(sampleCount, 0.0);
  std::vector<size_t> passedAt(sampleCount, 0);
  std::vector<double> length(checkpointCount + 1, 0.0);
  size_t passed = 0;
  double run = 0;
  auto pass = [&](size_t k) {
    const double at = std::max(run, meter.DistanceAt(checkpointTimes[k - 1]));
    length[k] = at - run;
    run = at;
  };
  for (size_t i = 0; i < sampleCount; ++i) {
    meter.Add(samples[i].raceTime, samples[i].speed);
    out.points[i].distance = meter.Distance();
    if (i > 0 && samples[i].respawns > samples[i - 1].respawns) run = meter.Distance();
    const size_t reached = std::min<size_t>(samples[i].checkpointCount, checkpointCount);
    while (passed < reached) pass(++passed);
    runStart[i] = run;
    passedAt[i] = passed;
  }
  // Checkpoints the trace never showed passed lie where it ends.
  while (passed < checkpointCount) pass(++passed);

  const size_t shared = std::min(checkpointCount, reference.CheckpointCount());
  for (size_t k = 1; k <= checkpointCount; ++k) {
    CourseCheckpoint& checkpoint = out.checkpoints[k - 1];
    checkpoint.gapKnown = k <= shared;
    if (checkpoint.gapKnown) checkpoint.gap = RoundGap(double(checkpointTimes[k - 1]) - reference.CheckpointTime(k));
  }

  // Where each checkpoint of the race lies on the axis (place[k]), and the scale of the
  // segments done so far after m checkpoints (m up to those both races have).
  std::vector<double> place(checkpointCount + 1, 0.0);
  std::vector<double> own(checkpointCount + 1, 0.0);  // own[m]: the length of the first m segments
  for (size_t k = 1; k <= checkpointCount; ++k) own[k] = own[k - 1] + length[k];
  const bool course = reference.HasCourse();
  auto scaleSoFar = [&](size_t m) {
    m = std::min(m, shared);
    return course ? ScaleSoFar(reference.CheckpointDistance(m), own[m], m) : 1.0;
  };
  for (size_t k = 1; k <= checkpointCount; ++k) {
    place[k] = course && k <= shared ? reference.CheckpointDistance(k) : place[k - 1] + length[k] * scaleSoFar(k - 1);
    out.checkpoints[k - 1].aligned = place[k];
  }

  size_t cursor = 0;
  size_t cursorSegment = 0;
  double gap = 0;
  for (size_t i = 0; i < sampleCount; ++i) {
    CoursePoint& point = out.points[i];
    const size_t from = passedAt[i];
    // A segment that both races completed is scaled to its known end; the one under way and
    // those past the reference's checkpoints at the scale so far.
    double scale = scaleSoFar(from);
    if (course && from < shared && length[from + 1] > 0) {
      scale = (reference.CheckpointDistance(from + 1) - place[from]) / length[from + 1];
    }
    point.aligned = place[from] + (point.distance - runStart[i]) * scale;
    if (!course || from >= reference.CheckpointCount()) continue;
    const size_t segment = from + 1;
    if (segment != cursorSegment) {
      cursorSegment = segment;
      cursor = reference.SegmentStart(segment);
      if (from > 0) gap = double(checkpointTimes[from - 1]) - reference.CheckpointTime(from);
    }
    gap = samples[i].raceTime - reference.TimeAt(segment, point.aligned, samples[i].raceTime, gap, cursor);
    point.gapKnown = true;
    point.gap = RoundGap(gap);
  }
}

void LiveGap::SetReference(const CourseReference* reference) {
  reference_ = reference;
  cursor_ = 0;
  gapExact_ = 0;
  known_ = false;
}

void LiveGap::BeginRace() {
  meter_.Reset();
  raceTime_ = 0;
  passed_ = 0;
  runStart_ = 0;
  ownSoFar_ = 0;
  cursor_ = 0;
  gapExact_ = 0;
  known_ = false;
}

void LiveGap::Update(int32_t raceTime, int32_t speed) {
  meter_.Add(raceTime, speed);
  raceTime_ = raceTime;
  Measure();
}

void LiveGap::Respawn() {
  runStart_ = meter_.Distance();
  cursor_ = 0;
  Measure();
}

void LiveGap::Measure() {
  if (!reference_) return;
  const size_t count = reference_->CheckpointCount();
  if (!reference_->HasCourse()) {
    // Checkpoint differences only: the last one holds until the next (PassCheckpoint).
    return;
  }
  if (passed_ >= count) {
    known_ = false;
    return;
  }
  const size_t segment = passed_ + 1;
  if (cursor_ < reference_->SegmentStart(segment)) cursor_ = reference_->SegmentStart(segment);
  const double start = reference_->CheckpointDistance(passed_);
  const double scale = ScaleSoFar(start, ownSoFar_, passed_);
  const double aligned = start + (meter_.Distance() - runStart_) * scale;
  gapExact_ = raceTime_ - reference_->TimeAt(segment, aligned, raceTime_, gapExact_, cursor_);
  gap_ = RoundGap(gapExact_);
  known_ = true;
}

void LiveGap::PassCheckpoint(uint32_t k, int32_t time) {
  if (k <= passed_) return;
  passed_ = k;
  const double at = std::max(runStart_, meter_.DistanceAt(time));
  ownSoFar_ += at - runStart_;
  runStart_ = at;
  cursor_ = 0;
  known_ = reference_ && k <= reference_->CheckpointCount();
  if (!known_) return;
  gapExact_ = double(time) - reference_->CheckpointTime(k);
  gap_ = RoundGap(gapExact_);
}

bool LiveGap::Gap(int32_t& gapMs) const {
  if (known_) gapMs = gap_;
  return known_;
}
