#include "monitor/win32/status_bar_sink.h"

#include <commctrl.h>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text passes between core and Windows as is");

StatusBarSink StatusBarView;

HWND StatusBarSink::GaugeWindow(Gauge gauge) const {
  switch (gauge) {
    case Gauge::Steering: return steering;
    case Gauge::Throttle: return throttle;
    case Gauge::Rumble: return rumble;
  }
  return nullptr;
}

void StatusBarSink::SetPartTexts(int part, const char16_t* tip, const char16_t* text) {
  if (!statusBar) return;
  SendMessageW(statusBar, SB_SETTIPTEXTW, part, reinterpret_cast<LPARAM>(tip));
  SendMessageW(statusBar, SB_SETTEXTW, part, reinterpret_cast<LPARAM>(text));  // drawing type 0
}

bool StatusBarSink::HasGauge(Gauge gauge) { return GaugeWindow(gauge) != nullptr; }

void StatusBarSink::SetSteering(int selStart, int selEnd, int position) {
  if (!steering) return;
  SendMessageW(steering, TBM_SETSELSTART, TRUE, selStart);
  SendMessageW(steering, TBM_SETSELEND, TRUE, selEnd);
  SendMessageW(steering, TBM_SETPOS, TRUE, position);
}

void StatusBarSink::ClearSteering() {
  if (!steering) return;
  SendMessageW(steering, TBM_CLEARSEL, TRUE, 0);
  SendMessageW(steering, TBM_SETPOS, TRUE, 0);
}

void StatusBarSink::SetProgress(Gauge gauge, int position) {
  HWND bar = GaugeWindow(gauge);
  if (bar && gauge != Gauge::Steering) SendMessageW(bar, PBM_SETPOS, position, 0);
}
