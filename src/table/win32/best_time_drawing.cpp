#include "table/win32/best_time_drawing.h"

#include "base/settings_values.h"

namespace {

// Red, green and blue of `base` moved `percent` of the way to `toward`.
COLORREF Blend(COLORREF base, COLORREF toward, int percent) {
  auto mix = [&](int a, int b) { return static_cast<BYTE>(a + (b - a) * percent / 100); };
  return RGB(mix(GetRValue(base), GetRValue(toward)), mix(GetGValue(base), GetGValue(toward)),
             mix(GetBValue(base), GetBValue(toward)));
}

// What one paint of the table keeps between its stages.
struct PaintState {
  bool highContrast = false;
  uint32_t rowId = 0;
  COLORREF rowText = 0;  // the row's own colours, given back to unmarked cells
  COLORREF rowBack = 0;
} Paint;

}  // namespace

bool HighContrastOn() {
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof contrast;
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
         (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

// The tints keep the window's text colour, so they stay as readable as the window itself on
// a light or a dark scheme; a best of all time is purple, as timing screens mark an overall
// best apart from a personal one. High contrast has no room for tints: there the best time
// takes the selection's pair, ahead the link colour, behind the window's colours swapped and
// a best of all time the window colour on the link colour.
CellLook LookOfMarkIn(const SchemeColours& scheme, CellMark mark, bool highContrast) {
  const COLORREF window = scheme.window;
  const COLORREF windowText = scheme.windowText;
  switch (mark) {
    case CellMark::Best:
      return highContrast ? CellLook{true, scheme.highlightText, scheme.highlight}
                          : CellLook{true, windowText, Blend(window, scheme.highlight, 35)};
    case CellMark::Ahead:
      return highContrast ? CellLook{true, scheme.hotlight, window}
                          : CellLook{true, windowText, Blend(window, kAheadColour, 35)};
    case CellMark::Behind:
      return highContrast ? CellLook{true, window, windowText}
                          : CellLook{true, windowText, Blend(window, kBehindColour, 35)};
    case CellMark::AllTimeBest:
      return highContrast ? CellLook{true, window, scheme.hotlight}
                          : CellLook{true, windowText, Blend(window, RGB(150, 60, 220), 45)};
    case CellMark::None:
      break;
  }
  return CellLook{};
}

SchemeColours SystemScheme() {
  return SchemeColours{GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_HIGHLIGHT),
                       GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_HOTLIGHT)};
}

CellLook LookOfMark(CellMark mark, bool highContrast) { return LookOfMarkIn(SystemScheme(), mark, highContrast); }

LRESULT ColourRaceTableCells(NMLVCUSTOMDRAW* draw) {
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      if (!Settings.HighlightBestTimes) return CDRF_DODEFAULT;
      Paint.highContrast = HighContrastOn();
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
      // Rows without a marked cell are left to the list view entirely.
      Paint.rowId = static_cast<uint32_t>(
          SendMessageW(draw->nmcd.hdr.hwndFrom, LVM_MAPINDEXTOID, draw->nmcd.dwItemSpec, 0));
      if (!Settings.HighlightBestTimes || !RowHasMarks(Paint.rowId)) return CDRF_DODEFAULT;
      Paint.rowText = draw->clrText;
      Paint.rowBack = draw->clrTextBk;
      return CDRF_NOTIFYSUBITEMDRAW;
    }
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      const CellLook look = LookOfMark(MarkOfCell(Paint.rowId, draw->iSubItem), Paint.highContrast);
      // The colours set for one cell carry over to the next, so an unmarked one gets the row's back.
      draw->clrText = look.marked ? look.text : Paint.rowText;
      draw->clrTextBk = look.marked ? look.back : Paint.rowBack;
      return CDRF_DODEFAULT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}
