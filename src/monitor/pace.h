// The pace read-out: how the race being driven stands against the reference race at its last
// checkpoint, the reference's race time and the optimal time (the session's best sectors added
// up); with bests remembered from earlier sittings also the best time the race under way can
// still make and the sum of the best sectors of all time.
#pragma once
#include <cstdint>

struct BestTimesState;

// The status part that shows it, after the fifteen read-outs, while the highlighting is on.
constexpr int kPacePart = 15;

// Where the read-out goes: a status part of its own in the Windows build, a recorder in tests.
class PaceSink {
 public:
  virtual ~PaceSink() = default;
  virtual void ShowPace(const char16_t* text) = 0;
};

// A time difference into 256 units: "-0.213", "+0.140", "+1:02.345" from a minute on, and
// "0.000" for none.
void FormatTimeDelta(char16_t* text, int32_t milliseconds);

// The read-out of `times` into 256 units; each piece only when it is known, and empty when
// none is. Against the session's best race: "CP 3 -0.213  Best 0:45.120  Optimal 0:44.900";
// against the personal best: "CP 3 -0.213  PB 0:45.120". Either is followed, when something
// is remembered of the map, by "Possible 0:44.980  Sum of Best 0:44.100".
void FormatPace(char16_t* text, const BestTimesState& times);

// Writes the read-out to Outputs.Pace, if there is one.
void ShowPace();

// Works the best times out again after rows went or the remembered bests or the choice of
// reference changed, and shows the read-out.
void RefreshBestTimesAndPace();
