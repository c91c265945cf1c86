// A series reduced to what a pixel column can show: however many samples fall into a column,
// the column draws one vertical stroke from their lowest to their highest value, and the line
// goes on from the value the column ended with. A five-minute race holds some 30,000 samples
// a series; reduced, a redraw touches a few points per column whatever the zoom.
#pragma once
#include <cstddef>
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

// Reduces samples (x in metres, y a value; a NaN y is a hole in the series) shown from
// `start` over `span` metres in `width` columns. Samples left of the view fall into column -1
// and right of it into column `width`, so that the lines into and out of the view keep their
// slope; the drawing clips them. A series that goes back (a respawn) starts new runs in the
// columns it returns to.
void ReduceToColumns(const float* x, const float* y, size_t count, double start, double span, int width,
                     std::vector<ColumnRun>& runs);
