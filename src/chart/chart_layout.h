// Where the panes lie in the chart's area: a margin on the left for the value labels, two rows
// above (the legend, then the checkpoint labels) and a row below for the distances, and the
// panes stacked between, each as high as its share (the gap and the speed get the most room).
#pragma once
#include "chart/chart_data.h"

struct ChartLayout {
  int left = 0;   // the plot's columns: left to right - 1
  int right = 0;
  int top = 0;     // the first pane's top, below the checkpoint labels
  int bottom = 0;  // the last pane's bottom, above the distance labels
  int paneTop[kPaneCount] = {};
  int paneBottom[kPaneCount] = {};  // exclusive
};

// Each pane's share of the height, top to bottom.
constexpr int kPaneWeights[kPaneCount] = {4, 5, 3, 3, 2, 3};

// The layout of an area `width` x `height` pixels at `dpi`, with text `textHeight` pixels high.
// Panes of an area too small for them get no height; nothing is drawn there.
void LayOutChart(int width, int height, int dpi, int textHeight, ChartLayout& out);
int PlotWidth(const ChartLayout& layout);

// The row of `value` in a pane whose range is low to high: high at the top, low at the bottom row.
int ValueRow(const ChartLayout& layout, int pane, double low, double high, double value);
