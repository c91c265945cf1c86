#include "monitor/win32/status_bar_sink.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text passes between core and Windows as is");

StatusBarSink StatusBarView;

namespace {

// A screen shows a new picture every 16 ms or so: while changes come, the frame timer fires
// that often, and a change waits at most that long (and one polling period, 5 ms by default,
// until the loop sees the timer) for its frame.
constexpr UINT kFramePeriodMs = 16;
constexpr UINT_PTR kFrameTimer = 0x4C53;

// Longer than any text the read-outs write (255 units), so that a longer one held reads as
// different.
constexpr int kReadBackUnits = 258;

// The gauges' kept pictures stay below this many bytes each (at high pixel densities fewer
// states are kept; the oldest picture makes room).
constexpr int kLooksBytes = 4 << 20;

constexpr Gauge kGauges[] = {Gauge::Steering, Gauge::Throttle, Gauge::Rumble};

// What the watch stands in front of: the status bar, then the gauges in Gauge order.
enum Watched { kWatchBar, kWatchSteering, kWatchThrottle, kWatchRumble, kWatchedCount };

int GaugeIndex(Gauge gauge) { return static_cast<int>(gauge); }
uint32_t GaugeBit(Gauge gauge) { return 1u << GaugeIndex(gauge); }

// Runs every frame period while changes come; the drawing kills it once nothing changed.
void CALLBACK FrameDue(HWND, UINT, UINT_PTR, DWORD) { StatusBarView.DrawChanges(); }

// The watched controls and the window procedures that the watch stands in front of. The
// watch replaces each control's window procedure itself: the common controls' subclassing
// looks its chain up in a window property for every message, a round trip under Wine.
struct WatchedControl {
  HWND window;
  WNDPROC next;
  int watched;
};
WatchedControl Watching[16];

LRESULT CALLBACK ControlWatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  for (WatchedControl& w : Watching) {
    if (w.window != window) continue;
    const WNDPROC next = w.next;
    StatusBarView.BeforeOtherMessage(w.watched, message);
    if (message == WM_NCDESTROY) {
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(next));
      w = WatchedControl{};
    }
    return CallWindowProcW(next, window, message, wParam, lParam);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Puts the watch in front of a control's window procedure; false when no place is left.
bool Watch(HWND window, int watched) {
  for (WatchedControl& w : Watching) {
    if (w.window) continue;
    w.window = window;
    w.watched = watched;
    w.next = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlWatch)));
    if (!w.next) w = WatchedControl{};
    return w.window != nullptr;
  }
  return false;
}

// Takes the watch away where it is still in front; a control that somebody subclassed since
// keeps it (it passes everything on) until it is destroyed.
void Unwatch(HWND window) {
  for (WatchedControl& w : Watching) {
    if (w.window != window) continue;
    if (GetWindowLongPtrW(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(ControlWatch)) {
      w.watched = -1;
      return;
    }
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(w.next));
    w = WatchedControl{};
  }
}

// Messages that neither read nor draw nor change anything a control shows.
bool LeavesValuesAlone(UINT message) {
  if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) return true;
  if (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) return true;
  switch (message) {
    case WM_NCHITTEST:
    case WM_SETCURSOR:
    case WM_MOUSEHOVER:
    case WM_MOUSELEAVE:
    case WM_NCMOUSEHOVER:
    case WM_NCMOUSELEAVE:
    case WM_TIMER:
    case WM_NOTIFY:
    case WM_GETMINMAXINFO:
    case WM_WINDOWPOSCHANGING:
    case WM_MOVE:
      return true;
  }
  return false;
}

