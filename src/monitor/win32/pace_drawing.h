// What the pace bar and the pace overlay draw alike: the pace they keep between frames (the
// reading and the latest live gap), the gap's text, the bar's well with its scale marks and
// the bar from its centre, the figures' texts, their colours, and the copy of changed pieces
// of a memory bitmap onto the screen.
#pragma once
#include <windows.h>

#include <cstdint>

#include "base/win32/gdi_objects.h"
#include "monitor/pace.h"

// During a race a live gap is drawn every 50 ms at most: twenty pictures a second move the
// bar smoothly enough for a glance and leave the gap's digits readable, where the screen's
// sixty would blur them.
constexpr ULONGLONG kLiveGapPeriodMs = 50;

// The colours a drawing takes, read once for the whole bar.
struct PaceBarColours {
  COLORREF back, text, wellBack, wellEdge, ticks, ahead, behind;
};
// The system's colours, and under high contrast only those of the window: its text colour for
// behind and the link colour for ahead.
PaceBarColours PaceBarColoursFor(bool highContrast);

// The pace as a view shows it: the reading, and while a race is under way its latest live gap.
struct ShownPace {
  PaceReading reading;
  bool liveKnown = false;
  int32_t liveGap = 0;

  // Each takes a new value; false when it changes nothing.
  bool TakeReading(const PaceReading& next);
  bool TakeLiveGap(bool known, int32_t gapMs);
  // The gap shown: while a race is under way the live one, else (or until the live one is
  // known) the gap at the last checkpoint. False when there is none.
  bool Gap(int32_t& gap) const;
};

// What the gap's part of a view shows: its text, and the bar's length in pixels, negative to
// the left of the centre (ahead).
struct GapPicture {
  wchar_t text[64] = L"";
  int32_t length = 0;
};
// The gap's picture for a bar with `room` pixels on each side of its centre; dashes before the
// first gap is known.
GapPicture PictureOfGap(const ShownPace& pace, int32_t room);

// A bar's well: its edge, the inside, the centre's column (the zero) and the same room on both
// sides of it.
struct PaceWell {
  RECT edge = {};
  RECT inner = {};
  int centre = 0;
  int room = 0;
};
PaceWell PaceWellIn(const RECT& edge);
// The well with its scale marks (a tenth and a whole second on each side) and the bar from its
// centre: to the left when ahead (a negative length), to the right when behind, as on a line
// of numbers. The bar stands `margin` pixels off the well's top and bottom.
void DrawPaceWell(HDC dc, const PaceWell& well, int32_t length, int margin, const PaceBarColours& colours);
// The columns of the well that a bar of length `from` and one of length `to` cover between
// them, the centre's column among them.
RECT PaceBarSpan(const PaceWell& well, int32_t from, int32_t to);

// "PB 0:43.100" and the like, into 64 units.
void FormatPaceFigure(wchar_t* text, const char16_t* label, int32_t time);
// A figure of the reading: its label and time, whether it is known.
struct PaceFigure {
  bool known;
  const char16_t* label;
  int32_t time;
};
PaceFigure ReferenceFigure(const PaceReading& reading);
PaceFigure PossibleFigure(const PaceReading& reading);

// A size given at 96 dpi, at `dpi`.
inline int ScaledFrom96(int size96, int dpi) { return MulDiv(size96, dpi, 96); }

void FillRectWith(HDC dc, const RECT& rect, COLORREF colour);
SIZE TextExtent(HDC dc, const wchar_t* text);

// Copies pieces of `back` onto the window at once, without a paint, through its device
// context; when none can be had the pieces are invalidated instead.
void CopyToScreen(HWND window, const MemoryBitmap& back, const RECT* pieces, int count);
// A paint from `back`: the painted rectangle copied, and of the pieces `changed` (drawn into
// `back` for this paint) those it did not cover copied as well.
void PaintFromBack(HWND window, const MemoryBitmap& back, const PAINTSTRUCT& paint, const RECT* changed, int count);
