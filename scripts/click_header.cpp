// Clicks a column header of a running Lapscope with the mouse, as a user would, for the
// screenshots of the README. Not part of the program; scripts/screenshot-sorted.sh builds
// and runs it in Lapscope's Wine prefix.
// Usage: click_header.exe TITLE [CLICKS]   (exit code 0 when every click was made)
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "e2e_support.h"

static void Click(int x, int y) {
  SetCursorPos(x, y);
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, input, sizeof(INPUT));
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fwprintf(stderr, L"usage: click_header TITLE [CLICKS]\n");
    return 2;
  }
  const int clicks = argc > 2 ? _wtoi(argv[2]) : 1;
  HWND main = FindWindowW(L"LAPSCOPE", nullptr);
  DWORD processId = 0;
  if (main) GetWindowThreadProcessId(main, &processId);
  const e2e::LapscopeWindow window = e2e::FindControls(main);
  e2e::RemoteReader reader(processId);
  if (!window.raceTable || !reader.ok()) {
    std::fwprintf(stderr, L"click_header: no Lapscope window\n");
    return 1;
  }

  // The header's items lie side by side from its left edge, each as wide as its column.
  const std::vector<std::wstring> titles = reader.ColumnTitles(window.raceTable);
  int left = 0, width = -1;
  for (size_t i = 0; i < titles.size(); ++i) {
    const int w = int(SendMessageW(window.raceTable, LVM_GETCOLUMNWIDTH, i, 0));
    if (titles[i] == argv[1]) {
      width = w;
      break;
    }
    left += w;
  }
  HWND header = reinterpret_cast<HWND>(SendMessageW(window.raceTable, LVM_GETHEADER, 0, 0));
  RECT headerRect{};
  if (width <= 0 || !header || !GetWindowRect(header, &headerRect) || headerRect.left + left + width > headerRect.right) {
    std::fwprintf(stderr, L"click_header: no visible column \"%ls\"\n", argv[1]);
    return 1;
  }
  const int x = headerRect.left + left + width / 2;
  const int y = (headerRect.top + headerRect.bottom) / 2;

  SetForegroundWindow(main);
  Sleep(300);
  for (int i = 0; i < clicks; ++i) {
    Click(x, y);
    Sleep(800);  // longer than a double click, so that each click counts as one
  }
  // Say what the table shows now: the race numbers from top to bottom.
  for (const std::vector<std::wstring>& row : reader.Cells(window.raceTable)) {
    std::wprintf(L"%ls ", row.empty() ? L"" : row[0].c_str());
  }
  std::wprintf(L"\n");
  return 0;
}
