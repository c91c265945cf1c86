// The best times drawn in the race table: the list view's custom draw, per cell.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include "table/best_times.h"

// The colours a marked cell is drawn in. Taken from the user's system colours: a tint of the
// window colour in the normal scheme, the scheme's own contrasting pairs under high contrast.
struct CellLook {
  bool marked = false;
  COLORREF text = 0;
  COLORREF back = 0;
};
CellLook LookOfMark(CellMark mark, bool highContrast);

// The system colours the looks are made of.
struct SchemeColours {
  COLORREF window, windowText, highlight, highlightText, hotlight;
};
SchemeColours SystemScheme();
// The look of a mark in the given colours.
CellLook LookOfMarkIn(const SchemeColours& scheme, CellMark mark, bool highContrast);

// The colours of ahead and behind in the normal scheme, tinted for the table's cells; the pace
// bar draws them as they are.
constexpr COLORREF kAheadColour = RGB(0, 176, 80);
constexpr COLORREF kBehindColour = RGB(230, 40, 40);

// Whether the user runs a high-contrast scheme.
bool HighContrastOn();

// NM_CUSTOMDRAW of the race table. Draws nothing itself: it only gives marked cells their
// colours, and asks for nothing at all while the highlighting is off.
LRESULT ColourRaceTableCells(NMLVCUSTOMDRAW* draw);
