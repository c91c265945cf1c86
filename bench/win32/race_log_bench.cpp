// The race log's cost against what the polling loop already pays: the time of one append
// (building the header and line from a finished row of 60 columns, then opening the day's
// file, checking its header and writing the line) set beside the time of recording one
// checkpoint (three cells with their column fits) on the real list view, in a table of 10 rows.
// The append is timed into a log file of 10 lines and one of 1000 lines. Medians and the
// slowest of 200 each, taken in turns so that the machine's load falls on both alike.
#include <cstdio>
#include <string>
#include <vector>

#include "bench_table.h"
#include "table/race_log.h"
#include "table/win32/race_log_file.h"

namespace {

constexpr int kSamples = 200;

void Put(char16_t (&out)[kTextUnits], const char16_t* text) {
  size_t n = 0;
  for (; text[n] && n < kTextUnits - 1; ++n) out[n] = text[n];
  out[n] = 0;
}

// Microseconds to record the first checkpoint of a new race; the table is put back untimed.
double TimeCheckpoint(ListViewTable& table, int race) {
  AddRaceRow(&table, race);
  const LARGE_INTEGER from = BenchNow();
  WriteBenchCheckpoint(table, race, 1);
  const LARGE_INTEGER to = BenchNow();
  DeleteRaceRow(&table, table.RowCount() - 1);
  for (int column = 1; column <= 3; ++column) SendMessageW(table.listView, LVM_SETCOLUMNWIDTH, column, 1);
  for (int column = 1; column <= 3; ++column) AutofitColumn(&table, column);
  return Seconds(from, to) * 1e6;
}

// Microseconds for one finished race's append, from its row to the file.
double TimeAppend(ListViewTable& table, const RaceLogInfo& info, const std::wstring& folder) {
  const LARGE_INTEGER from = BenchNow();
  RaceLogEntry entry;
  MakeRaceLogEntry(&table, table.RowCount() - 1, kBenchColumns, info, entry);
  std::wstring path;
  const DWORD error = AppendRaceToLog(folder, entry, path);
  const LARGE_INTEGER to = BenchNow();
  if (error != ERROR_SUCCESS) std::printf("append failed: %lu\n", static_cast<unsigned long>(error));
  return Seconds(from, to) * 1e6;
}

void Report(const char* name, std::vector<double> samples) {
  const double slowest = *std::max_element(samples.begin(), samples.end());
  std::printf("%s: median %.1f us, slowest %.1f us\n", name, Median(samples), slowest);
}

}  // namespace

int wmain() {
  HWND parent = CreateBenchParent();
  if (!parent) return 1;
  ListViewTable table;
  table.listView = CreateBenchList(parent);
  FillBenchTable(table, 10);

  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  const std::wstring folder = std::wstring(base) + L"lapscope-race-log-bench-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  RaceLogInfo info;
  Put(info.Date, u"2026-03-26");
  Put(info.Time, u"14:05:09");
  Put(info.MapIdentifier, u"TestTrackA00000000000000001");
  Put(info.MapName, u"Harbour Sprint");
  Put(info.PlayerModel, u"CanyonCar");

  for (int lines : {10, 1000}) {
    // A fresh file of the stated lines (untimed), then the timed appends in turns with checkpoints.
    for (const wchar_t* name : {L"2026-03-26 Harbour Sprint.csv"}) DeleteFileW((folder + name).c_str());
    for (int i = 0; i < lines; ++i) TimeAppend(table, info, folder);
    std::vector<double> checkpoints, appends;
    for (int i = 0; i < kSamples; ++i) {
      checkpoints.push_back(TimeCheckpoint(table, 1000 + i));
      appends.push_back(TimeAppend(table, info, folder));
    }
    std::printf("log file of %d lines (then %d)\n", lines, lines + kSamples);
    Report("  record one checkpoint, 10 x 60", checkpoints);
    Report("  append one race of 60 columns", appends);
    std::printf("  append / checkpoint (medians): %.2f\n", Median(appends) / Median(checkpoints));
  }
  DeleteFileW((folder + L"2026-03-26 Harbour Sprint.csv").c_str());
  RemoveDirectoryW(folder.c_str());
  DestroyWindow(parent);
  return 0;
}
