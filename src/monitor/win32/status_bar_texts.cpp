// The part-text painter: a read-out's text drawn over its part's empty look as the status bar
// draws it, and the calibration that finds how.
#include "monitor/win32/status_bar_internal.h"

#include <commctrl.h>

#include <algorithm>
#include <iterator>

namespace {

// A part's text over the part's empty look, `inset` pixels inside the part, in one of the two
// ways a status bar draws it: through DrawStatusTextW, which also fills the part's inside
// (way 0), or as that function's text alone, left, centred or right of its tabs (way 1).
void DrawStatusPartText(HDC dc, const RECT& part, const wchar_t* text, int inset, int way) {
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
const wchar_t* const kSampleTexts[] = {L"\tSample 0:12.345 Wjgy", L"Sample Wjgy 678"};

// Whether the status bar's parts, drawn into `drawn` with the sample texts, look as the empty
// parts with those texts drawn in the given way (DrawStatusPartText) `inset` pixels inside
// each part.
bool TextsMatch(StatusBarState& s, const MemoryBitmap& drawn, int inset, int way) {
  const Layout& layout = CurrentLayout(s);
  const HDC back = s.back.Dc();
  s.back.SelectFont(s.texts.font);
  bool match = true;
  int compared = 0;
  for (int part = 0; match && part < kStatusPartCount; ++part) {
    if (!SinkDrawsText(s, layout, part)) continue;
    const RECT& rect = layout.parts[part].rect;
    // Drawn in the whole part, compared where the status bar shows it.
    RECT shown;
    const RECT whole{0, 0, drawn.Width(), drawn.Height()};
    if (!IntersectRect(&shown, &rect, &whole)) continue;
    BitBlt(back, shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top, s.texts.empty.Dc(),
           shown.left, shown.top, SRCCOPY);
    DrawStatusPartText(back, rect, kSampleTexts[part % 2], inset, way);
    GdiFlush();
    for (int y = shown.top; match && y < shown.bottom; ++y) {
      const size_t row = size_t(y) * size_t(drawn.Width());
      match = std::equal(drawn.Bits() + row + shown.left, drawn.Bits() + row + shown.right,
                         s.back.Bits() + row + shown.left);
    }
    compared += 1;
  }
  return match && compared > 0;
}

}  // namespace

// Whether the sink draws the part's text itself: a shown read-out part, neither the last (its
// border differs) nor reaching into the size grip's corner (drawn over the part).
bool SinkDrawsText(const StatusBarState& s, const Layout& layout, int part) {
  return s.texts.plain[part] && layout.parts[part].shown && part < layout.partCount - 1 &&
         layout.parts[part].rect.right <= s.texts.gripLeft;
}

// Finds how to draw a part's text as the status bar does, once for each generation and size
// of the status bar: the status bar draws itself with sample texts in its read-out parts and
// then with those parts empty (hidden for the moment, so that nothing reaches the screen), the
// parts get their texts back, and the empty parts with the samples drawn through
// DrawStatusTextW must give exactly the status bar's own pixels. When they do not (a theme
// that draws texts otherwise), the status bar goes on drawing its changed parts itself.
bool TextsDrawable(StatusBarState& s, int width, int height) {
  PartTextPainter& t = s.texts;
  if (t.generation == s.generation && t.width == width && t.height == height) return t.inset >= 0;
  Sending own(s);
  HWND bar = s.controls[kBarControl];
  t.generation = s.generation;
  t.width = width;
  t.height = height;
  t.inset = -1;
  std::fill(std::begin(t.plain), std::end(t.plain), false);
  ForgetBarFont(s);
  t.font = reinterpret_cast<HFONT>(SendMessageW(bar, WM_GETFONT, 0, 0));
  MemoryBitmap drawn;
  if (!t.font || !t.empty.Fit(width, height) || !drawn.Fit(width, height)) return false;
  // The size grip, drawn over whatever part reaches into the status bar's corner.
  const bool grip = (GetWindowLongPtrW(bar, GWL_STYLE) & SBARS_SIZEGRIP) != 0;
  t.gripLeft = grip ? width - std::max(GetSystemMetrics(SM_CXVSCROLL), height) : width;
  const int parts = std::min(CurrentLayout(s).partCount, kStatusPartCount);
  wchar_t held[kStatusPartCount][256];
  const LONG_PTR style = GetWindowLongPtrW(bar, GWL_STYLE);
  SetWindowLongPtrW(bar, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_VISIBLE));
  for (int part = 0; part < kStatusPartCount; ++part) FlushPart(s, part);
  for (int part = 0; part < parts; ++part) {
    const LRESULT lengthAndType = SendMessageW(bar, SB_GETTEXTLENGTHW, part, 0);
    if (HIWORD(lengthAndType) != 0 || LOWORD(lengthAndType) >= 256) continue;
    held[part][0] = 0;  // an empty part may leave the buffer as it is
    SendMessageW(bar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(held[part]));
    held[part][255] = 0;
    t.plain[part] = true;
  }
  // The texts are set while the status bar is hidden and it draws itself while shown (a
  // hidden status bar draws nothing), with no message handled in between.
  for (int pass = 0; pass < 3; ++pass) {
    for (int part = 0; part < parts; ++part) {
      if (!t.plain[part]) continue;
      const wchar_t* text = pass == 0 ? kSampleTexts[part % 2] : pass == 1 ? L"" : held[part];
      SendMessageW(bar, SB_SETTEXTW, part, reinterpret_cast<LPARAM>(text));
    }
    SetWindowLongPtrW(bar, GWL_STYLE, style);
    if (pass == 2) break;
    SendMessageW(bar, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(pass == 0 ? drawn.Dc() : t.empty.Dc()), PRF_CLIENT);
    SetWindowLongPtrW(bar, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_VISIBLE));
  }
  GdiFlush();
  // The text alone first: the frame has copied the empty part already, and filling it again
  // costs as much as the text.
  for (int way = 1; way >= 0 && t.inset < 0; --way) {
    for (int inset = 0; inset <= 2 && t.inset < 0; ++inset) {
      if (!TextsMatch(s, drawn, inset, way)) continue;
      t.inset = inset;
      t.way = way;
    }
  }
  return t.inset >= 0;
}

// Lets go of the status bar's font before it may be replaced and deleted.
void ForgetBarFont(StatusBarState& s) {
  s.back.SelectFont(nullptr);
  s.texts.font = nullptr;
}

// Draws a part as the status bar would: its empty look, then its latest text inside the
// part's border.
void DrawPartText(StatusBarState& s, int part, const RECT& rect) {
  const PartState& p = s.parts[part];
  wchar_t held[kReadBackUnits] = L"";
  if (!p.pending) {
    Sending own(s);
    HWND bar = s.controls[kBarControl];
    if (LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, part, 0)) < kReadBackUnits)
      SendMessageW(bar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(held));
  }
  const HDC back = s.back.Dc();
  BitBlt(back, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, s.texts.empty.Dc(), rect.left,
         rect.top, SRCCOPY);
  // The status bar's font stays selected into the bitmap from one frame to the next.
  s.back.SelectFont(s.texts.font);
  DrawStatusPartText(back, rect, p.pending ? p.text : held, s.texts.inset, s.texts.way);
}
