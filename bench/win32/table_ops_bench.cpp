// Time to export and to sort a race table of 100, 300 and 1000 rows, 60 columns wide, on the
// real list view. Export is timed twice: the bytes alone (WriteRaceTable) and the whole of
// ExportRaceTable, which also writes a new file beside the target and moves it over it.
// Sorting is a header click (SortByColumn) on RaceTableView, on three kinds of column; the
// clicks alternate between ascending and descending as the user's would. Each figure is the
// median of several runs, with its growth against the 100-row table.
#include <cstdio>
#include <string>
#include <vector>

#include "bench_table.h"
#include "monitor/monitor.h"
#include "table/export.h"
#include "table/sorting.h"
#include "table/win32/export_file.h"

namespace {

constexpr int kSizes[] = {100, 300, 1000};
constexpr int kSizeCount = sizeof kSizes / sizeof kSizes[0];
constexpr int kExportRuns = 9;
constexpr int kSortRuns = 8;

// Columns clicked: the race numbers (already in order), a sector time, a checkpoint speed.
struct SortedColumn {
  const char* name;
  int position;
};
constexpr SortedColumn kSortedColumns[] = {{"Race", 0}, {"Sector 1", 1}, {"Speed CP10", 30}};
constexpr int kSortedColumnCount = sizeof kSortedColumns / sizeof kSortedColumns[0];

struct Figures {
  double bytesMs = 0;
  double exportMs = 0;
  size_t fileBytes = 0;
  double sortMs[kSortedColumnCount] = {};
};

bool SetExportPath(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  const DWORD n = GetTempPathW(MAX_PATH, folder);
  if (n == 0 || n + wcslen(name) >= kPathUnits) return false;
  std::wstring path = std::wstring(folder) + name;
  for (size_t i = 0; i <= path.size(); ++i) Exporting.ExportFileName[i] = char16_t(path.c_str()[i]);
  return true;
}

Figures Measure(int rows) {
  Figures figures;
  Sorting = SortState{};
  FillBenchTable(RaceTableView, rows);
  Outputs.RaceTable = &RaceTableView;

  std::vector<double> bytesTimes, exportTimes;
  for (int run = 0; run < kExportRuns; ++run) {
    std::string bytes;
    LARGE_INTEGER from = BenchNow();
    WriteRaceTable(&RaceTableView, true, bytes);
    bytesTimes.push_back(Seconds(from, BenchNow()) * 1e3);
    figures.fileBytes = bytes.size();

    from = BenchNow();
    if (!ExportRaceTable(nullptr, Outputs.RaceTable, true)) std::printf("export failed\n");
    exportTimes.push_back(Seconds(from, BenchNow()) * 1e3);
  }
  figures.bytesMs = Median(bytesTimes);
  figures.exportMs = Median(exportTimes);

  for (int c = 0; c < kSortedColumnCount; ++c) {
    std::vector<double> times;
    for (int run = 0; run < kSortRuns; ++run) {
      const LARGE_INTEGER from = BenchNow();
      if (!SortByColumn(&RaceTableView, kSortedColumns[c].position)) std::printf("sort failed\n");
      times.push_back(Seconds(from, BenchNow()) * 1e3);
    }
    figures.sortMs[c] = Median(times);
  }
  return figures;
}

}  // namespace

int wmain() {
  HWND parent = CreateBenchParent();
  if (!parent || !SetExportPath(L"lapscope-bench.csv")) return 1;
  Figures figures[kSizeCount];
  // Each size on a list view of its own; all stay until the end, so that no handle is reused.
  for (int s = 0; s < kSizeCount; ++s) {
    RaceTableView.listView = CreateBenchList(parent);
    figures[s] = Measure(kSizes[s]);
  }
  Outputs.RaceTable = nullptr;
  DeleteFileW(reinterpret_cast<wchar_t*>(Exporting.ExportFileName));
  DestroyWindow(parent);

  const Figures& base = figures[0];
  for (int s = 0; s < kSizeCount; ++s) {
    const Figures& f = figures[s];
    std::printf("%4d x %d: export bytes %7.2f ms (x%.1f), export to file %7.2f ms (x%.1f), %zu bytes\n",
                kSizes[s], kBenchColumns, f.bytesMs, f.bytesMs / base.bytesMs, f.exportMs,
                f.exportMs / base.exportMs, f.fileBytes);
    for (int c = 0; c < kSortedColumnCount; ++c) {
      std::printf("%4d x %d: sort by %-10s %7.2f ms (x%.1f)\n", kSizes[s], kBenchColumns, kSortedColumns[c].name,
                  f.sortMs[c], f.sortMs[c] / base.sortMs[c]);
    }
  }
  return 0;
}
