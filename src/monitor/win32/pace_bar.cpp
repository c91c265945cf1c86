#include "monitor/win32/pace_bar.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>

#include "base/format_text.h"
#include "base/utf8.h"
#include "monitor/format.h"
#include "table/win32/best_time_drawing.h"

PaceBar PaceBarView;

namespace {

constexpr wchar_t kClassName[] = L"LapscopePaceBar";
// During a race a live gap is drawn every 50 ms at most: twenty pictures a second move the
// bar smoothly enough for a glance and leave the gap's digits readable, where the screen's
// sixty would blur them.
constexpr ULONGLONG kLiveFramePeriodMs = 50;

// The widest texts the places are made for: a gap under ten minutes, a time under an hour. A
// longer gap is drawn in the smaller font.
constexpr wchar_t kWidestGap[] = L"+9:59.999";
constexpr wchar_t kWidestFigure[] = L"Sum of Best 59:59.999";
constexpr wchar_t kNoReference[] = L"No race to compare with yet";
constexpr wchar_t kNoGapYet[] = L"\x2013.\x2013\x2013\x2013";  // "-.---" in dashes, before the first gap

// Sizes at 96 dpi.
constexpr int kPad96 = 8;         // around and between the gap, the bar and the figures
constexpr int kWellMargin96 = 8;  // above and below the bar's well
constexpr int kBarMargin96 = 3;   // between the well's edge and the bar
constexpr int kLineGap96 = 2;     // between the two lines of figures
// Scale marks on both sides of the centre: a tenth and a whole second.
constexpr int32_t kTicksMs[] = {100, 1000};

int Scaled(int size96, int dpi) { return MulDiv(size96, dpi, 96); }

}  // namespace

PaceBarColours PaceBarColoursFor(bool highContrast) {
  if (highContrast) {
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    return PaceBarColours{window, text, window, text, text, GetSysColor(COLOR_HOTLIGHT), text};
  }
  return PaceBarColours{GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT),  GetSysColor(COLOR_WINDOW),
                        GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_GRAYTEXT), kAheadColour,
                        kBehindColour};
}

namespace {

void Fill(HDC dc, const RECT& rect, COLORREF colour) {
  SetDCBrushColor(dc, colour);
  FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

SIZE Extent(HDC dc, const wchar_t* text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &size);
  return size;
}

int Width(const RECT& r) { return r.right - r.left; }

// "PB 0:43.100" and the like.
void FormatFigure(wchar_t* text, const char16_t* label, int32_t time) {
  char16_t formatted[kTextUnits];
  char16_t joined[kTextUnits];
  FormatRaceTime(formatted, time);
  FormatText(joined, kTextUnits, u"%s %s", label, formatted);
  std::wcsncpy(text, reinterpret_cast<const wchar_t*>(joined), 63);
  text[63] = 0;
}

bool Minimized(HWND window) {
  HWND parent = GetParent(window);
  return parent && IsIconic(parent);
}

}  // namespace

HWND PaceBar::Create(HWND parent, HINSTANCE instance, int id, int dpi, bool visible) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  // A device context of its own: a frame takes it without the round trips of the shared
  // cache's (the visible region asked again, the attributes reset).
  windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClassName;
  RegisterClassExW(&windowClass);  // fails harmlessly once it is registered

  // A new window starts with nothing shown; the monitor gives it the pace once bound.
  reading_ = PaceReading{};
  liveKnown_ = false;
  liveGap_ = 0;
  framePending_ = false;
  for (PaceBarText& text : texts_) text = PaceBarText{};
  dpi_ = dpi > 0 ? dpi : 96;
  allStale_ = true;
  CreateWindowExW(0, kClassName, L"", WS_CHILD | (visible ? WS_VISIBLE : 0), 0, 0, 0, 0, parent,
                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
  if (!window_) return nullptr;

  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance,
                             nullptr);
  if (tooltip_) {
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(window_);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  return window_;
}

void PaceBar::SetDpi(int dpi) {
  if (dpi <= 0 || dpi == dpi_) return;
  dpi_ = dpi;
  allStale_ = true;
  if (window_) InvalidateRect(window_, nullptr, FALSE);
}

void PaceBar::ShowPaceReading(const PaceReading& reading) {
  if (reading == reading_) return;
  // A new race's live gaps are its own.
  if (reading.raceUnderWay && !reading_.raceUnderWay) liveKnown_ = false;
  reading_ = reading;
  Changed(true);
}

void PaceBar::ShowLiveGap(bool known, int32_t gapMs) {
  if (known == liveKnown_ && (!known || gapMs == liveGap_)) return;
  liveKnown_ = known;
  liveGap_ = gapMs;
  Changed(false);
}

