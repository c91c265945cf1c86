// A series reduced to what a pixel column can show: however many samples fall into a column,
// the column draws one vertical stroke from their lowest to their highest value, and the line
// goes on from the value the column ended with. A five-minute race holds some 30,000 samples
// a series; reduced, a redraw touches a few points per column whatever the zoom.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Consecutive samples (in the race's order) that fall into one column.
struct ColumnRun {
  int column = 0;
  bool joined = false;  // drawn on from the run before (no gap in the series between them)
  float first = 0;      // the value of the first sample in the column ...
  float last = 0;       // ... of the last one
  float low = 0;        // the lowest and highest of them all
  float high = 0;
};

// The column of each sample (x in metres) shown from `start` over `span` metres in `width`
// columns. Samples left of the view fall into column -1 and right of it into column `width`,
// so that the lines into and out of the view keep their slope; the drawing clips them. A NaN x
// gets column INT32_MIN, a hole. Worked out once for all the values of a race.
void ColumnsOfSamples(const float* x, size_t count, double start, double span, int width,
                      std::vector<int32_t>& columns);

// Reduces a series (one value per sample, NaN a hole in it) to runs, given each sample's
// column. A series that goes back (a respawn) starts new runs in the columns it returns to.
void ReduceToColumns(const int32_t* columns, const float* y, size_t count, std::vector<ColumnRun>& runs);

// The two in one, for a single series.
void ReduceToColumns(const float* x, const float* y, size_t count, double start, double span, int width,
                     std::vector<ColumnRun>& runs);
