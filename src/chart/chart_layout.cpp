/*
 * Splits a pixel area into weighted panes and places values within them. LayOutChart takes off the
 * margins and shares out the height that is left; ValueRow then works from the pane edges it
 * stored.
 */
#include "chart/chart_layout.h"

#include <algorithm>
#include <cmath>

// Adding 48, half of 96, rounds to the nearest pixel: 6 at 120 dpi is 7.5 and becomes 8.
static int Scaled(int pixelsAt96, int dpi) { return (pixelsAt96 * dpi + 48) / 96; }

void LayOutChart(int width, int height, int dpi, int textHeight, ChartLayout& out) {
  out = ChartLayout{};
  out.left = Scaled(52, dpi);
  out.right = std::max(out.left, width - Scaled(12, dpi));
  out.top = 2 * textHeight + Scaled(4, dpi);
  out.bottom = std::max(out.top, height - textHeight - Scaled(6, dpi));
  const int spacing = Scaled(6, dpi);
  const int room = std::max(0, out.bottom - out.top - spacing * (kPaneCount - 1));
  int weights = 0;
  for (int w : kPaneWeights) weights += w;
  int y = out.top;
  int sharesBefore = 0;
  for (int p = 0; p < kPaneCount; ++p) {
    // Cumulative shares, so that the rounding never adds up to more than the room.
    const int end = room * (sharesBefore + kPaneWeights[p]) / weights;
    // With a room of 105 the ends fall at 21, 47, 63, 78, 89 and 105, so the panes fill it
    // exactly.
    const int start = room * sharesBefore / weights;
    out.paneTop[p] = y;
    out.paneBottom[p] = y + (end - start);
    y = out.paneBottom[p] + spacing;
    sharesBefore += kPaneWeights[p];
  }
}

int PlotWidth(const ChartLayout& layout) { return layout.right - layout.left; }

int ValueRow(const ChartLayout& layout, int pane, double low, double high, double value) {
  const int top = layout.paneTop[pane];
  const int last = layout.paneBottom[pane] - 1;
  if (!(high > low) || last <= top) return last;
  const double share = std::clamp((value - low) / (high - low), 0.0, 1.0);
  // In rows 100 to 199 with a range of 0 to 300, the value 75 has share 0.25 and lands on row 174.
  return int(std::lround(last - share * (last - top)));
}
