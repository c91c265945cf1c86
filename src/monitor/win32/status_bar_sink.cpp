#include "monitor/win32/status_bar_sink.h"

#include <commctrl.h>

#include <cwchar>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text passes between core and Windows as is");

StatusBarSink StatusBarView;

namespace {

// A frame is 16 ms; the polling loop sees the timer up to one polling period (5 ms by
// default) after it is due, so a change shows within about a frame of its update.
constexpr UINT kFrameDelayMs = 11;
constexpr UINT_PTR kFrameTimer = 0x4C53;

// Longer than any text the read-outs write (255 units), so that a longer one held reads as
// different.
constexpr int kReadBackUnits = 258;

constexpr Gauge kGauges[] = {Gauge::Steering, Gauge::Throttle, Gauge::Rumble};

int GaugeIndex(Gauge gauge) { return static_cast<int>(gauge); }
uint32_t GaugeBit(Gauge gauge) { return 1u << GaugeIndex(gauge); }

void CALLBACK FrameDue(HWND window, UINT, UINT_PTR timer, DWORD) {
  KillTimer(window, timer);
  StatusBarView.DrawChanges();
}

}  // namespace

HWND StatusBarSink::GaugeWindow(Gauge gauge) const {
  switch (gauge) {
    case Gauge::Steering: return steering;
    case Gauge::Throttle: return throttle;
    case Gauge::Rumble: return rumble;
  }
  return nullptr;
}

bool StatusBarSink::TipHolds(int part, const wchar_t* tip) const {
  wchar_t held[kReadBackUnits] = L"";
  SendMessageW(statusBar, SB_GETTIPTEXTW, MAKEWPARAM(part, kReadBackUnits), reinterpret_cast<LPARAM>(held));
  held[kReadBackUnits - 1] = 0;
  return std::wcscmp(held, tip) == 0;
}

// The part's text as drawn with drawing type 0, the only one the read-outs use.
bool StatusBarSink::TextHolds(int part, const wchar_t* text) const {
  const LRESULT lengthAndType = SendMessageW(statusBar, SB_GETTEXTLENGTHW, part, 0);
  if (HIWORD(lengthAndType) != 0 || LOWORD(lengthAndType) != std::wcslen(text)) return false;
  wchar_t held[kReadBackUnits] = L"";
  if (LOWORD(lengthAndType) >= kReadBackUnits) return false;
  SendMessageW(statusBar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(held));
  return std::wcscmp(held, text) == 0;
}

// Changes waiting for a status bar that is gone (a window closed and made anew) are dropped.
void StatusBarSink::FollowStatusBar() {
  if (boundTo_ == statusBar) return;
  boundTo_ = statusBar;
  timerOn_ = nullptr;  // a timer dies with its window
  changedParts_ = changedGauges_ = 0;
}

void StatusBarSink::Changed(uint32_t parts, uint32_t gauges) {
  changedParts_ |= parts;
  changedGauges_ |= gauges;
  if (timerOn_) return;
  timerOn_ = SetTimer(statusBar, kFrameTimer, kFrameDelayMs, FrameDue) ? statusBar : nullptr;
  // Without a timer the change is drawn at once rather than left behind.
  if (!timerOn_) DrawChanges();
}

void StatusBarSink::DrawChanges() {
  FollowStatusBar();
  if (timerOn_) KillTimer(timerOn_, kFrameTimer);
  timerOn_ = nullptr;
  const uint32_t parts = changedParts_, gauges = changedGauges_;
  changedParts_ = changedGauges_ = 0;
  // Each text draws its part as it goes in, the only drawing of that part in this frame.
  // (Hiding the status bar around the texts and redrawing the changed parts in one paint
  // measured a third dearer under Wine: a part costs the same drawn alone or with others.)
  for (int part = 0; part < kStatusPartCount && statusBar; ++part) {
    if (parts & (1u << part))
      SendMessageW(statusBar, SB_SETTEXTW, part, reinterpret_cast<LPARAM>(partText_[part]));  // drawing type 0
  }
  for (Gauge gauge : kGauges) {
    HWND control = GaugeWindow(gauge);
    if (!(gauges & GaugeBit(gauge)) || !control) continue;
    if (gauge == Gauge::Steering) {
      RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    } else {
      SendMessageW(control, PBM_SETPOS, progress_[GaugeIndex(gauge)], 0);  // draws the bar
    }
  }
}

// The tip draws nothing until the pointer rests on the part: it is set at once. The text
// waits for the frame, unless the part already holds or awaits it.
void StatusBarSink::SetPartTexts(int part, const char16_t* tip, const char16_t* text) {
  if (!statusBar || part < 0 || part >= kStatusPartCount) return;
  FollowStatusBar();
  const wchar_t* wideTip = reinterpret_cast<const wchar_t*>(tip);
  const wchar_t* wideText = reinterpret_cast<const wchar_t*>(text);
  if (!TipHolds(part, wideTip)) SendMessageW(statusBar, SB_SETTIPTEXTW, part, reinterpret_cast<LPARAM>(wideTip));
  const bool waiting = (changedParts_ & (1u << part)) != 0;
  if (waiting ? std::wcscmp(partText_[part], wideText) == 0 : TextHolds(part, wideText)) return;
  std::wcsncpy(partText_[part], wideText, 255);
  partText_[part][255] = 0;
  Changed(1u << part, 0);
}

bool StatusBarSink::HasGauge(Gauge gauge) { return GaugeWindow(gauge) != nullptr; }

// The trackbar takes its values at once without drawing; the frame draws it once.
void StatusBarSink::SetSteering(int selStart, int selEnd, int position) {
  if (!steering) return;
  FollowStatusBar();
  if (SendMessageW(steering, TBM_GETSELSTART, 0, 0) == selStart &&
      SendMessageW(steering, TBM_GETSELEND, 0, 0) == selEnd &&
      SendMessageW(steering, TBM_GETPOS, 0, 0) == position)
    return;
  SendMessageW(steering, TBM_SETSELSTART, FALSE, selStart);
  SendMessageW(steering, TBM_SETSELEND, FALSE, selEnd);
  SendMessageW(steering, TBM_SETPOS, FALSE, position);
  Changed(0, GaugeBit(Gauge::Steering));
}

void StatusBarSink::ClearSteering() {
  if (!steering) return;
  FollowStatusBar();
  SendMessageW(steering, TBM_CLEARSEL, FALSE, 0);
  SendMessageW(steering, TBM_SETPOS, FALSE, 0);
  Changed(0, GaugeBit(Gauge::Steering));
}

// A progress bar draws itself whenever its position changes: the position waits for the frame.
void StatusBarSink::SetProgress(Gauge gauge, int position) {
  HWND bar = GaugeWindow(gauge);
  if (!bar || gauge == Gauge::Steering) return;
  FollowStatusBar();
  const bool waiting = (changedGauges_ & GaugeBit(gauge)) != 0;
  if (waiting ? progress_[GaugeIndex(gauge)] == position : SendMessageW(bar, PBM_GETPOS, 0, 0) == position) return;
  progress_[GaugeIndex(gauge)] = position;
  Changed(0, GaugeBit(gauge));
}
