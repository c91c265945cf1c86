/*
 * Turns a pace reading and the latest live gap into text, bar lengths and GDI drawing for a view.
 * ShownPace holds the state between frames, and its return values tell a view whether a new frame
 * is needed. PictureOfGap then makes the text and a signed bar length, using the room that
 * PaceWellIn worked out, and DrawPaceWell draws that length into a memory bitmap. PaceBarSpan
 * bounds the columns a changed bar touched, so that CopyToScreen or PaintFromBack can bring just
 * those pieces onto the window.
 */
#include "monitor/win32/pace_drawing.h"

#include <algorithm>
#include <cwchar>

#include "base/format_text.h"
#include "base/utf8.h"
#include "table/win32/best_time_drawing.h"

namespace {

constexpr wchar_t kNoGapYet[] = L"\x2013.\x2013\x2013\x2013";  // "-.---" in dashes, before the first gap
// Scale marks on both sides of the centre: a tenth and a whole second.
constexpr int32_t kTicksMs[] = {100, 1000};

}  // namespace

PaceBarColours PaceBarColoursFor(bool highContrast) {
  if (highContrast) {
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    // The values follow the order of the struct's fields, all of one type, so reordering the
    // fields there would swap colours without an error.
    return PaceBarColours{window, text, window, text, text, GetSysColor(COLOR_HOTLIGHT), text};
  }
  return PaceBarColours{GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT),  GetSysColor(COLOR_WINDOW),
                        GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_GRAYTEXT), kAheadColour,
                        kBehindColour};
}

bool ShownPace::TakeReading(const PaceReading& next) {
  if (next == reading) return false;
  // A new race's live gaps are its own.
  if (next.raceUnderWay && !reading.raceUnderWay) liveKnown = false;
  // Overwritten only after the test above, which needs the old reading to see a race begin.
  reading = next;
  return true;
}

bool ShownPace::TakeLiveGap(bool known, int32_t gapMs) {
  // While the gap stays unknown its number is ignored: (false, 5) after (false, 0) is no change.
  if (known == liveKnown && (!known || gapMs == liveGap)) return false;
  liveKnown = known;
  liveGap = gapMs;
  return true;
}

bool ShownPace::Gap(int32_t& gap) const {
  if (reading.raceUnderWay && liveKnown) {
    gap = liveGap;
    return true;
  }
  // Written even when the result is false, so a caller must test the result before using the gap.
  gap = reading.gap;
  return reading.hasGap;
}

GapPicture PictureOfGap(const ShownPace& pace, int32_t room) {
  GapPicture picture;
  int32_t gap = 0;
  if (!pace.Gap(gap)) {
    std::wcscpy(picture.text, kNoGapYet);
    return picture;
  }
  char16_t delta[kTextUnits];
  FormatTimeDelta(delta, gap);
  // wchar_t has 16 bits on Windows, so the units can be reread as they are; wcsncpy leaves a text
  // of 63 or more units without a terminator, hence the next line.
  std::wcsncpy(picture.text, reinterpret_cast<const wchar_t*>(delta), 63);
  picture.text[63] = 0;
  const int32_t length = PaceBarLength(gap, room);
  picture.length = gap < 0 ? -length : length;
  return picture;
}

PaceWell PaceWellIn(const RECT& edge) {
  PaceWell well;
  well.edge = edge;
  well.inner = edge;
  InflateRect(&well.inner, -1, -1);
  // An edge from 10 to 110 has its inside from 11 to 109 and its centre at 60: 49 columns lie to
  // the left and 48 to the right, so the room is 48 and equal gaps look equal on both sides.
  well.centre = (well.inner.left + well.inner.right) / 2;
  well.room = IsRectEmpty(&well.inner)
                  ? 0
                  : std::max(0, std::min(well.centre - int(well.inner.left), int(well.inner.right) - well.centre - 1));
  return well;
}