// Messages after which a control draws a given state as it did before: reads, drawing, and
// the values that the kept pictures are looked up by. Anything else (a new size, font, colour,
// theme, part layout, range ...) makes every kept picture be drawn anew. The controls' own
// messages share their numbers, so each is asked about its own.
bool KeepsLook(int watched, UINT message) {
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) return true;
  switch (message) {
    case WM_PAINT:
    case WM_NCPAINT:
    case WM_ERASEBKGND:
    case WM_PRINT:
    case WM_PRINTCLIENT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_GETFONT:
    case WM_GETOBJECT:
    case WM_GETDLGCODE:
    case WM_SHOWWINDOW:
    case WM_CAPTURECHANGED:
    case WM_DESTROY:
    case WM_NCDESTROY:
      return true;
  }
  if (watched == kWatchBar) {
    switch (message) {
      case SB_GETTEXTA:
      case SB_GETTEXTW:
      case SB_GETTEXTLENGTHA:
      case SB_GETTEXTLENGTHW:
      case SB_GETPARTS:
      case SB_GETBORDERS:
      case SB_GETRECT:
      case SB_ISSIMPLE:
      case SB_GETTIPTEXTA:
      case SB_GETTIPTEXTW:
      case SB_SETTIPTEXTA:
      case SB_SETTIPTEXTW:
      case SB_SETTEXTA:
      case SB_SETTEXTW:
        return true;
    }
  } else if (watched == kWatchSteering) {
    switch (message) {
      case TBM_GETPOS:
      case TBM_GETRANGEMIN:
      case TBM_GETRANGEMAX:
      case TBM_GETSELSTART:
      case TBM_GETSELEND:
      case TBM_GETTHUMBRECT:
      case TBM_GETCHANNELRECT:
      case TBM_GETTHUMBLENGTH:
      case TBM_SETPOS:
      case TBM_SETSELSTART:
      case TBM_SETSELEND:
      case TBM_SETSEL:
      case TBM_CLEARSEL:
        return true;
    }
  } else {
    switch (message) {
      case PBM_GETPOS:
      case PBM_GETRANGE:
      case PBM_SETPOS:
      case PBM_DELTAPOS:
      case PBM_STEPIT:
        return true;
    }
  }
  return false;
}

// The messages that set the values the sink writes: tips, texts, trackbar and progress
// positions.
bool SetsValues(int watched, UINT message) {
  if (watched == kWatchBar)
    return message == SB_SETTEXTA || message == SB_SETTEXTW || message == SB_SETTIPTEXTA || message == SB_SETTIPTEXTW;
  if (watched == kWatchSteering)
    return message == TBM_SETPOS || message == TBM_SETSELSTART || message == TBM_SETSELEND || message == TBM_SETSEL ||
           message == TBM_CLEARSEL;
  return message == PBM_SETPOS || message == PBM_DELTAPOS || message == PBM_STEPIT;
}

}  // namespace

void StatusBarSink::BeforeOtherMessage(int watched, UINT message) {
  if (watched < 0 || sending_ > 0 || LeavesValuesAlone(message)) return;
  // Whoever reads, draws or sets a value finds the controls holding the latest ones. A control
  // about to paint draws them itself; otherwise the screen is the frames' (which draw every
  // change), and the controls take the values hidden, so that they do not draw them again.
  const bool paint = message == WM_PAINT || message == WM_NCPAINT || message == WM_ERASEBKGND ||
                     message == WM_PRINT || message == WM_PRINTCLIENT;
  const bool keepsLook = KeepsLook(watched, message);
  if (watched == kWatchBar && message == WM_SETFONT) ForgetBarFont();
  if (keepsLook && !paint)
    HandOverHidden(waitingParts_, waitingGauges_);
  else
    HandOver(waitingParts_, waitingGauges_);
  if (!keepsLook) ++look_;
  // What the sink knows the tips and the trackbar hold is read again after anybody else may
  // have set them.
  if (!keepsLook || SetsValues(watched, message)) {
    if (watched == kWatchBar) tipsKnown_ = 0;
    if (watched == kWatchSteering) steeringKnown_ = false;
  }
}

