// What the live read-outs write to: per status part a tip text and a display text, and the
// three gauges. The Windows layer implements it on the real status bar; tests record it.
#pragma once

constexpr int kStatusPartCount = 15;

// The status parts, left to right.
enum StatusPart {
  kPartGameState = 0,
  kPartRaceState = 1,
  kPartMapName = 2,
  kPartPlayerModel = 3,
  kPartRaceTime = 4,
  kPartLap = 5,
  kPartCheckpoint = 6,
  kPartSpeed = 7,
  kPartEngineSpeed = 8,
  kPartGear = 9,
  kPartSteering = 10,
  kPartThrottle = 11,
  kPartRumble = 12,
  kPartBraking = 13,
  kPartIdentity = 14,
};

enum class Gauge { Steering, Throttle, Rumble };

class StatusSink {
 public:
  virtual ~StatusSink() = default;
  // SB_SETTIPTEXTW then SB_SETTEXTW of one part.
  virtual void SetPartTexts(int part, const char16_t* tip, const char16_t* text) = 0;
  virtual bool HasGauge(Gauge gauge) = 0;
  // Steering trackbar, each with redraw: TBM_SETSELSTART, TBM_SETSELEND, TBM_SETPOS.
  virtual void SetSteering(int selStart, int selEnd, int position) = 0;
  // Steering trackbar: TBM_CLEARSEL, then TBM_SETPOS 0.
  virtual void ClearSteering() = 0;
  // Progress bar PBM_SETPOS (Throttle or Rumble).
  virtual void SetProgress(Gauge gauge, int position) = 0;
};
