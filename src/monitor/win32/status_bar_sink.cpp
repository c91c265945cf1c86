// The sink's writes, the values pending for the controls and their flush, and what follows
// when somebody else sends a control a message.
#include "monitor/win32/status_bar_sink.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>

#include "monitor/win32/status_bar_internal.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text passes between core and Windows as is");

StatusBarSink StatusBarView;

StatusBarSink::StatusBarSink() : state_(new StatusBarState) { state_->sink = this; }

StatusBarSink::~StatusBarSink() {
  for (HWND control : state_->controls) {
    if (control && IsWindow(control)) RemoveSubclass(control);
  }
}

HWND StatusBarSink::GaugeWindow(Gauge gauge) const {
  switch (gauge) {
    case Gauge::Steering: return steering;
    case Gauge::Throttle: return throttle;
    case Gauge::Rumble: return rumble;
  }
  return nullptr;
}

bool StatusBarSink::ChangesPending() const {
  for (const PartState& part : state_->parts) {
    if (part.invalid) return true;
  }
  for (const GaugeState& gauge : state_->gauges) {
    if (gauge.invalid) return true;
  }
  return false;
}

bool StatusBarSink::ValuesPending() const { return AnyPending(*state_); }

unsigned StatusBarSink::FrameCount() const { return state_->frames; }

bool StatusBarSink::DrawChanges() { return DrawFrame(*state_); }

namespace {

bool TipHolds(HWND bar, int part, const wchar_t* tip) {
  wchar_t held[kReadBackUnits] = L"";
  SendMessageW(bar, SB_GETTIPTEXTW, MAKEWPARAM(part, kReadBackUnits), reinterpret_cast<LPARAM>(held));
  held[kReadBackUnits - 1] = 0;
  return std::wcscmp(held, tip) == 0;
}

// The part's text as drawn with drawing type 0, the only one the read-outs use.
bool TextHolds(HWND bar, int part, const wchar_t* text) {
  const LRESULT lengthAndType = SendMessageW(bar, SB_GETTEXTLENGTHW, part, 0);
  if (HIWORD(lengthAndType) != 0 || LOWORD(lengthAndType) != std::wcslen(text)) return false;
  wchar_t held[kReadBackUnits] = L"";
  if (LOWORD(lengthAndType) >= kReadBackUnits) return false;
  SendMessageW(bar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(held));
  return std::wcscmp(held, text) == 0;
}

}  // namespace

// The tip draws nothing until the pointer rests on the part: it is set at once. The text is
// pending, unless the part already holds it or has it pending.
void StatusBarSink::SetPartTexts(int part, const char16_t* tip, const char16_t* text) {
  if (!statusBar || part < 0 || part >= kStatusPartCount) return;
  StatusBarState& s = *state_;
  FollowControls(s);
  Sending own(s);
  const wchar_t* wideTip = reinterpret_cast<const wchar_t*>(tip);
  const wchar_t* wideText = reinterpret_cast<const wchar_t*>(text);
  PartState& p = s.parts[part];
  if (p.tipKnown ? std::wcscmp(p.tip, wideTip) != 0 : !TipHolds(statusBar, part, wideTip))
    SendMessageW(statusBar, SB_SETTIPTEXTW, part, reinterpret_cast<LPARAM>(wideTip));
  // Kept when it fits whole, so that the next write is compared here instead of read back.
  p.tipKnown = std::wcslen(wideTip) < 256;
  if (p.tipKnown) std::wcscpy(p.tip, wideTip);
  if (p.pending ? std::wcscmp(p.text, wideText) == 0 : TextHolds(statusBar, part, wideText)) return;
  std::wcsncpy(p.text, wideText, 255);
  p.text[255] = 0;
  p.pending = true;
  p.invalid = true;
}

const wchar_t* StatusBarSink::PartTip(int part) const {
  if (part < 0 || part >= kStatusPartCount) return L"";
  const PartState& p = state_->parts[part];
  return p.tipKnown ? p.tip : L"";
}

bool StatusBarSink::HasGauge(Gauge gauge) { return GaugeWindow(gauge) != nullptr; }

// The trackbar takes its values at once without drawing; the frame draws it.
void StatusBarSink::SetSteering(int selStart, int selEnd, int position) {
  if (!steering) return;
  StatusBarState& s = *state_;
  FollowControls(s);
  Sending own(s);
  const GaugeValue wanted{selStart, selEnd, position};
  ReadSteering(s);
  GaugeState& g = s.gauges[GaugeIndex(Gauge::Steering)];
  if (g.value == wanted) return;
  SendMessageW(steering, TBM_SETSELSTART, FALSE, selStart);
  SendMessageW(steering, TBM_SETSELEND, FALSE, selEnd);
  SendMessageW(steering, TBM_SETPOS, FALSE, position);
  // As asked, even where the trackbar clamped a value: the next write of the same values
  // would leave it as it is.
  g.value = wanted;
  g.invalid = true;
}

void StatusBarSink::ClearSteering() {
  if (!steering) return;
  StatusBarState& s = *state_;
  FollowControls(s);
  Sending own(s);
  SendMessageW(steering, TBM_CLEARSEL, FALSE, 0);
  SendMessageW(steering, TBM_SETPOS, FALSE, 0);
  GaugeState& g = s.gauges[GaugeIndex(Gauge::Steering)];
  g.known = false;
  g.invalid = true;
}

// A progress bar draws itself whenever its position changes: the position is pending.
void StatusBarSink::SetProgress(Gauge gauge, int position) {
  HWND bar = GaugeWindow(gauge);
  if (!bar || gauge == Gauge::Steering) return;
  StatusBarState& s = *state_;
  FollowControls(s);
  Sending own(s);
  GaugeState& g = s.gauges[GaugeIndex(gauge)];
  if (g.pending ? g.value.position == position : SendMessageW(bar, PBM_GETPOS, 0, 0) == position) return;
  g.value.position = position;
  g.pending = true;
  g.invalid = true;
}

