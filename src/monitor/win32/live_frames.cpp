#include "monitor/win32/live_frames.h"

#include <windows.h>

#include "monitor/win32/pace_bar.h"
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
  if (statusDrawn || paceDrawn) LastFrameTime = now;
}
