// When frames come: every 16 ms while changes come, never while the window is minimized.
#include "monitor/win32/status_bar_internal.h"

namespace {

// A screen shows a new picture every 16 ms or so: while changes come, the frame timer fires
// that often, and a change waits at most that long (and one polling period, 5 ms by default,
// until the loop sees the timer) for its frame.
constexpr UINT kFramePeriodMs = 16;

// Runs every frame period while changes come; the frame stops it once nothing changed. The
// timer's id is the state it draws.
void CALLBACK FrameDue(HWND, UINT, UINT_PTR id, DWORD) { DrawFrame(*reinterpret_cast<StatusBarState*>(id)); }

UINT_PTR FrameTimerId(StatusBarState& s) { return reinterpret_cast<UINT_PTR>(&s); }

}  // namespace

// Marks a part or gauge for the next frame, and starts the frame timer unless it runs.
void InvalidateForFrame(StatusBarState& s, bool& invalid) {
  HWND bar = s.controls[kBarControl];
  // No frames while minimized: the values stay pending for the controls' own paint.
  if (!s.timerOn && Minimized(bar)) return;
  invalid = true;
  if (s.timerOn) return;
  s.timerOn = SetTimer(bar, FrameTimerId(s), kFramePeriodMs, FrameDue) ? bar : nullptr;
  // Without a timer the change is drawn at once rather than left behind.
  if (!s.timerOn) DrawFrame(s);
}

void StopFrameTimer(StatusBarState& s) {
  if (s.timerOn) KillTimer(s.timerOn, FrameTimerId(s));
  s.timerOn = nullptr;
}

// Whether the window that holds the status bar is minimized. Nothing of it is seen then, and
// restoring it repaints all of it, each control drawing its latest values (flushed before its
// paint). Its style is asked: GetAncestor would ask the wineserver for the parents.
bool Minimized(HWND statusBar) {
  HWND window = statusBar;
  while (window && (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD)) window = GetParent(window);
  return window && (GetWindowLongPtrW(window, GWL_STYLE) & WS_MINIMIZE);
}
