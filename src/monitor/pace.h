// The pace: how the race being driven stands against the reference race (the gap at its last
// checkpoint, and between checkpoints the live gap), the reference's race time and the optimal
// time (the session's best sectors added up); with bests remembered from earlier sittings also
// the best time the race under way can still make and the sum of the best sectors of all time.
#pragma once
#include <cstdint>

struct BestTimesState;

// The pace as the best times stand. It changes at race starts, checkpoints and finishes and
// when the reference changes (a race beats it, rows go, another is chosen, a map is loaded).
struct PaceReading {
  bool hasReference = false;             // there is a race to compare with
  bool referenceIsPersonalBest = false;  // the personal best ("PB"), else the session's best ("Best")
  int32_t referenceTime = 0;             // the reference's race time
  bool raceUnderWay = false;             // a race is being driven: live gaps follow
  bool hasGap = false;                   // the driven race's gap at its last checkpoint
  int gapCheckpoint = 0;
  int32_t gap = 0;                       // milliseconds, negative when ahead
  bool hasOptimal = false;               // only against the session's best: against the personal
  int32_t optimal = 0;                   // best the sum of best says more
  bool hasPossible = false;
  int32_t possible = 0;  // the time at the last checkpoint plus the best sectors of all time to come
  bool hasSumOfBest = false;
  int32_t sumOfBest = 0;  // the best sectors of all time added up

  bool operator==(const PaceReading& other) const;
  bool operator!=(const PaceReading& other) const { return !(*this == other); }
};

// Where the pace goes: the pace bar in the Windows build, a recorder in tests.
class PaceSink {
 public:
  virtual ~PaceSink() = default;
  // The reading, whenever it changed (and once when the sink is bound).
  virtual void ShowPaceReading(const PaceReading& reading) = 0;
  // In every processed update of a race under way: the gap now, when one is known. Comes far
  // more often than any screen shows; the sink keeps the latest and draws at its own pace.
  virtual void ShowLiveGap(bool known, int32_t gapMs) = 0;
};

// The reading of `times`.
PaceReading ReadPace(const BestTimesState& times);

// A time difference into 256 units: "-0.213", "+0.140", "+1:02.345" from a minute on, and
// "0.000" for none.
void FormatTimeDelta(char16_t* text, int32_t milliseconds);

// The gap at the last checkpoint with its number, "CP 3 -0.213", into 256 units; empty when
// there is none.
void FormatCheckpointGap(char16_t* text, const PaceReading& reading);

// The reading as text into 256 units; each piece only when it is known, and empty when none
// is. Against the session's best race: "CP 3 -0.213  Best 0:45.120  Optimal 0:44.900";
// against the personal best: "CP 3 -0.213  PB 0:45.120". Either is followed, when something
// is remembered of the map, by "Possible 0:44.980  Sum of Best 0:44.100".
void FormatPace(char16_t* text, const PaceReading& reading);

// The length of the pace bar for a gap, as a share of the room on one side of the centre
// (0 to 1). Logarithmic with a linear start: 0.01 s takes a tenth, every tenfold gap about a
// third more (0.1 s about 0.35, 1 s about 0.67), and 10 s and more the whole side. So a
// hundredth is visible, and a tenth and a second are told apart at a glance.
double PaceBarShare(int32_t gapMs);
// The same in whole pixels of a side `room` pixels long; at least 1 for any gap but 0.
int32_t PaceBarLength(int32_t gapMs, int32_t room);
