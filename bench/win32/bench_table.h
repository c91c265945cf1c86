// What the Windows benchmarks share: a list view styled as the main window makes it, a race
// table filled the way races fill it, and the clock and median they report with.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "monitor/format.h"
#include "table/race_table.h"
#include "table/win32/list_view_table.h"

constexpr int kBenchColumns = 60;  // Race, 19 checkpoints of three cells, Race Time, Top Speed

inline HWND CreateBenchList(HWND parent) {
  HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"",
                              WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_AUTOARRANGE |
                                  LVS_EDITLABELS,
                              0, 0, 1200, 700, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  const LPARAM ex = LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP;
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
  SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  return list;
}

// The parent of the benchmark list views, never shown.
inline HWND CreateBenchParent() {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  return CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 1220, 720, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// One race's cells: checkpoint k writes "Sector k", "CP k", "Speed CPk", with values that
// differ from race to race in no particular order.
inline void WriteBenchCheckpoint(ListViewTable& table, int race, int k) {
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

// A race table of `rows` rows x 60 columns, as races fill it.
inline void FillBenchTable(ListViewTable& table, int rows) {
  ColumnCursor = 0;
  for (int race = 1; race <= rows; ++race) {
    AddRaceRow(&table, race);
    for (int k = 1; k <= (kBenchColumns - 1) / 3; ++k) WriteBenchCheckpoint(table, race, k);
    SetRaceCell(&table, race, u"Race Time", u"1:00.000");
    SetRaceCell(&table, race, u"Top Speed", u"312 km/h");
  }
}

inline LARGE_INTEGER BenchNow() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now;
}

inline double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

inline double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}