// What the trackbar holds, read back unless the sink knows it already.
void ReadSteering(StatusBarState& s) {
  GaugeState& g = s.gauges[GaugeIndex(Gauge::Steering)];
  if (g.known) return;
  Sending own(s);
  HWND trackbar = s.controls[kSteeringControl];
  g.value.selStart = static_cast<int>(SendMessageW(trackbar, TBM_GETSELSTART, 0, 0));
  g.value.selEnd = static_cast<int>(SendMessageW(trackbar, TBM_GETSELEND, 0, 0));
  g.value.position = static_cast<int>(SendMessageW(trackbar, TBM_GETPOS, 0, 0));
  g.known = true;
}

// A control made anew (a window closed and made again, a gauge gone) is subclassed from now
// on; what was pending for the controls that are gone is dropped with them, and nothing drawn
// for them is reused.
void FollowControls(StatusBarState& s) {
  const StatusBarSink& sink = *s.sink;
  const HWND wanted[kControlCount] = {sink.statusBar, sink.steering, sink.throttle, sink.rumble};
  if (std::equal(wanted, wanted + kControlCount, s.controls)) return;
  Sending own(s);
  if (s.controls[kBarControl] != wanted[kBarControl]) {
    for (PartState& part : s.parts) part.invalid = part.pending = part.tipKnown = false;
  }
  for (int i = 0; i < kControlCount; ++i) {
    if (s.controls[i] == wanted[i]) continue;
    if (s.controls[i] && IsWindow(s.controls[i])) RemoveSubclass(s.controls[i]);
    if (wanted[i]) Subclass(s, wanted[i], i);
    if (i != kBarControl) {
      GaugeState& gauge = s.gauges[i - kSteeringControl];
      gauge.invalid = gauge.pending = gauge.known = false;
    }
    s.controls[i] = wanted[i];
  }
  ++s.generation;
}

bool AnyPending(const StatusBarState& s) {
  for (const PartState& part : s.parts) {
    if (part.pending) return true;
  }
  for (const GaugeState& gauge : s.gauges) {
    if (gauge.pending) return true;
  }
  return false;
}

// The status bar takes the part's pending text. A text that changes makes it draw the part,
// unless it is hidden around this (StatusBarHidden).
void FlushPart(StatusBarState& s, int part) {
  PartState& p = s.parts[part];
  if (!p.pending) return;
  Sending own(s);
  p.pending = false;
  SendMessageW(s.controls[kBarControl], SB_SETTEXTW, part, reinterpret_cast<LPARAM>(p.text));  // drawing type 0
}

// The progress bar takes its pending position, drawing itself unless hidden.
void FlushGauge(StatusBarState& s, int gauge) {
  GaugeState& g = s.gauges[gauge];
  if (!g.pending) return;
  Sending own(s);
  g.pending = false;
  if (HWND bar = s.controls[GaugeControl(gauge)]) SendMessageW(bar, PBM_SETPOS, g.value.position, 0);
}

void FlushAll(StatusBarState& s) {
  for (int part = 0; part < kStatusPartCount; ++part) FlushPart(s, part);
  for (int gauge = 0; gauge < kGaugeCount; ++gauge) FlushGauge(s, gauge);
}

// Before the gauge draws itself into a bitmap: its pending position, without a drawing of its
// own on the screen.
void FlushGaugeHidden(StatusBarState& s, int gauge) {
  if (!s.gauges[gauge].pending) return;
  StatusBarHidden hidden(s);
  FlushGauge(s, gauge);
}

StatusBarHidden::StatusBarHidden(StatusBarState& s)
    : sending_(s), bar_(s.controls[kBarControl]), style_(GetWindowLongPtrW(bar_, GWL_STYLE)) {
  SetWindowLongPtrW(bar_, GWL_STYLE, style_ & ~static_cast<LONG_PTR>(WS_VISIBLE));
}

StatusBarHidden::~StatusBarHidden() { SetWindowLongPtrW(bar_, GWL_STYLE, style_); }

// Called by the subclass before each message that the sink did not send. Whoever reads, draws
// or sets a value finds the controls holding the latest ones. They take them with the status
// bar hidden for the moment, so that they do not draw them on their own: the screen is the
// frames' (which draw every change), or the paint under way draws them. (Taken shown from
// within the WM_NCPAINT that restoring a minimized window sends, the status bar painted its
// parts blank under Wine.) A control that is restyled takes them shown and draws itself.
void OnControlMessage(StatusBarState& s, int control, UINT message) {
  if (s.sending > 0) return;
  const MessageKind kind = ClassifyMessage(control, message);
  switch (kind) {
    case MessageKind::Ignored:
      return;
    case MessageKind::Reads:
    case MessageKind::Sets:
      if (AnyPending(s)) {
        StatusBarHidden hidden(s);
        FlushAll(s);
      }
      break;
    case MessageKind::Restyles:
      FlushAll(s);
      break;
  }
  if (kind == MessageKind::Restyles) {
    // The status bar's font may be replaced and deleted: the bitmap lets go of it.
    if (control == kBarControl) ForgetBarFont(s);
    ++s.generation;
  }
  // What the sink knows the tips and the trackbar hold is read again after anybody else may
  // have set them.
  if (kind == MessageKind::Sets || kind == MessageKind::Restyles) {
    if (control == kBarControl) {
      for (PartState& part : s.parts) part.tipKnown = false;
    }
    if (control == kSteeringControl) s.gauges[GaugeIndex(Gauge::Steering)].known = false;
  }
}
