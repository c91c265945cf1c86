// Time to record one checkpoint (its three cells, each with the autofit of its column) into
// a race table of 10 rows and of 1000 rows, both 60 columns wide, on the real list view.
// Prints the median of many checkpoints for each size and their ratio, in three cases:
//   - steady: the table holds the stated rows, the last one the race being recorded, and the
//     fits of the columns are as recording left them;
//   - after a restart: the race before was incomplete, its row was removed (as auto-removal
//     and the user's Delete do) and the next race's row added just before the checkpoint;
//   - full measurement forced: every column measures all its rows, for comparison.
// Between two timed checkpoints the table is put back to its stated size, untimed.
#include <cstdio>
#include <vector>

#include "bench_table.h"

namespace {

constexpr int kCheckpoints = 200;

enum class Case { kSteady, kAfterRestart, kFullMeasurement };

// One table of `rows` rows at a time: filled with rows - 1 finished races, so that with the
// race being recorded it holds the stated size.
struct SizedTable {
  ListViewTable table;
  int rows = 0;
  int nextRace = 0;

  void Fill(HWND parent, int stated) {
    table.listView = CreateBenchList(parent);
    rows = stated;
    FillBenchTable(table, stated - 1);
    nextRace = stated;
  }

  // Microseconds to record the first checkpoint of the next race.
  double TimeCheckpoint(Case which) {
    const int race = nextRace++;
    if (which == Case::kAfterRestart) {
      // The incomplete race: its row and first checkpoint, then its removal.
      AddRaceRow(&table, race);
      WriteBenchCheckpoint(table, race, 1);
      DeleteRaceRow(&table, table.RowCount() - 1);
    }
    AddRaceRow(&table, race);
    if (which == Case::kFullMeasurement) {
      // A width that no fit gives makes every column measure all its rows again.
      for (int column = 1; column <= 3; ++column) SendMessageW(table.listView, LVM_SETCOLUMNWIDTH, column, 1);
    }
    LARGE_INTEGER from, to;
    QueryPerformanceCounter(&from);
    WriteBenchCheckpoint(table, race, 1);
    QueryPerformanceCounter(&to);

    // Back to the stated size, with the fits of the three columns known again.
    DeleteRaceRow(&table, table.RowCount() - 1);
    for (int column = 1; column <= 3; ++column) SendMessageW(table.listView, LVM_SETCOLUMNWIDTH, column, 1);
    for (int column = 1; column <= 3; ++column) AutofitColumn(&table, column);
    return Seconds(from, to) * 1e6;
  }
};

// Both tables side by side, their checkpoints taken in turns, so that the load of a shared
// machine falls on both alike.
void Compare(HWND parent, Case which, const char* name) {
  SizedTable small, large;
  small.Fill(parent, 10);
  large.Fill(parent, 1000);
  std::vector<double> smallTimes, largeTimes;
  for (int i = 1; i <= kCheckpoints; ++i) {
    smallTimes.push_back(small.TimeCheckpoint(which));
    largeTimes.push_back(large.TimeCheckpoint(which));
    if (small.table.RowCount() != 10 - 1 || large.table.RowCount() != 1000 - 1) {
      std::printf("the tables left their stated sizes\n");
      return;
    }
  }
  const double a = Median(smallTimes), b = Median(largeTimes);
  std::printf("record one checkpoint, %s: 10x%d %.1f us, 1000x%d %.1f us, ratio %.2f\n", name, kBenchColumns, a,
              kBenchColumns, b, b / a);
  DestroyWindow(small.table.listView);
  DestroyWindow(large.table.listView);
}

}  // namespace

int wmain() {
  HWND parent = CreateBenchParent();
  if (!parent) return 1;
  Compare(parent, Case::kSteady, "steady");
  Compare(parent, Case::kAfterRestart, "after a restart removed a row");
  Compare(parent, Case::kFullMeasurement, "full measurement forced");
  DestroyWindow(parent);
  return 0;
}