namespace {

// Marks the messages that the sink itself sends, so that its own watch lets them pass.
struct Sending {
  explicit Sending(int& depth) : depth_(depth) { ++depth_; }
  ~Sending() { --depth_; }
  int& depth_;
};

void ReleaseSurface(Surface& s) {
  if (s.dc) {
    SelectObject(s.dc, s.before);
    DeleteDC(s.dc);
  }
  if (s.bitmap) DeleteObject(s.bitmap);
  s = Surface{};
}

// Makes the surface the given size, anew when its size changed. Its bits are committed only
// where drawn.
bool SurfaceFits(Surface& s, int width, int height) {
  if (width <= 0 || height <= 0) return false;
  if (s.dc && s.width == width && s.height == height) return true;
  ReleaseSurface(s);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  s.dc = CreateCompatibleDC(nullptr);
  s.bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (s.dc && s.bitmap) s.before = SelectObject(s.dc, s.bitmap);
  if (!s.before) {
    ReleaseSurface(s);
    return false;
  }
  s.bits = static_cast<const uint32_t*>(bits);
  s.width = width;
  s.height = height;
  return true;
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

// A control made anew (a window closed and made again, a gauge gone) is watched from now on;
// what waited for the controls that are gone is dropped with them, and nothing drawn for them
// is reused.
void StatusBarSink::FollowControls() {
  const HWND controls[kWatchedCount] = {statusBar, steering, throttle, rumble};
  bool same = true;
  for (int i = 0; i < kWatchedCount; ++i) same = same && bound_[i] == controls[i];
  if (same) return;
  Sending own(sending_);
  if (bound_[kWatchBar] != statusBar) {
    if (timerOn_) KillTimer(timerOn_, kFrameTimer);  // fails, harmlessly, when its window is gone
    timerOn_ = nullptr;
    changedParts_ = waitingParts_ = 0;
    tipsKnown_ = 0;
  }
  for (int i = 0; i < kWatchedCount; ++i) {
    if (bound_[i] == controls[i]) continue;
    if (bound_[i] && IsWindow(bound_[i])) Unwatch(bound_[i]);
    if (controls[i]) Watch(controls[i], i);
    if (i == kWatchSteering) steeringKnown_ = false;
    if (i != kWatchBar) {
      const uint32_t bit = 1u << (i - kWatchSteering);
      changedGauges_ &= ~bit;
      waitingGauges_ &= ~bit;
    }
    bound_[i] = controls[i];
  }
  ++look_;
}

// Whether the window that holds the status bar is minimized. Nothing of it is seen then, and
// restoring it repaints all of it, each control drawing its latest values (handed over before
// its paint). Its style is asked: GetAncestor would ask the wineserver for the parents.
bool StatusBarSink::Minimized() const {
  HWND window = statusBar;
  while (window && (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD)) window = GetParent(window);
  return window && (GetWindowLongPtrW(window, GWL_STYLE) & WS_MINIMIZE);
}

void StatusBarSink::Changed(uint32_t parts, uint32_t gauges) {
  // No frames while minimized: the values wait for the controls' own paint.
  if (!timerOn_ && Minimized()) return;
  changedParts_ |= parts;
  changedGauges_ |= gauges;
  if (timerOn_) return;
  timerOn_ = SetTimer(statusBar, kFrameTimer, kFramePeriodMs, FrameDue) ? statusBar : nullptr;
  // Without a timer the change is drawn at once rather than left behind.
  if (!timerOn_) DrawChanges();
}

// The controls take the values that wait for them. A text or position that changes makes its
// control draw itself, unless the status bar is hidden around this (HandOverHidden).
void StatusBarSink::HandOver(uint32_t parts, uint32_t gauges) {
  parts &= waitingParts_;
  gauges &= waitingGauges_;
  if (!parts && !gauges) return;
  Sending own(sending_);
  waitingParts_ &= ~parts;
  waitingGauges_ &= ~gauges;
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

// Hidden for the moment, the status bar and its gauges skip the drawing that each new value
// would start: the frame draws them. The window style alone changes: nothing is uncovered or
// repainted. (WM_SETREDRAW would also throw away what is already waiting to be painted.)
void StatusBarSink::HandOverHidden(uint32_t parts, uint32_t gauges) {
  if (!(parts & waitingParts_) && !(gauges & waitingGauges_)) return;
  Sending own(sending_);
  const LONG_PTR style = GetWindowLongPtrW(statusBar, GWL_STYLE);
  SetWindowLongPtrW(statusBar, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_VISIBLE));
  HandOver(parts, gauges);
  SetWindowLongPtrW(statusBar, GWL_STYLE, style);
}

// A shown gauge's place in the status bar's client area. (The gauge's own style is asked:
// IsWindowVisible would cost a round trip for every frame.)
bool StatusBarSink::GaugeRect(HWND control, RECT& rect) const {
  if (!control || !(GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) || !GetClientRect(control, &rect))
    return false;
  MapWindowPoints(control, statusBar, reinterpret_cast<POINT*>(&rect), 2);
  return rect.right > rect.left && rect.bottom > rect.top;
}

// A part's text over the part's empty look, `inset` pixels inside the part, in one of the two
// ways a status bar draws it: through DrawStatusTextW, which also fills the part's inside
// (way 0), or as that function's text alone, left, centred or right of its tabs (way 1).
static void DrawStatusPartText(HDC dc, const RECT& part, const wchar_t* text, int inset, int way) {
  RECT inside = part;
  InflateRect(&inside, -inset, -inset);
  if (way == 0) {
    DrawStatusTextW(dc, &inside, text, SBT_NOBORDERS);
    return;
  }
  const int mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF color = SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  inside.left += 3;
  UINT align = DT_LEFT;
  const wchar_t* piece = text;
  for (const wchar_t* p = text;; ++p) {
    if (*p != L'\t' && *p != 0) continue;
    if (p > piece) DrawTextW(dc, piece, static_cast<int>(p - piece), &inside, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (*p == 0 || align == DT_RIGHT) break;
    align = align == DT_LEFT ? DT_CENTER : DT_RIGHT;
    piece = p + 1;
  }
  SetTextColor(dc, color);
  SetBkMode(dc, mode);
}

// Texts that show how the status bar draws a read-out: centred and left-aligned, with high
// and low letters.
static const wchar_t* const kSampleTexts[] = {L"\tSample 0:12.345 Wjgy", L"Sample Wjgy 678"};

// Whether the status bar's parts, drawn into `drawn` with the sample texts, look as the empty
// parts with those texts drawn in the given way (DrawStatusPartText) `inset` pixels inside
// each part.
bool StatusBarSink::TextsMatch(const Surface& drawn, int inset, int way) {
  const Layout& layout = CurrentLayout();
  SelectBarFont();
  bool match = true;
  int compared = 0;
  for (int part = 0; match && part < kStatusPartCount; ++part) {
    if (!DrawsText(layout, part)) continue;
    const RECT& rect = layout.parts[part];
    // Drawn in the whole part, compared where the status bar shows it.
    RECT shown;
    const RECT whole{0, 0, drawn.width, drawn.height};
    if (!IntersectRect(&shown, &rect, &whole)) continue;
    BitBlt(back_.dc, shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top, empty_.dc, shown.left,
           shown.top, SRCCOPY);
    DrawStatusPartText(back_.dc, rect, kSampleTexts[part % 2], inset, way);
    GdiFlush();
    for (int y = shown.top; match && y < shown.bottom; ++y) {
      const size_t row = size_t(y) * size_t(drawn.width);
      match = std::equal(drawn.bits + row + shown.left, drawn.bits + row + shown.right, back_.bits + row + shown.left);
    }
    compared += 1;
  }
  return match && compared > 0;
}

// Finds how to draw a part's text as the status bar does, once for each size and look of the
// status bar: the status bar draws itself with sample texts in its read-out parts and then
// with those parts empty (hidden for the moment, so that nothing reaches the screen), the
// parts get their texts back, and the empty parts with the samples drawn through
// DrawStatusTextW must give exactly the status bar's own pixels. When they do not (a theme
// that draws texts otherwise), the status bar goes on drawing its changed parts itself.
bool StatusBarSink::TextsDrawable(int width, int height) {
  if (emptyLook_ == look_ && emptyWidth_ == width && emptyHeight_ == height) return textInset_ >= 0;
  Sending own(sending_);
  emptyLook_ = look_;
  emptyWidth_ = width;
  emptyHeight_ = height;
  textInset_ = -1;
  plainParts_ = 0;
  ForgetBarFont();
  barFont_ = reinterpret_cast<HFONT>(SendMessageW(statusBar, WM_GETFONT, 0, 0));
  Surface drawn;
  if (!barFont_ || !SurfaceFits(empty_, width, height) || !SurfaceFits(drawn, width, height)) {
    ReleaseSurface(drawn);
    return false;
  }
  // The size grip, drawn over whatever part reaches into the status bar's corner.
  const bool grip = (GetWindowLongPtrW(statusBar, GWL_STYLE) & SBARS_SIZEGRIP) != 0;
  gripLeft_ = grip ? width - std::max(GetSystemMetrics(SM_CXVSCROLL), height) : width;
  const int parts = std::min(CurrentLayout().partCount, kStatusPartCount);
  wchar_t held[kStatusPartCount][256];
  const LONG_PTR style = GetWindowLongPtrW(statusBar, GWL_STYLE);
  SetWindowLongPtrW(statusBar, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_VISIBLE));
  HandOver(waitingParts_, 0);
  for (int part = 0; part < parts; ++part) {
    const LRESULT lengthAndType = SendMessageW(statusBar, SB_GETTEXTLENGTHW, part, 0);
    if (HIWORD(lengthAndType) != 0 || LOWORD(lengthAndType) >= 256) continue;
    held[part][0] = 0;  // an empty part may leave the buffer as it is
    SendMessageW(statusBar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(held[part]));
    held[part][255] = 0;
    plainParts_ |= 1u << part;
  }
  // The texts are set while the status bar is hidden and it draws itself while shown (a
  // hidden status bar draws nothing), with no message handled in between.
  for (int pass = 0; pass < 3; ++pass) {
    for (int part = 0; part < parts; ++part) {
      if (!(plainParts_ & (1u << part))) continue;
      const wchar_t* text = pass == 0 ? kSampleTexts[part % 2] : pass == 1 ? L"" : held[part];
      SendMessageW(statusBar, SB_SETTEXTW, part, reinterpret_cast<LPARAM>(text));
    }
    SetWindowLongPtrW(statusBar, GWL_STYLE, style);
    if (pass == 2) break;
    SendMessageW(statusBar, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(pass == 0 ? drawn.dc : empty_.dc), PRF_CLIENT);
    SetWindowLongPtrW(statusBar, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_VISIBLE));
  }
  GdiFlush();
  // The text alone first: the frame has copied the empty part already, and filling it again
  // costs as much as the text.
  for (int way = 1; way >= 0 && textInset_ < 0; --way) {
    for (int inset = 0; inset <= 2 && textInset_ < 0; ++inset) {
      if (!TextsMatch(drawn, inset, way)) continue;
      textInset_ = inset;
      textWay_ = way;
    }
  }
  ReleaseSurface(drawn);
  return textInset_ >= 0;
}

// The status bar's font stays selected into the back buffer from one frame to the next:
// under Wine each selection of a font reads the X resource files again.
void StatusBarSink::SelectBarFont() {
  if (fontIn_ == back_.dc) return;
  fontBefore_ = SelectObject(back_.dc, barFont_);
  fontIn_ = back_.dc;
}

// Lets go of the status bar's font before it may be replaced and deleted.
void StatusBarSink::ForgetBarFont() {
  if (fontIn_ && fontIn_ == back_.dc) SelectObject(back_.dc, fontBefore_);
  fontIn_ = nullptr;
  barFont_ = nullptr;
}

// Draws a part as the status bar would: its empty look, then its latest text inside the
// part's border.
void StatusBarSink::DrawPartText(int part, const RECT& rect) {
  wchar_t text[kReadBackUnits] = L"";
  if (waitingParts_ & (1u << part)) {
    std::wcscpy(text, partText_[part]);
  } else {
    Sending own(sending_);
    if (LOWORD(SendMessageW(statusBar, SB_GETTEXTLENGTHW, part, 0)) < kReadBackUnits)
      SendMessageW(statusBar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text));
  }
  BitBlt(back_.dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, empty_.dc, rect.left,
         rect.top, SRCCOPY);
  SelectBarFont();
  DrawStatusPartText(back_.dc, rect, text, textInset_, textWay_);
}

