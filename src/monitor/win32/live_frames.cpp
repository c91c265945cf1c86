#include "monitor/win32/live_frames.h"

#include <windows.h>

#include "monitor/win32/pace_bar.h"
#include "monitor/win32/pace_overlay.h"
#include "monitor/win32/status_bar_sink.h"

namespace {

ULONGLONG LastFrameTime = 0;  // of the last pass that drew anything

}  // namespace

void DrawDueFrames() {
  const ULONGLONG now = GetTickCount64();
  if (now - LastFrameTime < kFramePeriodMs) return;
  // The status bar first: the pace bar's live gap follows the same update.
  const bool statusDrawn = StatusBarView.DrawChanges();
  const bool paceDrawn = PaceBarView.DrawChanges(now);
  const bool overlayDrawn = PaceOverlayView.DrawChanges(now);
  if (statusDrawn || paceDrawn || overlayDrawn) LastFrameTime = now;
}

LivePaceViews PaceViews;

void LivePaceViews::ShowPaceReading(const PaceReading& reading) {
  if (PaceBarView.Window()) PaceBarView.ShowPaceReading(reading);
  if (PaceOverlayView.Window()) PaceOverlayView.ShowPaceReading(reading);
}

void LivePaceViews::ShowLiveGap(bool known, int32_t gapMs) {
  if (PaceBarView.Window()) PaceBarView.ShowLiveGap(known, gapMs);
  if (PaceOverlayView.Window()) PaceOverlayView.ShowLiveGap(known, gapMs);
}