void DrawPaceWell(HDC dc, const PaceWell& well, int32_t length, int margin, const PaceBarColours& colours) {
  FillRectWith(dc, well.edge, colours.wellEdge);
  if (IsRectEmpty(&well.inner)) return;
  FillRectWith(dc, well.inner, colours.wellBack);
  const int top = well.inner.top, bottom = well.inner.bottom, centre = well.centre;
  const int tickHeight = std::max(1, (bottom - top) / 4);
  for (int32_t tick : kTicksMs) {
    const int at = PaceBarLength(tick, well.room);
    for (int x : {centre - at, centre + at}) {
      FillRectWith(dc, RECT{x, top, x + 1, top + tickHeight}, colours.ticks);
      FillRectWith(dc, RECT{x, bottom - tickHeight, x + 1, bottom}, colours.ticks);
    }
  }
  // With the centre at 60, a length of -5 fills columns 55 to 59 and a length of 5 fills 61 to 65;
  // column 60 stays free for the zero line.
  if (length != 0) {
    const RECT bar = length < 0 ? RECT{centre + length, top + margin, centre, bottom - margin}
                                : RECT{centre + 1, top + margin, centre + 1 + length, bottom - margin};
    FillRectWith(dc, bar, length < 0 ? colours.ahead : colours.behind);
  }
  // Drawn last, so that it covers any scale mark that falls on the centre's column.
  FillRectWith(dc, RECT{centre, top, centre + 1, bottom}, colours.text);
}

// From -5 to 3 with the centre at 60, the span runs from 55 up to but not including 64. The zero
// in each maximum keeps the centre in it when both lengths have the same sign.
RECT PaceBarSpan(const PaceWell& well, int32_t from, int32_t to) {
  const int left = well.centre - std::max({int32_t(0), -from, -to});
  const int right = well.centre + 1 + std::max({int32_t(0), from, to});
  return RECT{left, well.inner.top, right, well.inner.bottom};
}

void FormatPaceFigure(wchar_t* text, const char16_t* label, int32_t time) {
  char16_t formatted[kTextUnits];
  char16_t joined[kTextUnits];
  FormatRaceTime(formatted, time);
  FormatText(joined, kTextUnits, u"%s %s", label, formatted);
  std::wcsncpy(text, reinterpret_cast<const wchar_t*>(joined), 63);
  text[63] = 0;
}

PaceFigure ReferenceFigure(const PaceReading& reading) {
  return {reading.hasReference, reading.referenceIsPersonalBest ? u"PB" : u"Best", reading.referenceTime};
}

PaceFigure PossibleFigure(const PaceReading& reading) { return {reading.hasPossible, u"Possible", reading.possible}; }

void FillRectWith(HDC dc, const RECT& rect, COLORREF colour) {
  // The stock DC brush takes its colour from the device context, so no brush is created or has to
  // be deleted.
  SetDCBrushColor(dc, colour);
  FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// Measures with the font selected in `dc` at the time, so select the font first.
SIZE TextExtent(HDC dc, const wchar_t* text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &size);
  return size;
}

void CopyToScreen(HWND window, const MemoryBitmap& back, const RECT* pieces, int count) {
  if (count <= 0 || !back.Dc()) return;
  HDC screen = GetDC(window);
  if (!screen) {
    // The pieces then reach the window with a later WM_PAINT, without erasing the background.
    for (int i = 0; i < count; ++i) InvalidateRect(window, &pieces[i], FALSE);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const RECT& r = pieces[i];
    BitBlt(screen, r.left, r.top, r.right - r.left, r.bottom - r.top, back.Dc(), r.left, r.top, SRCCOPY);
  }
  ReleaseDC(window, screen);
}

void PaintFromBack(HWND window, const MemoryBitmap& back, const PAINTSTRUCT& paint, const RECT* changed, int count) {
  if (back.Dc()) {
    const RECT& r = paint.rcPaint;
    BitBlt(paint.hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, back.Dc(), r.left, r.top, SRCCOPY);
  }
  // The paint's device context is clipped to the update region, so pieces outside it go through
  // the one CopyToScreen gets once the paint has ended.
  EndPaint(window, &paint);
  // A change drawn beyond what this paint covered goes onto the screen now.
  RECT beyond[8];
  int outside = 0;
  for (int i = 0; i < count && outside < 8; ++i) {
    RECT covered;
    // A piece covered only in part is copied whole: columns 90 to 120 against a paint that ends at
    // 100 intersect as 90 to 100, which is not equal.
    if (!IntersectRect(&covered, &changed[i], &paint.rcPaint) || !EqualRect(&covered, &changed[i]))
      beyond[outside++] = changed[i];
  }
  CopyToScreen(window, back, beyond, outside);
}