// The gauge draws itself into `dc`, its client area placed on `at` and clipped to it.
static void PrintGauge(HWND control, HDC dc, const RECT& at) {
  HRGN piece = CreateRectRgn(at.left, at.top, at.right, at.bottom);
  SelectClipRgn(dc, piece);
  POINT origin;
  SetViewportOrgEx(dc, at.left, at.top, &origin);
  SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
  SelectClipRgn(dc, nullptr);
  if (piece) DeleteObject(piece);
}

// The kept picture of the gauge in the state it is to show, drawn by the gauge now if none is
// kept: its slot in the gauge's looks, or -1 when no picture can be kept.
int StatusBarSink::GaugeLook(Gauge gauge, int width, int height) {
  HWND control = GaugeWindow(gauge);
  GaugeLooks& looks = looks_[GaugeIndex(gauge)];
  Sending own(sending_);
  if (looks.look != look_ || looks.width != width || looks.height != height) {
    const int slots = std::min(kMaxLooks, std::max(1, kLooksBytes / (width * height * 4)));
    looks.look = look_;
    looks.width = width;
    looks.height = height;
    looks.used = looks.next = 0;
    Surface& s = looks.surface;
    if (!SurfaceFits(s, width, height * slots)) {
      looks.slots = 0;
      return -1;
    }
    looks.slots = slots;
  }
  if (looks.slots == 0) return -1;
  // The state: position, selection start and end for the trackbar; the position asked for a
  // progress bar (the bar itself holds it unless it waits).
  int64_t key;
  if (gauge == Gauge::Steering) {
    // The values the sink set stand for the state they put the trackbar in.
    KnowSteering();
    const int64_t from = steering_[0], to = steering_[1], pos = steering_[2];
    key = (pos & 0x1FFFFF) << 42 | (from & 0x1FFFFF) << 21 | (to & 0x1FFFFF);
  } else {
    key = (waitingGauges_ & GaugeBit(gauge)) ? progress_[GaugeIndex(gauge)]
                                            : static_cast<int32_t>(SendMessageW(control, PBM_GETPOS, 0, 0));
  }
  for (int slot = 0; slot < looks.used; ++slot) {
    if (looks.keys[slot] == key) return slot;
  }
  const int slot = looks.used < looks.slots ? looks.used++ : looks.next;
  looks.next = (slot + 1) % looks.slots;
  looks.keys[slot] = key;
  HandOverHidden(0, GaugeBit(gauge));
  PrintGauge(control, looks.surface.dc, RECT{0, slot * height, width, slot * height + height});
  return slot;
}

