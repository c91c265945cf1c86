// Time to record one checkpoint (its three cells, each with the autofit of its column) into
// a race table of 10 rows and of 1000 rows, both 60 columns wide, on the real list view.
// Prints the median of many checkpoints for each size and their ratio. A second pair of
// figures forces the list view's full measurement of every column, for comparison.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "monitor/format.h"
#include "table/race_table.h"
#include "table/win32/list_view_table.h"

namespace {

constexpr int kColumns = 60;
constexpr int kCheckpoints = 200;

HWND CreateList(HWND parent) {
  HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_AUTOARRANGE |
                                  LVS_EDITLABELS,
                              0, 0, 1200, 700, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  const LPARAM ex = LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP;
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
  SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  return list;
}

// One race's cells: checkpoint k writes "Sector k", "CP k", "Speed CPk".
void WriteCheckpoint(ListViewTable& table, int race, int k) {
  char16_t title[kCellUnits];
  char16_t text[kCellUnits];
  FormatText(title, kCellUnits, u"Sector %d", k);
  FormatText(text, kCellUnits, u"0:%02d.%03d", (race + k) % 60, (race * 37 + k) % 1000);
  SetRaceCell(&table, race, title, text);
  FormatText(title, kCellUnits, u"CP %d", k);
  FormatText(text, kCellUnits, u"%d:%02d.%03d", k / 2, (race * 7 + k) % 60, (race * 13) % 1000);
  SetRaceCell(&table, race, title, text);
  FormatText(title, kCellUnits, u"Speed CP%d", k);
  FormatText(text, kCellUnits, u"%d km/h", 100 + (race * 11 + k) % 250);
  SetRaceCell(&table, race, title, text);
}

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// A race table of `rows` rows x 60 columns, as races fill it.
void FillTable(ListViewTable& table, int rows) {
  ColumnCursor = 0;
  for (int race = 1; race <= rows; ++race) {
    AddRaceRow(&table, race);
    for (int k = 1; k <= (kColumns - 1) / 3; ++k) WriteCheckpoint(table, race, k);
    SetRaceCell(&table, race, u"Race Time", u"1:00.000");
    SetRaceCell(&table, race, u"Top Speed", u"312 km/h");
  }
}

// Microseconds to record the first checkpoint of a new race.
double TimeCheckpoint(ListViewTable& table, int race, bool fullMeasurement) {
  AddRaceRow(&table, race);
  if (fullMeasurement) {
    // A width that no fit gives makes every column measure all its rows again.
    for (int column = 1; column <= 3; ++column) SendMessageW(table.listView, LVM_SETCOLUMNWIDTH, column, 1);
  }
  LARGE_INTEGER from, to;
  QueryPerformanceCounter(&from);
  WriteCheckpoint(table, race, 1);
  QueryPerformanceCounter(&to);
  return Seconds(from, to) * 1e6;
}

double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// Both tables side by side, their checkpoints taken in turns, so that the load of a shared
// machine falls on both alike.
void Compare(HWND parent, bool fullMeasurement) {
  ListViewTable small, large;
  small.listView = CreateList(parent);
  large.listView = CreateList(parent);
  FillTable(small, 10);
  FillTable(large, 1000);
  std::vector<double> smallTimes, largeTimes;
  for (int i = 1; i <= kCheckpoints; ++i) {
    smallTimes.push_back(TimeCheckpoint(small, 10 + i, fullMeasurement));
    largeTimes.push_back(TimeCheckpoint(large, 1000 + i, fullMeasurement));
  }
  const double a = Median(smallTimes), b = Median(largeTimes);
  std::printf("record one checkpoint%s: 10x%d %.1f us, 1000x%d %.1f us, ratio %.2f\n",
              fullMeasurement ? " (full measurement forced)" : "", kColumns, a, kColumns, b, b / a);
  DestroyWindow(small.listView);
  DestroyWindow(large.listView);
}

}  // namespace

int wmain() {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 1220, 720, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!parent) return 1;
  Compare(parent, false);
  Compare(parent, true);
  DestroyWindow(parent);
  return 0;
}
