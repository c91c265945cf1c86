#include "monitor/win32/status_bar_sink.h"

#include <commctrl.h>

#include <cwchar>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text passes between core and Windows as is");

StatusBarSink StatusBarView;

namespace {

// A screen shows a new picture every 16 ms or so: frames start at least that far apart, and a
// change waits at most that long for its frame (and the timer's shortest delay, 10 ms, when
// the last frame is longer ago). The polling loop sees the timer up to one polling period
// (5 ms by default) after it is due.
constexpr ULONGLONG kFramePeriodMs = 16;
constexpr ULONGLONG kShortestTimerMs = 10;
constexpr UINT_PTR kFrameTimer = 0x4C53;

// Longer than any text the read-outs write (255 units), so that a longer one held reads as
// different.
constexpr int kReadBackUnits = 258;

constexpr Gauge kGauges[] = {Gauge::Steering, Gauge::Throttle, Gauge::Rumble};

int GaugeIndex(Gauge gauge) { return static_cast<int>(gauge); }
uint32_t GaugeBit(Gauge gauge) { return 1u << GaugeIndex(gauge); }

// The timer is killed by the drawing, once.
void CALLBACK FrameDue(HWND, UINT, UINT_PTR, DWORD) { StatusBarView.DrawChanges(); }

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
  if (timerOn_) KillTimer(timerOn_, kFrameTimer);  // fails, harmlessly, when its window is gone
  timerOn_ = nullptr;
  changedParts_ = changedGauges_ = 0;
  ReleaseBackBuffer();
}

void StatusBarSink::Changed(uint32_t parts, uint32_t gauges) {
  changedParts_ |= parts;
  changedGauges_ |= gauges;
  if (timerOn_) return;
  const ULONGLONG now = GetTickCount64();
  const ULONGLONG nextFrame = lastFrameMs_ + kFramePeriodMs;
  const ULONGLONG delay = nextFrame > now + kShortestTimerMs ? nextFrame - now : kShortestTimerMs;
  timerOn_ = SetTimer(statusBar, kFrameTimer, static_cast<UINT>(delay), FrameDue) ? statusBar : nullptr;
  // Without a timer the change is drawn at once rather than left behind.
  if (!timerOn_) DrawChanges();
}

void StatusBarSink::ReleaseBackBuffer() {
  if (backBuffer_) {
    SelectObject(backBuffer_, backBitmapBefore_);
    DeleteDC(backBuffer_);
  }
  if (backBitmap_) DeleteObject(backBitmap_);
  backBuffer_ = nullptr;
  backBitmap_ = nullptr;
  backBitmapBefore_ = nullptr;
  backWidth_ = backHeight_ = 0;
}

// A bitmap of the status bar's client size, made anew when the bar's size changed.
bool StatusBarSink::BackBufferFits(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  if (backBuffer_ && backWidth_ == width && backHeight_ == height) return true;
  ReleaseBackBuffer();
  HDC screen = GetDC(statusBar);
  if (!screen) return false;
  backBuffer_ = CreateCompatibleDC(screen);
  backBitmap_ = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(statusBar, screen);
  if (!backBuffer_ || !backBitmap_) {
    ReleaseBackBuffer();
    return false;
  }
  backBitmapBefore_ = SelectObject(backBuffer_, backBitmap_);
  backWidth_ = width;
  backHeight_ = height;
  return true;
}

// A shown gauge's place in the status bar's client area.
bool StatusBarSink::GaugeRect(HWND control, RECT& rect) const {
  if (!control || !IsWindowVisible(control) || !GetClientRect(control, &rect)) return false;
  MapWindowPoints(control, statusBar, reinterpret_cast<POINT*>(&rect), 2);
  return rect.right > rect.left && rect.bottom > rect.top;
}

// The controls take the frame's values. A text or position that changes draws its control at
// once; the caller hides the status bar around this when it draws the frame itself.
void StatusBarSink::HandOver(uint32_t parts, uint32_t gauges) {
  for (int part = 0; part < kStatusPartCount; ++part) {
    if (parts & (1u << part))
      SendMessageW(statusBar, SB_SETTEXTW, part, reinterpret_cast<LPARAM>(partText_[part]));  // drawing type 0
  }
  for (Gauge gauge : kGauges) {
    HWND bar = GaugeWindow(gauge);
    if (gauge != Gauge::Steering && (gauges & GaugeBit(gauge)) && bar)
      SendMessageW(bar, PBM_SETPOS, progress_[GaugeIndex(gauge)], 0);
  }
}

