// Time to record one checkpoint (its three cells, each with the autofit of its column) into
// a race table of 10 rows and of 1000 rows, both 60 columns wide, on the real list view.
// Prints the median of many checkpoints for each size and their ratio. A second pair of
// figures forces the list view's full measurement of every column, for comparison.
#include <cstdio>
#include <vector>

#include "bench_table.h"

namespace {

constexpr int kCheckpoints = 200;

// Microseconds to record the first checkpoint of a new race.
double TimeCheckpoint(ListViewTable& table, int race, bool fullMeasurement) {
  AddRaceRow(&table, race);
  if (fullMeasurement) {
    // A width that no fit gives makes every column measure all its rows again.
    for (int column = 1; column <= 3; ++column) SendMessageW(table.listView, LVM_SETCOLUMNWIDTH, column, 1);
  }
  LARGE_INTEGER from, to;
  QueryPerformanceCounter(&from);
  WriteBenchCheckpoint(table, race, 1);
  QueryPerformanceCounter(&to);
  return Seconds(from, to) * 1e6;
}

// Both tables side by side, their checkpoints taken in turns, so that the load of a shared
// machine falls on both alike.
void Compare(HWND parent, bool fullMeasurement) {
  ListViewTable small, large;
  small.listView = CreateBenchList(parent);
  large.listView = CreateBenchList(parent);
  FillBenchTable(small, 10);
  FillBenchTable(large, 1000);
  std::vector<double> smallTimes, largeTimes;
  for (int i = 1; i <= kCheckpoints; ++i) {
    smallTimes.push_back(TimeCheckpoint(small, 10 + i, fullMeasurement));
    largeTimes.push_back(TimeCheckpoint(large, 1000 + i, fullMeasurement));
  }
  const double a = Median(smallTimes), b = Median(largeTimes);
  std::printf("record one checkpoint%s: 10x%d %.1f us, 1000x%d %.1f us, ratio %.2f\n",
              fullMeasurement ? " (full measurement forced)" : "", kBenchColumns, a, kBenchColumns, b, b / a);
  DestroyWindow(small.listView);
  DestroyWindow(large.listView);
}

}  // namespace

int wmain() {
  HWND parent = CreateBenchParent();
  if (!parent) return 1;
  Compare(parent, false);
  Compare(parent, true);
  DestroyWindow(parent);
  return 0;
}