void PaceBar::TipText(wchar_t* text) const {
  char16_t pace[kTextUnits];
  FormatPace(pace, reading_);
  const wchar_t* shown = pace[0] ? reinterpret_cast<const wchar_t*>(pace) : kNoReference;
  std::wcsncpy(text, shown, kTextUnits - 1);
  text[kTextUnits - 1] = 0;
}

// The gap the bar shows: while a race is under way the live one, else (or until the live one
// is known) the gap at the last checkpoint.
bool PaceBar::ShownGap(int32_t& gap) const {
  if (reading_.raceUnderWay && liveKnown_) {
    gap = liveGap_;
    return true;
  }
  gap = reading_.gap;
  return reading_.hasGap;
}

// Whether the bar can be seen: shown, and its window not minimized. Its own style is asked:
// IsWindowVisible would cost a round trip to the wineserver in every frame.
bool PaceBar::Seen() const {
  return window_ && (GetWindowLongPtrW(window_, GWL_STYLE) & WS_VISIBLE) && !Minimized(window_);
}

// Keeps the change for the next frame pass of the polling loop.
void PaceBar::Changed(bool all) {
  if (all) allStale_ = true;
  framePending_ = true;
}

// Draws what changed since the last frame and copies it onto the screen. Nothing is drawn
// while the bar cannot be seen (showing or restoring it paints it), and a live gap waits until
// 50 ms have passed since the last frame; other changes are drawn at once.
bool PaceBar::DrawChanges(ULONGLONG now) {
  if (!framePending_) return false;
  if (!Seen()) {
    framePending_ = false;
    return false;
  }
  if (!allStale_ && now - lastFrameTime_ < kLiveFramePeriodMs) return false;
  lastFrameTime_ = now;
  RECT changed[2];
  const int count = Render(changed);
  ShowOnScreen(changed, count);
  return count > 0;
}

// Brings the back bitmap up to date: whole when its size, font, colours or reading changed,
// else what the gap changed of it: the gap's text when it reads otherwise, the bar when its
// end moved a pixel. Returns how many pieces of `changed` now differ from the screen.
int PaceBar::Render(RECT changed[2]) {
  framePending_ = false;
  RECT client{};
  GetClientRect(window_, &client);
  const bool resized = back_.Width() != client.right || back_.Height() != client.bottom;
  if (!back_.Fit(client.right, client.bottom)) return 0;
  if (resized || allStale_) {
    colours_ = PaceBarColoursFor(HighContrastOn());
    Arrange(client.right, client.bottom);
    DrawAll();
    allStale_ = false;
    frames_ += 1;
    changed[0] = client;
    return 1;
  }
  if (!reading_.hasReference) return 0;
  const GapPicture now = PictureOfGap();
  int count = 0;
  if (std::wcscmp(now.text, drawn_.text) != 0) {
    DrawGapText(now.text);
    changed[count++] = gapPlace_;
  }
  if (now.length != drawn_.length) {
    DrawWell(now.length);
    changed[count++] = BarSpan(drawn_.length, now.length);
  }
  drawn_ = now;
  if (count > 0) frames_ += 1;
  return count;
}

// Copies pieces of the back bitmap onto the screen at once, without a paint, through the
// window's own device context.
void PaceBar::ShowOnScreen(const RECT* pieces, int count) {
  if (count <= 0 || !back_.Dc()) return;
  HDC screen = GetDC(window_);
  if (!screen) {
    for (int i = 0; i < count; ++i) InvalidateRect(window_, &pieces[i], FALSE);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const RECT& r = pieces[i];
    BitBlt(screen, r.left, r.top, r.right - r.left, r.bottom - r.top, back_.Dc(), r.left, r.top, SRCCOPY);
  }
  ReleaseDC(window_, screen);
}

void PaceBar::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  RECT changed[2];
  const int count = Render(changed);
  if (back_.Dc()) {
    const RECT& r = paint.rcPaint;
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, back_.Dc(), r.left, r.top, SRCCOPY);
  }
  EndPaint(window_, &paint);
  // A change drawn beyond what this paint covered goes onto the screen now.
  RECT beyond[2];
  int outside = 0;
  for (int i = 0; i < count; ++i) {
    RECT covered;
    if (!IntersectRect(&covered, &changed[i], &paint.rcPaint) || !EqualRect(&covered, &changed[i]))
      beyond[outside++] = changed[i];
  }
  ShowOnScreen(beyond, outside);
}

