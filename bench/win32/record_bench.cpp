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

// Median microseconds per checkpoint on a table of `rows` rows x 60 columns.
double MeasureCheckpoint(HWND parent, int rows, bool fullMeasurement) {
  ListViewTable table;
  table.listView = CreateList(parent);
  ColumnCursor = 0;
  for (int race = 1; race <= rows; ++race) {
    AddRaceRow(&table, race);
    for (int k = 1; k <= (kColumns - 1) / 3; ++k) WriteCheckpoint(table, race, k);
    SetRaceCell(&table, race, u"Race Time", u"1:00.000");
    SetRaceCell(&table, race, u"Top Speed", u"312 km/h");
  }
  std::vector<double> samples;
  for (int i = 0; i < kCheckpoints; ++i) {
    int race = rows + 1 + i;
    AddRaceRow(&table, race);
    if (fullMeasurement) {
      // A width that no fit gives makes every column measure all its rows again.
      for (int column = 1; column <= 3; ++column) SendMessageW(table.listView, LVM_SETCOLUMNWIDTH, column, 1);
    }
    LARGE_INTEGER from, to;
    QueryPerformanceCounter(&from);
    WriteCheckpoint(table, race, 1);
    QueryPerformanceCounter(&to);
    samples.push_back(Seconds(from, to) * 1e6);
  }
  DestroyWindow(table.listView);
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

}  // namespace

int wmain() {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 1220, 720, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!parent) return 1;
  for (bool full : {false, true}) {
    double small = MeasureCheckpoint(parent, 10, full);
    double large = MeasureCheckpoint(parent, 1000, full);
    std::printf("record one checkpoint%s: 10x%d %.1f us, 1000x%d %.1f us, ratio %.2f\n",
                full ? " (full measurement forced)" : "", kColumns, small, kColumns, large, large / small);
  }
  DestroyWindow(parent);
  return 0;
}