// Draws the changed parts and gauges into the back buffer, each control through its own
// window procedure and clipped to its piece, then copies exactly those pieces to the screen.
// Every other pixel of the back buffer may be stale and is never copied.
void StatusBarSink::ShowFrame(uint32_t parts, uint32_t gauges) {
  HRGN frame = CreateRectRgn(0, 0, 0, 0);
  HRGN piece = CreateRectRgn(0, 0, 0, 0);
  if (!frame || !piece) {
    if (frame) DeleteObject(frame);
    if (piece) DeleteObject(piece);
    RedrawWindow(statusBar, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return;
  }
  RECT rect;
  for (int part = 0; part < kStatusPartCount; ++part) {
    if (!(parts & (1u << part)) || !SendMessageW(statusBar, SB_GETRECT, part, reinterpret_cast<LPARAM>(&rect)))
      continue;
    SetRectRgn(piece, rect.left, rect.top, rect.right, rect.bottom);
    CombineRgn(frame, frame, piece, RGN_OR);
  }
  // The status bar never draws under its gauges.
  for (Gauge gauge : kGauges) {
    if (!GaugeRect(GaugeWindow(gauge), rect)) continue;
    SetRectRgn(piece, rect.left, rect.top, rect.right, rect.bottom);
    CombineRgn(frame, frame, piece, RGN_DIFF);
  }
  if (GetRgnBox(frame, &rect) != NULLREGION) {
    SelectClipRgn(backBuffer_, frame);
    SendMessageW(statusBar, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(backBuffer_), PRF_CLIENT);
  }
  for (Gauge gauge : kGauges) {
    HWND control = GaugeWindow(gauge);
    if (!(gauges & GaugeBit(gauge)) || !GaugeRect(control, rect)) continue;
    SetRectRgn(piece, rect.left, rect.top, rect.right, rect.bottom);
    SelectClipRgn(backBuffer_, piece);
    POINT origin;
    SetViewportOrgEx(backBuffer_, rect.left, rect.top, &origin);
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(backBuffer_), PRF_CLIENT);
    SetViewportOrgEx(backBuffer_, origin.x, origin.y, nullptr);
    CombineRgn(frame, frame, piece, RGN_OR);
  }
  SelectClipRgn(backBuffer_, nullptr);
  if (GetRgnBox(frame, &rect) != NULLREGION) {
    // Without DCX_CLIPCHILDREN, so that the copy reaches the gauges' pixels too.
    HDC screen = GetDCEx(statusBar, nullptr, DCX_CACHE);
    if (screen) {
      SelectClipRgn(screen, frame);
      BitBlt(screen, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, backBuffer_, rect.left,
             rect.top, SRCCOPY);
      ReleaseDC(statusBar, screen);
    }
  }
  DeleteObject(piece);
  DeleteObject(frame);
}

void StatusBarSink::DrawChanges() {
  FollowStatusBar();
  if (timerOn_) KillTimer(timerOn_, kFrameTimer);
  timerOn_ = nullptr;
  const uint32_t parts = changedParts_, gauges = changedGauges_;
  changedParts_ = changedGauges_ = 0;
  if (!statusBar || (parts == 0 && gauges == 0)) return;
  lastFrameMs_ = GetTickCount64();
  RECT client{};
  GetClientRect(statusBar, &client);
  if (!IsWindowVisible(statusBar) || !BackBufferFits(client.right, client.bottom)) {
    // Nothing on the screen to compose (or no bitmap for it): each control draws itself.
    HandOver(parts, gauges);
    if ((gauges & GaugeBit(Gauge::Steering)) && steering)
      RedrawWindow(steering, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return;
  }
  // Hidden for the moment, the status bar and its gauges skip the drawing each new value
  // would start. The window style alone changes: nothing is uncovered or repainted.
  const LONG_PTR style = GetWindowLongPtrW(statusBar, GWL_STYLE);
  SetWindowLongPtrW(statusBar, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_VISIBLE));
  HandOver(parts, gauges);
  SetWindowLongPtrW(statusBar, GWL_STYLE, style);
  ShowFrame(parts, gauges);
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