void PaceBar::SetFont(HFONT font) {
  // Neither the font sent before (its sender may free it now) nor the old gap font may stay
  // selected.
  back_.SelectFont(nullptr);
  font_ = font;
  LOGFONTW logFont;
  HFONT big = nullptr;
  if (font && GetObjectW(font, sizeof logFont, &logFont) == sizeof logFont) {
    logFont.lfHeight *= 2;
    logFont.lfWidth *= 2;
    logFont.lfWeight = FW_BOLD;
    big = CreateFontIndirectW(&logFont);
  }
  bigFont_.Reset(big);
  allStale_ = true;
  if (window_) InvalidateRect(window_, nullptr, FALSE);
}

HFONT PaceBar::GapFont() const { return bigFont_.Handle() ? bigFont_.Handle() : font_; }

// The gap at the left, the two columns of figures at the right, the bar's well between them.
void PaceBar::Arrange(int width, int height) {
  HDC dc = back_.Dc();
  back_.SelectFont(font_);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const int lineHeight = metrics.tmHeight;
  const int figureWidth = Extent(dc, kWidestFigure).cx;
  back_.SelectFont(GapFont());
  const int gapWidth = Extent(dc, kWidestGap).cx;

  const int pad = Scaled(kPad96, dpi_);
  gapPlace_ = RECT{pad, 0, pad + gapWidth, height};
  const int lineGap = Scaled(kLineGap96, dpi_);
  const int top = (height - 2 * lineHeight - lineGap) / 2;
  const int secondLeft = width - pad - figureWidth;
  const int firstLeft = secondLeft - pad - figureWidth;
  for (int i = 0; i < 4; ++i) {
    const int left = i % 2 == 0 ? firstLeft : secondLeft;
    const int y = i < 2 ? top : top + lineHeight + lineGap;
    figurePlaces_[i] = RECT{left, y, left + figureWidth, y + lineHeight};
  }
  const int wellMargin = Scaled(kWellMargin96, dpi_);
  const int wellLeft = gapPlace_.right + pad;
  well_ = RECT{wellLeft, wellMargin, std::max(wellLeft, firstLeft - pad), std::max(wellMargin, height - wellMargin)};
  messagePlace_ = RECT{gapPlace_.left, 0, well_.right, height};
  inner_ = well_;
  InflateRect(&inner_, -1, -1);
  centre_ = (inner_.left + inner_.right) / 2;
  // The same room on both sides of the centre's column.
  room_ = IsRectEmpty(&inner_) ? 0 : std::max(0, std::min(centre_ - int(inner_.left), int(inner_.right) - centre_ - 1));
}

void PaceBar::PutText(PaceBarTextSlot slot, const wchar_t* text, const RECT& place, UINT align) {
  PaceBarText& put = texts_[slot];
  std::wcsncpy(put.text, text, 63);
  put.text[63] = 0;
  put.place = place;
  put.extent = Extent(back_.Dc(), text);
  RECT r = place;
  DrawTextW(back_.Dc(), text, -1, &r, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void PaceBar::DrawAll() {
  HDC dc = back_.Dc();
  const RECT whole{0, 0, back_.Width(), back_.Height()};
  Fill(dc, whole, colours_.back);
  Fill(dc, RECT{0, 0, whole.right, 1}, colours_.wellEdge);  // apart from the table above
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colours_.text);
  back_.SelectFont(font_);

  wchar_t text[64];
  const struct {
    PaceBarTextSlot slot;
    bool known;
    const char16_t* label;
    int32_t time;
  } figures[] = {
      {kReferenceText, reading_.hasReference, reading_.referenceIsPersonalBest ? u"PB" : u"Best", reading_.referenceTime},
      {kPossibleText, reading_.hasPossible, u"Possible", reading_.possible},
      {kOptimalText, reading_.hasOptimal, u"Optimal", reading_.optimal},
      {kSumOfBestText, reading_.hasSumOfBest, u"Sum of Best", reading_.sumOfBest},
  };
  for (const auto& figure : figures) {
    texts_[figure.slot] = PaceBarText{};
    if (!figure.known) continue;
    FormatFigure(text, figure.label, figure.time);
    PutText(figure.slot, text, figurePlaces_[figure.slot - kReferenceText], DT_LEFT);
  }
  texts_[kNoReferenceText] = PaceBarText{};
  texts_[kGapText] = PaceBarText{};
  drawn_ = GapPicture{};
  if (!reading_.hasReference) {
    PutText(kNoReferenceText, kNoReference, messagePlace_, DT_LEFT);
    return;
  }
  drawn_ = PictureOfGap();
  DrawGapText(drawn_.text);
  DrawWell(drawn_.length);
}

PaceBar::GapPicture PaceBar::PictureOfGap() const {
  GapPicture picture;
  int32_t gap = 0;
  if (!ShownGap(gap)) {
    std::wcscpy(picture.text, kNoGapYet);
    return picture;
  }
  char16_t delta[kTextUnits];
  FormatTimeDelta(delta, gap);
  std::wcsncpy(picture.text, reinterpret_cast<const wchar_t*>(delta), 63);
  picture.text[63] = 0;
  const int32_t length = PaceBarLength(gap, room_);
  picture.length = gap < 0 ? -length : length;
  return picture;
}

// The columns of the well that a bar of length `from` and one of length `to` cover between
// them, the centre's column among them.
RECT PaceBar::BarSpan(int32_t from, int32_t to) const {
  const int left = centre_ - std::max({int32_t(0), -from, -to});
  const int right = centre_ + 1 + std::max({int32_t(0), from, to});
  return RECT{left, inner_.top, right, inner_.bottom};
}

// The gap in large type, right-aligned beside the bar; in the smaller font when too long.
void PaceBar::DrawGapText(const wchar_t* text) {
  HDC dc = back_.Dc();
  Fill(dc, gapPlace_, colours_.back);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colours_.text);
  back_.SelectFont(GapFont());
  if (Extent(dc, text).cx > Width(gapPlace_)) back_.SelectFont(font_);
  PutText(kGapText, text, gapPlace_, DT_RIGHT);
}

