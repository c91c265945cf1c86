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
// a light or a dark scheme. High contrast has no room for tints: there the best time takes
// the selection's pair, ahead the link colour and behind the window's colours swapped.
CellLook LookOfMark(CellMark mark, bool highContrast) {
  CellLook look;
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  const COLORREF windowText = GetSysColor(COLOR_WINDOWTEXT);
  switch (mark) {
    case CellMark::Best:
      look = highContrast ? CellLook{true, GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_HIGHLIGHT)}
                          : CellLook{true, windowText, Blend(window, GetSysColor(COLOR_HIGHLIGHT), 35)};
      break;
    case CellMark::Ahead:
      look = highContrast ? CellLook{true, GetSysColor(COLOR_HOTLIGHT), window}
                          : CellLook{true, windowText, Blend(window, RGB(0, 176, 80), 35)};
      break;
    case CellMark::Behind:
      look = highContrast ? CellLook{true, window, windowText}
                          : CellLook{true, windowText, Blend(window, RGB(230, 40, 40), 35)};
      break;
    case CellMark::None:
      break;
  }
  return look;
}

LRESULT DrawRaceTableCells(NMLVCUSTOMDRAW* draw) {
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
