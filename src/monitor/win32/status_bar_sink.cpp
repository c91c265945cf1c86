#include "monitor/win32/status_bar_sink.h"

#include <windows.h>
#include <commctrl.h>

#include "shell/win32/main_window.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text passes between core and Windows as is");

StatusBarSink StatusBarView;

static HWND GaugeWindow(Gauge gauge) {
  switch (gauge) {
    case Gauge::Steering: return SteeringGauge;
    case Gauge::Throttle: return ThrottleGauge;
    case Gauge::Rumble: return RumbleGauge;
  }
  return nullptr;
}

void StatusBarSink::SetPartTexts(int part, const char16_t* tip, const char16_t* text) {
  if (!StatusBar) return;
  SendMessageW(StatusBar, SB_SETTIPTEXTW, part, reinterpret_cast<LPARAM>(tip));
  SendMessageW(StatusBar, SB_SETTEXTW, part, reinterpret_cast<LPARAM>(text));  // drawing type 0
}

bool StatusBarSink::HasGauge(Gauge gauge) { return GaugeWindow(gauge) != nullptr; }

void StatusBarSink::SetSteering(int selStart, int selEnd, int position) {
  if (!SteeringGauge) return;
  SendMessageW(SteeringGauge, TBM_SETSELSTART, TRUE, selStart);
  SendMessageW(SteeringGauge, TBM_SETSELEND, TRUE, selEnd);
  SendMessageW(SteeringGauge, TBM_SETPOS, TRUE, position);
}

void StatusBarSink::ClearSteering() {
  if (!SteeringGauge) return;
  SendMessageW(SteeringGauge, TBM_CLEARSEL, TRUE, 0);
  SendMessageW(SteeringGauge, TBM_SETPOS, TRUE, 0);
}

void StatusBarSink::SetProgress(Gauge gauge, int position) {
  HWND bar = GaugeWindow(gauge);
  if (bar && gauge != Gauge::Steering) SendMessageW(bar, PBM_SETPOS, position, 0);
}
