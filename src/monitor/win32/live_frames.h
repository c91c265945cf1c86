// The frames of the live read-outs: the status bar's parts and gauges, the pace bar and the
// pace overlay.
//
// Their changes come with the processed updates, about a hundred a second while racing, and
// are kept until the polling loop calls DrawDueFrames after its poll. A frame pass draws at
// most every 25 ms: forty pictures a second keep the read-outs as fresh as the eye reads
// digits, and under Wine every pass that changes pixels is a round trip to the X server (a
// screen's sixty cost the program about 9 % more). The pace bar draws a live gap in every
// second pass (pace_bar.h). No timer paces them: the loop wakes every few milliseconds anyway,
// and under Wine every timer message costs a round trip to the wineserver. All are drawn in
// the same pass, so that one copy to the screen takes what each changed.
#pragma once
#include "monitor/pace.h"

constexpr unsigned kFramePeriodMs = 25;

// Draws what changed since the last pass, when kFramePeriodMs have passed since the last pass
// that drew anything. Called by the polling loop after each poll, and by whatever runs the
// program's messages in its place (tests).
void DrawDueFrames();

// The pace for the pace bar and the pace overlay, each while its window exists.
class LivePaceViews : public PaceSink {
 public:
  void ShowPaceReading(const PaceReading& reading) override;
  void ShowLiveGap(bool known, int32_t gapMs) override;
};
extern LivePaceViews PaceViews;