// Where the parts and the gauges are, asked again whenever the status bar or a gauge may have
// been moved, resized or given other parts (every such message changes the look). A part or
// gauge beyond the status bar's edge (a narrow window) is not shown: frames leave it alone, and
// it gets its value when a wider status bar paints it.
const StatusBarSink::Layout& StatusBarSink::CurrentLayout() {
  if (layout_.look == look_) return layout_;
  layout_ = Layout{};
  layout_.look = look_;
  RECT client{}, seen;
  GetClientRect(statusBar, &client);
  layout_.partCount = static_cast<int>(SendMessageW(statusBar, SB_GETPARTS, 0, 0));
  for (int part = 0; part < kStatusPartCount && part < layout_.partCount; ++part) {
    RECT& rect = layout_.parts[part];
    if (SendMessageW(statusBar, SB_GETRECT, part, reinterpret_cast<LPARAM>(&rect)) &&
        IntersectRect(&seen, &rect, &client))
      layout_.shownParts |= 1u << part;
  }
  for (Gauge gauge : kGauges) {
    RECT& rect = layout_.gauges[GaugeIndex(gauge)];
    if (GaugeRect(GaugeWindow(gauge), rect) && IntersectRect(&seen, &rect, &client))
      layout_.shownGauges |= GaugeBit(gauge);
  }
  return layout_;
}

