// Opens the race chart of a running Lapscope for a row of its table, as View > Race Chart does
// for the selected row, and rests the mouse over the chart's panes so that the cursor and its
// read-out show, for the README's picture of the chart. Not part of the program;
// scripts/screenshot-chart.sh builds and runs it in Lapscope's Wine prefix.
// Usage: open_race_chart.exe ROW [ACROSS]   ROW counts from 0 down the table; ACROSS is where
// the mouse rests, in per cent of the panes' width (default 25). Prints the read-out; exit code
// 0 once the chart shows one.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "e2e_support.h"
#include "resource.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fwprintf(stderr, L"usage: open_race_chart ROW [ACROSS]\n");
    return 2;
  }
  const int row = _wtoi(argv[1]);
  const int across = argc > 2 ? _wtoi(argv[2]) : 25;
  HWND main = FindWindowW(L"LAPSCOPE", nullptr);
  DWORD processId = 0;
  if (main) GetWindowThreadProcessId(main, &processId);
  const e2e::LapscopeWindow window = e2e::FindControls(main);
  e2e::RemoteReader reader(processId);
  RECT rowRect{};
  if (!window.raceTable || !reader.ok() || !reader.RowRect(window.raceTable, row, rowRect)) {
    std::fwprintf(stderr, L"open_race_chart: no Lapscope window with a row %d\n", row);
    return 1;
  }

  // The row selected with a click, then the View menu's command, as the menu sends it.
  e2e::BringToForeground(main);
  e2e::ClickAt(window.raceTable, rowRect.left + 40, (rowRect.top + rowRect.bottom) / 2);
  SendMessageW(main, WM_COMMAND, MAKEWPARAM(IDM_RACE_CHART, 0), 0);
  HWND chart = e2e::WaitForTopWindow(processId, L"LapscopeRaceChart", L"Race Chart - Lapscope");
  if (!chart) {
    std::fwprintf(stderr, L"open_race_chart: the chart did not open\n");
    return 1;
  }

  HWND panes = GetDlgItem(chart, IDC_CHART_PANES);
  RECT client{};
  GetClientRect(panes, &client);
  std::wstring readout;
  const bool shown = e2e::WaitUntil([&] {
    e2e::MoveMouseTo(panes, client.right * across / 100, client.bottom / 2);
    readout = e2e::WindowText(GetDlgItem(chart, IDC_CHART_READOUT));
    return !readout.empty();
  }, 10000);
  for (wchar_t& c : readout) {
    if (c == L'\r' || c == L'\n') c = L' ';
  }
  std::wprintf(L"%ls\n", readout.c_str());
  return shown ? 0 : 1;
}
