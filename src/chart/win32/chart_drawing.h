// The race chart drawn into a 32-bit memory bitmap, which the window copies to the screen and
// the clipboard and saves as a PNG: text, grid and lines with GDI, the series written into the
// bitmap's pixels column by column. A redraw reduces every series to pixel columns first
// (ReduceToColumns), so it costs about the same for a race of a minute or of an hour.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "chart/chart_axis.h"
#include "chart/chart_columns.h"
#include "chart/chart_data.h"
#include "base/win32/gdi_objects.h"

// The colours: the window's own, and two that tell the race from the reference. Under a
// high-contrast scheme, the scheme's: the race in the selection colour, the reference in the
// link colour.
struct ChartColors {
  COLORREF background;
  COLORREF text;
  COLORREF grid;        // value ticks and zero lines
  COLORREF checkpoint;  // the checkpoint lines
  COLORREF race;
  COLORREF reference;
};
ChartColors CurrentChartColors();

// Everything one drawing needs.
struct ChartPicture {
  const ChartData* data = nullptr;
  ChartView view;
  std::u16string raceName;
  std::u16string referenceName;
  std::u16string notice;  // said over the panes: a race that cannot be drawn
  int dpi = 96;
  HFONT font = nullptr;
  ChartColors colors{};
};

// Kept between drawings so that a redraw allocates nothing once the sizes settled.
struct ChartScratch {
  std::vector<int32_t> columns;
  std::vector<ColumnRun> runs;
  std::vector<double> ticks;
};

// Draws the whole chart into `bitmap`, over all of it.
void DrawChart(MemoryBitmap& bitmap, const ChartPicture& picture, ChartScratch& scratch);

// The cursor's line at `cursor` metres, over a drawn chart (on the screen, where it moves
// without a redraw of the chart).
struct ChartLayout;
void DrawChartCursor(HDC dc, const ChartLayout& layout, const ChartView& view, double cursor, int dpi,
                     COLORREF colour);

// The text height of `font` in `dc`, which the layout leaves room for.
int ChartTextHeight(HDC dc, HFONT font);

// The message font of the system at `dpi`; the caller deletes it.
HFONT CreateChartFont(int dpi);