// Whether the sink draws the part's text itself: a shown read-out part, neither the last
// (its border differs) nor reaching into the size grip's corner (drawn over the part).
bool StatusBarSink::DrawsText(const Layout& layout, int part) const {
  const uint32_t bit = 1u << part;
  return (plainParts_ & bit) && (layout.shownParts & bit) && part < layout.partCount - 1 &&
         layout.parts[part].right <= gripLeft_;
}

// Draws the changed parts and gauges into the back buffer, then copies exactly those pieces
// to the screen. Every other pixel of the back buffer may be stale and is never copied.
void StatusBarSink::ShowFrame(uint32_t parts, uint32_t gauges) {
  HRGN frame = CreateRectRgn(0, 0, 0, 0);
  HRGN slow = CreateRectRgn(0, 0, 0, 0);
  HRGN piece = CreateRectRgn(0, 0, 0, 0);
  if (!frame || !slow || !piece) {
    for (HRGN r : {frame, slow, piece})
      if (r) DeleteObject(r);
    HandOver(waitingParts_, waitingGauges_);
    RedrawWindow(statusBar, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return;
  }
  Sending own(sending_);
  const Layout& layout = CurrentLayout();
  RECT rect;
  if (parts) {
    const bool drawsTexts = TextsDrawable(back_.width, back_.height);
    uint32_t slowParts = 0;
    for (int part = 0; part < kStatusPartCount; ++part) {
      const uint32_t bit = 1u << part;
      if (!(parts & bit) || !(layout.shownParts & bit)) continue;
      rect = layout.parts[part];
      SetRectRgn(piece, rect.left, rect.top, rect.right, rect.bottom);
      CombineRgn(frame, frame, piece, RGN_OR);
      // A waiting text is the sink's, of drawing type 0.
      const bool plainText =
          (waitingParts_ & bit) || HIWORD(SendMessageW(statusBar, SB_GETTEXTLENGTHW, part, 0)) == 0;
      if (drawsTexts && DrawsText(layout, part) && plainText) {
        DrawPartText(part, rect);
      } else {
        slowParts |= 1u << part;
        CombineRgn(slow, slow, piece, RGN_OR);
      }
    }
    if (slowParts) {
      HandOverHidden(slowParts, 0);
      SelectClipRgn(back_.dc, slow);
      SendMessageW(statusBar, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(back_.dc), PRF_CLIENT);
      SelectClipRgn(back_.dc, nullptr);
    }
  }
  // The status bar never draws under its gauges.
  for (Gauge gauge : kGauges) {
    if (!(layout.shownGauges & GaugeBit(gauge))) continue;
    rect = layout.gauges[GaugeIndex(gauge)];
    SetRectRgn(piece, rect.left, rect.top, rect.right, rect.bottom);
    CombineRgn(frame, frame, piece, RGN_DIFF);
  }
  for (Gauge gauge : kGauges) {
    HWND control = GaugeWindow(gauge);
    if (!(gauges & GaugeBit(gauge)) || !(layout.shownGauges & GaugeBit(gauge))) continue;
    rect = layout.gauges[GaugeIndex(gauge)];
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    const int slot = GaugeLook(gauge, width, height);
    if (slot >= 0) {
      BitBlt(back_.dc, rect.left, rect.top, width, height, looks_[GaugeIndex(gauge)].surface.dc, 0, slot * height,
             SRCCOPY);
    } else {
      HandOverHidden(0, GaugeBit(gauge));
      PrintGauge(control, back_.dc, rect);
    }
    SetRectRgn(piece, rect.left, rect.top, rect.right, rect.bottom);
    CombineRgn(frame, frame, piece, RGN_OR);
  }
  if (GetRgnBox(frame, &rect) != NULLREGION) {
    // Without DCX_CLIPCHILDREN, so that the copy reaches the gauges' pixels too. The device
    // context keeps its attributes when released (its clip region is taken back here): under
    // Wine, resetting them selects the default font, which reads the X resource files again.
    HDC screen = GetDCEx(statusBar, nullptr, DCX_CACHE | DCX_NORESETATTRS);
    if (screen) {
      SelectClipRgn(screen, frame);
      BitBlt(screen, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, back_.dc, rect.left,
             rect.top, SRCCOPY);
      SelectClipRgn(screen, nullptr);
      ReleaseDC(statusBar, screen);
    }
  }
  DeleteObject(piece);
  DeleteObject(slow);
  DeleteObject(frame);
}

void StatusBarSink::DrawChanges() {
  FollowControls();
  const uint32_t parts = changedParts_, gauges = changedGauges_;
  changedParts_ = changedGauges_ = 0;
  if ((parts == 0 && gauges == 0) || Minimized()) {
    // A frame period without changes, or minimized: the timer rests until the next change.
    if (timerOn_) KillTimer(timerOn_, kFrameTimer);
    timerOn_ = nullptr;
    return;
  }
  ++frames_;
  if (!statusBar) return;
  RECT client{};
  GetClientRect(statusBar, &client);
  if (!SurfaceFits(back_, client.right, client.bottom)) {
    // No bitmap to compose in: each control takes its values and draws itself.
    HandOver(waitingParts_, waitingGauges_);
    if ((gauges & GaugeBit(Gauge::Steering)) && steering)
      RedrawWindow(steering, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return;
  }
  ShowFrame(parts, gauges);
}

// The tip draws nothing until the pointer rests on the part: it is set at once. The text
// waits, unless the part already holds or awaits it.
void StatusBarSink::SetPartTexts(int part, const char16_t* tip, const char16_t* text) {
  if (!statusBar || part < 0 || part >= kStatusPartCount) return;
  FollowControls();
  Sending own(sending_);
  const wchar_t* wideTip = reinterpret_cast<const wchar_t*>(tip);
  const wchar_t* wideText = reinterpret_cast<const wchar_t*>(text);
  const uint32_t bit = 1u << part;
  const bool tipKnown = (tipsKnown_ & bit) != 0;
  if (tipKnown ? std::wcscmp(tipText_[part], wideTip) != 0 : !TipHolds(part, wideTip))
    SendMessageW(statusBar, SB_SETTIPTEXTW, part, reinterpret_cast<LPARAM>(wideTip));
  // Kept when it fits whole, so that the next write is compared here instead of read back.
  if (std::wcslen(wideTip) < 256) {
    std::wcscpy(tipText_[part], wideTip);
    tipsKnown_ |= bit;
  } else {
    tipsKnown_ &= ~bit;
  }
  const bool waiting = (waitingParts_ & bit) != 0;
  if (waiting ? std::wcscmp(partText_[part], wideText) == 0 : TextHolds(part, wideText)) return;
  std::wcsncpy(partText_[part], wideText, 255);
  partText_[part][255] = 0;
  waitingParts_ |= 1u << part;
  Changed(1u << part, 0);
}

bool StatusBarSink::HasGauge(Gauge gauge) { return GaugeWindow(gauge) != nullptr; }

// The trackbar takes its values at once without drawing; the frame draws it.
void StatusBarSink::SetSteering(int selStart, int selEnd, int position) {
  if (!steering) return;
  FollowControls();
  Sending own(sending_);
  const int wanted[3] = {selStart, selEnd, position};
  KnowSteering();
  if (std::equal(wanted, wanted + 3, steering_)) return;
  SendMessageW(steering, TBM_SETSELSTART, FALSE, selStart);
  SendMessageW(steering, TBM_SETSELEND, FALSE, selEnd);
  SendMessageW(steering, TBM_SETPOS, FALSE, position);
  // As asked, even where the trackbar clamped a value: the next write of the same values
  // would leave it as it is.
  std::copy(wanted, wanted + 3, steering_);
  Changed(0, GaugeBit(Gauge::Steering));
}

// What the trackbar holds, read back unless the sink knows it already.
void StatusBarSink::KnowSteering() {
  if (steeringKnown_) return;
  Sending own(sending_);
  steering_[0] = static_cast<int>(SendMessageW(steering, TBM_GETSELSTART, 0, 0));
  steering_[1] = static_cast<int>(SendMessageW(steering, TBM_GETSELEND, 0, 0));
  steering_[2] = static_cast<int>(SendMessageW(steering, TBM_GETPOS, 0, 0));
  steeringKnown_ = true;
}

void StatusBarSink::ClearSteering() {
  if (!steering) return;
  FollowControls();
  Sending own(sending_);
  SendMessageW(steering, TBM_CLEARSEL, FALSE, 0);
  SendMessageW(steering, TBM_SETPOS, FALSE, 0);
  steeringKnown_ = false;
  Changed(0, GaugeBit(Gauge::Steering));
}

// A progress bar draws itself whenever its position changes: the position waits.
void StatusBarSink::SetProgress(Gauge gauge, int position) {
  HWND bar = GaugeWindow(gauge);
  if (!bar || gauge == Gauge::Steering) return;
  FollowControls();
  Sending own(sending_);
  const bool waiting = (waitingGauges_ & GaugeBit(gauge)) != 0;
  if (waiting ? progress_[GaugeIndex(gauge)] == position : SendMessageW(bar, PBM_GETPOS, 0, 0) == position) return;
  progress_[GaugeIndex(gauge)] = position;
  waitingGauges_ |= GaugeBit(gauge);
  Changed(0, GaugeBit(gauge));
}
