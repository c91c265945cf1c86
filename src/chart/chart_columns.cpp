#include "chart/chart_columns.h"

#include <cmath>

void ReduceToColumns(const float* x, const float* y, size_t count, double start, double span, int width,
                     std::vector<ColumnRun>& runs) {
  runs.clear();
  if (width <= 0 || !(span > 0)) return;
  const double scale = width / span;
  bool inHole = true;
  for (size_t i = 0; i < count; ++i) {
    const float value = y[i];
    if (std::isnan(value) || std::isnan(x[i])) {
      inHole = true;
      continue;
    }
    const double at = (x[i] - start) * scale;
    const int column = at < 0 ? -1 : at >= width ? width : int(at);
    if (!inHole && !runs.empty() && runs.back().column == column) {
      ColumnRun& run = runs.back();
      run.last = value;
      if (value < run.low) run.low = value;
      if (value > run.high) run.high = value;
      continue;
    }
    runs.push_back(ColumnRun{column, !inHole && !runs.empty(), value, value, value, value});
    inHole = false;
  }
}
