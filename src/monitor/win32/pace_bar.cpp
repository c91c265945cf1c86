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
// The widest texts the places are made for: a gap under ten minutes, a time under an hour. A
// longer gap is drawn in the smaller font.
constexpr wchar_t kWidestGap[] = L"+9:59.999";
constexpr wchar_t kWidestFigure[] = L"Sum of Best 59:59.999";
constexpr wchar_t kNoReference[] = L"No race to compare with yet";

// Sizes at 96 dpi.
constexpr int kPad96 = 8;         // around and between the gap, the bar and the figures
constexpr int kWellMargin96 = 8;  // above and below the bar's well
constexpr int kBarMargin96 = 3;   // between the well's edge and the bar
constexpr int kLineGap96 = 2;     // between the two lines of figures

int Width(const RECT& r) { return r.right - r.left; }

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
  pace_ = ShownPace{};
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
  if (pace_.TakeReading(reading)) Changed(true);
}

void PaceBar::ShowLiveGap(bool known, int32_t gapMs) {
  if (pace_.TakeLiveGap(known, gapMs)) Changed(false);
}

void PaceBar::TipText(wchar_t* text) const {
  char16_t pace[kTextUnits];
  FormatPace(pace, pace_.reading);
  const wchar_t* shown = pace[0] ? reinterpret_cast<const wchar_t*>(pace) : kNoReference;
  std::wcsncpy(text, shown, kTextUnits - 1);
  text[kTextUnits - 1] = 0;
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
  if (!allStale_ && now - lastFrameTime_ < kLiveGapPeriodMs) return false;
  lastFrameTime_ = now;
  RECT changed[2];
  const int count = Render(changed);
  CopyToScreen(window_, back_, changed, count);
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
  if (!pace_.reading.hasReference) return 0;
  const GapPicture now = PictureOfGap(pace_, well_.room);
  int count = 0;
  if (std::wcscmp(now.text, drawn_.text) != 0) {
    DrawGapText(now.text);
    changed[count++] = gapPlace_;
  }
  if (now.length != drawn_.length) {
    DrawPaceWell(back_.Dc(), well_, now.length, ScaledFrom96(kBarMargin96, dpi_), colours_);
    changed[count++] = PaceBarSpan(well_, drawn_.length, now.length);
  }
  drawn_ = now;
  if (count > 0) frames_ += 1;
  return count;
}

void PaceBar::Paint() {
  PAINTSTRUCT paint;
  BeginPaint(window_, &paint);
  RECT changed[2];
  const int count = Render(changed);
  PaintFromBack(window_, back_, paint, changed, count);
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
  const int figureWidth = TextExtent(dc, kWidestFigure).cx;
  back_.SelectFont(GapFont());
  const int gapWidth = TextExtent(dc, kWidestGap).cx;

  const int pad = ScaledFrom96(kPad96, dpi_);
  gapPlace_ = RECT{pad, 0, pad + gapWidth, height};
  const int lineGap = ScaledFrom96(kLineGap96, dpi_);
  const int top = (height - 2 * lineHeight - lineGap) / 2;
  const int secondLeft = width - pad - figureWidth;
  const int firstLeft = secondLeft - pad - figureWidth;
  for (int i = 0; i < 4; ++i) {
    const int left = i % 2 == 0 ? firstLeft : secondLeft;
    const int y = i < 2 ? top : top + lineHeight + lineGap;
    figurePlaces_[i] = RECT{left, y, left + figureWidth, y + lineHeight};
  }
  const int wellMargin = ScaledFrom96(kWellMargin96, dpi_);
  const int wellLeft = gapPlace_.right + pad;
  well_ = PaceWellIn(
      RECT{wellLeft, wellMargin, std::max(wellLeft, firstLeft - pad), std::max(wellMargin, height - wellMargin)});
  messagePlace_ = RECT{gapPlace_.left, 0, well_.edge.right, height};
}

void PaceBar::PutText(PaceBarTextSlot slot, const wchar_t* text, const RECT& place, UINT align) {
  PaceBarText& put = texts_[slot];
  std::wcsncpy(put.text, text, 63);
  put.text[63] = 0;
  put.place = place;
  put.extent = TextExtent(back_.Dc(), text);
  RECT r = place;
  DrawTextW(back_.Dc(), text, -1, &r, align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void PaceBar::DrawAll() {
  HDC dc = back_.Dc();
  const RECT whole{0, 0, back_.Width(), back_.Height()};
  FillRectWith(dc, whole, colours_.back);
  FillRectWith(dc, RECT{0, 0, whole.right, 1}, colours_.wellEdge);  // apart from the table above
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colours_.text);
  back_.SelectFont(font_);

  wchar_t text[64];
  const PaceReading& reading = pace_.reading;
  const struct {
    PaceBarTextSlot slot;
    PaceFigure figure;
  } figures[] = {
      {kReferenceText, ReferenceFigure(reading)},
      {kPossibleText, PossibleFigure(reading)},
      {kOptimalText, {reading.hasOptimal, u"Optimal", reading.optimal}},
      {kSumOfBestText, {reading.hasSumOfBest, u"Sum of Best", reading.sumOfBest}},
  };
  for (const auto& figure : figures) {
    texts_[figure.slot] = PaceBarText{};
    if (!figure.figure.known) continue;
    FormatPaceFigure(text, figure.figure.label, figure.figure.time);
    PutText(figure.slot, text, figurePlaces_[figure.slot - kReferenceText], DT_LEFT);
  }
  texts_[kNoReferenceText] = PaceBarText{};
  texts_[kGapText] = PaceBarText{};
  drawn_ = GapPicture{};
  if (!reading.hasReference) {
    PutText(kNoReferenceText, kNoReference, messagePlace_, DT_LEFT);
    return;
  }
  drawn_ = PictureOfGap(pace_, well_.room);
  DrawGapText(drawn_.text);
  DrawPaceWell(dc, well_, drawn_.length, ScaledFrom96(kBarMargin96, dpi_), colours_);
}

// The gap in large type, right-aligned beside the bar; in the smaller font when too long.
void PaceBar::DrawGapText(const wchar_t* text) {
  HDC dc = back_.Dc();
  FillRectWith(dc, gapPlace_, colours_.back);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colours_.text);
  back_.SelectFont(GapFont());
  if (TextExtent(dc, text).cx > Width(gapPlace_)) back_.SelectFont(font_);
  PutText(kGapText, text, gapPlace_, DT_RIGHT);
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
