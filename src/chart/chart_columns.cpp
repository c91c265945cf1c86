/*
 * Maps samples to pixel columns, then folds neighbouring samples of one column into a single run.
 * With the steps apart, one set of columns serves every series over the same x. kHole carries an
 * unusable position from the first step to the second, where it breaks the line as a NaN value
 * does.
 */
#include "chart/chart_columns.h"

#include <cmath>
#include <limits>

constexpr int32_t kHole = std::numeric_limits<int32_t>::min();

void ColumnsOfSamples(const float* x, size_t count, double start, double span, int width,
                      std::vector<int32_t>& columns) {
  columns.resize(count);
  if (width <= 0 || !(span > 0)) {
    columns.assign(count, kHole);
    return;
  }
  const double scale = width / span;
  for (size_t i = 0; i < count; ++i) {
    const double at = (x[i] - start) * scale;
    // The tests come before the cast, which is undefined for NaN or a value too large. With start
    // 100, span 50 and width 200, x 110 gives column 40, 90 gives -1 and 150 gives 200.
    columns[i] = std::isnan(at) ? kHole : at < 0 ? -1 : at >= width ? width : int32_t(at);
  }
}

void ReduceToColumns(const int32_t* columns, const float* y, size_t count, std::vector<ColumnRun>& runs) {
  runs.clear();
  // Starting in a hole leaves the first run unjoined and keeps runs.back() from being read while
  // runs is empty. A hole inside a column splits it into two runs.
  bool inHole = true;
  for (size_t i = 0; i < count; ++i) {
    const float value = y[i];
    const int32_t column = columns[i];
    if (std::isnan(value) || column == kHole) {
      inHole = true;
      continue;
    }
    if (!inHole && runs.back().column == column) {
      ColumnRun& run = runs.back();
      run.last = value;
      if (value < run.low) run.low = value;
      if (value > run.high) run.high = value;
      continue;
    }
    runs.push_back(ColumnRun{column, !inHole, value, value, value, value});
    inHole = false;
  }
}

void ReduceToColumns(const float* x, const float* y, size_t count, double start, double span, int width,
                     std::vector<ColumnRun>& runs) {
  std::vector<int32_t> columns;
  ColumnsOfSamples(x, count, start, span, width, columns);
  if (width <= 0 || !(span > 0)) {
    runs.clear();
    return;
  }
  ReduceToColumns(columns.data(), y, count, runs);
}