// The well with its scale marks and the bar from its centre: to the left when ahead (a
// negative length), to the right when behind, as on a line of numbers.
void PaceBar::DrawWell(int32_t length) {
  HDC dc = back_.Dc();
  Fill(dc, well_, colours_.wellEdge);
  if (IsRectEmpty(&inner_)) return;
  Fill(dc, inner_, colours_.wellBack);
  const int top = inner_.top, bottom = inner_.bottom;
  const int tickHeight = std::max(1, (bottom - top) / 4);
  for (int32_t tick : kTicksMs) {
    const int at = PaceBarLength(tick, room_);
    for (int x : {centre_ - at, centre_ + at}) {
      Fill(dc, RECT{x, top, x + 1, top + tickHeight}, colours_.ticks);
      Fill(dc, RECT{x, bottom - tickHeight, x + 1, bottom}, colours_.ticks);
    }
  }
  const int margin = Scaled(kBarMargin96, dpi_);
  if (length != 0) {
    const RECT bar = length < 0 ? RECT{centre_ + length, top + margin, centre_, bottom - margin}
                                : RECT{centre_ + 1, top + margin, centre_ + 1 + length, bottom - margin};
    Fill(dc, bar, length < 0 ? colours_.ahead : colours_.behind);
  }
  Fill(dc, RECT{centre_, top, centre_ + 1, bottom}, colours_.text);
}

LRESULT CALLBACK PaceBar::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* bar = static_cast<PaceBar*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    bar->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(bar));
  }
  auto* bar = reinterpret_cast<PaceBar*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!bar) return DefWindowProcW(window, message, wParam, lParam);
  return bar->Handle(message, wParam, lParam);
}

LRESULT PaceBar::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_SETFONT:
      SetFont(reinterpret_cast<HFONT>(wParam));
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
    case WM_THEMECHANGED:
      // The colours, high contrast among them, are read again for the whole bar.
      allStale_ = true;
      InvalidateRect(window_, nullptr, FALSE);
      return 0;
    case WM_GETTEXTLENGTH: {
      wchar_t text[kTextUnits];
      TipText(text);
      return static_cast<LRESULT>(std::wcslen(text));
    }
    case WM_GETTEXT: {
      // The pace as text, for screen readers and whoever else asks.
      if (wParam == 0 || !lParam) return 0;
      wchar_t text[kTextUnits];
      TipText(text);
      wchar_t* into = reinterpret_cast<wchar_t*>(lParam);
      const size_t length = std::min(std::wcslen(text), size_t(wParam) - 1);
      std::wmemcpy(into, text, length);
      into[length] = 0;
      return static_cast<LRESULT>(length);
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header && header->hwndFrom == tooltip_ && header->code == TTN_GETDISPINFOW) {
        TipText(tip_);
        reinterpret_cast<NMTTDISPINFOW*>(lParam)->lpszText = tip_;
      }
      return 0;
    }
    case WM_NCDESTROY: {
      HWND window = window_;
      window_ = nullptr;
      tooltip_ = nullptr;
      back_.Release();
      allStale_ = true;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return DefWindowProcW(window, message, wParam, lParam);
    }
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}
