// Reading a list view back the way a test checks it: titles, alignment, cells, header
// formats, widths, and the full width measurement that every fitted column must match.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

inline HWND HeaderOf(HWND list) { return reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)); }

inline int ColumnsOf(HWND list) { return static_cast<int>(SendMessageW(HeaderOf(list), HDM_GETITEMCOUNT, 0, 0)); }

inline std::wstring TitleOf(HWND list, int column) {
  wchar_t text[300] = {};
  LVCOLUMNW c{};
  c.mask = LVCF_TEXT;
  c.pszText = text;
  c.cchTextMax = 300;
  SendMessageW(list, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&c));
  return text;
}

inline std::vector<std::wstring> TitlesOf(HWND list) {
  std::vector<std::wstring> titles;
  for (int column = 0; column < ColumnsOf(list); ++column) titles.push_back(TitleOf(list, column));
  return titles;
}

inline int AlignmentOf(HWND list, int column) {
  LVCOLUMNW c{};
  c.mask = LVCF_FMT;
  SendMessageW(list, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(&c));
  return c.fmt & LVCFMT_JUSTIFYMASK;
}

inline std::wstring CellOf(HWND list, int row, int column) {
  wchar_t text[300] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 300;
  SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  return text;
}

inline std::vector<std::wstring> RowOf(HWND list, int row) {
  std::vector<std::wstring> cells;
  for (int column = 0; column < ColumnsOf(list); ++column) cells.push_back(CellOf(list, row, column));
  return cells;
}

inline int HeaderFormatOf(HWND list, int column) {
  HDITEMW item{};
  item.mask = HDI_FORMAT;
  SendMessageW(HeaderOf(list), HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item));
  return item.fmt;
}

inline int WidthOf(HWND list, int column) {
  return static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0));
}

// The full measurement with the list view's own messages: the wider of the title fit and the
// cells fit, with a temporary last column so that the measured column is never the last
// (the last one would get the control's remaining width). The column's width is put back.
inline int ReferenceWidthOf(HWND list, int column) {
  const int before = WidthOf(list, column);
  const int columns = ColumnsOf(list);
  LVCOLUMNW temporary{};
  SendMessageW(list, LVM_INSERTCOLUMNW, columns, reinterpret_cast<LPARAM>(&temporary));
  SendMessageW(list, LVM_SETCOLUMNWIDTH, column, LVSCW_AUTOSIZE_USEHEADER);
  const int title = WidthOf(list, column);
  SendMessageW(list, LVM_SETCOLUMNWIDTH, column, LVSCW_AUTOSIZE);
  const int cells = WidthOf(list, column);
  SendMessageW(list, LVM_DELETECOLUMN, columns, 0);
  SendMessageW(list, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(before, 0));
  return title > cells ? title : cells;
}
