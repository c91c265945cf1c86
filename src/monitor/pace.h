// The pace read-out: how the race being driven stands against the best complete race at its
// last checkpoint, the best race time and the optimal time (the best sectors added up).
#pragma once
#include <cstdint>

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

// The read-out into 256 units, for example "CP 3 -0.213  Best 0:45.120  Optimal 0:44.900";
// each piece only when it is known, and empty when none is.
void FormatPace(char16_t* text);

// Writes the read-out to Outputs.Pace, if there is one.
void ShowPace();

// Works the best times out again after rows went, and shows the read-out.
void UpdateBestTimes();
