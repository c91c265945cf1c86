// Reading a list view back the way a test checks it: titles, alignment, cells, header
// formats, widths, and the full width measurement that every fitted column must match.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <map>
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

// The pixels of a header item's title as a header control draws it, cut down to the box
// around everything that is not background.
struct TitleInk {
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;
  bool operator==(const TitleInk& other) const {
    return width == other.width && height == other.height && pixels == other.pixels;
  }
};

// A header item's title and format (alignment, sort arrow).
struct HeaderTitle {
  std::wstring text;
  int format = 0;
};
inline HeaderTitle HeaderTitleOf(HWND list, int column) {
  wchar_t text[300] = {};
  HDITEMW item{};
  item.mask = HDI_TEXT | HDI_FORMAT;
  item.pszText = text;
  item.cchTextMax = 300;
  SendMessageW(HeaderOf(list), HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item));
  return HeaderTitle{text, item.fmt};
}

// Draws `column`'s header item of `list` as it is (title, format, font, header style) but
// `width` pixels wide, on a header of its own at the left edge, and returns the title's ink.
// The item's outer two pixels on each side hold its edges and are left out.
inline TitleInk DrawnTitleOf(HWND list, int column, int width) {
  HWND header = HeaderOf(list);
  HeaderTitle title = HeaderTitleOf(list, column);
  RECT headerRect{};
  GetClientRect(header, &headerRect);
  const int height = headerRect.bottom > 0 ? headerRect.bottom : 24;
  const int canvasWidth = width + 8;
  const DWORD style = DWORD(GetWindowLongW(header, GWL_STYLE)) & ~DWORD(WS_VISIBLE);
  HWND drawer = CreateWindowExW(0, WC_HEADERW, L"", style, 0, 0, canvasWidth, height, GetParent(list), nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  TitleInk ink;
  if (!drawer) return ink;
  SendMessageW(drawer, WM_SETFONT, SendMessageW(header, WM_GETFONT, 0, 0), FALSE);
  HDITEMW copy{};
  copy.mask = HDI_TEXT | HDI_FORMAT | HDI_WIDTH;
  copy.pszText = &title.text[0];
  copy.fmt = title.format;
  copy.cxy = width;
  SendMessageW(drawer, HDM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&copy));

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = canvasWidth;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  SendMessageW(drawer, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  GdiFlush();
  const DWORD* pixels = static_cast<const DWORD*>(bits);
  auto at = [&](int x, int y) { return COLORREF(pixels[y * canvasWidth + x] & 0xFFFFFF); };
  const COLORREF background = at(2 + width / 2, 2);
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 2; y < height - 2; ++y) {
    for (int x = 2; x < width - 2; ++x) {
      if (at(x, y) == background) continue;
      left = x < left ? x : left;
      right = x > right ? x : right;
      top = y < top ? y : top;
      bottom = y > bottom ? y : bottom;
    }
  }
  if (right >= 0) {
    ink.width = right - left + 1;
    ink.height = bottom - top + 1;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) ink.pixels.push_back(at(x, y));
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  DestroyWindow(drawer);
  return ink;
}

// Whether the header draws the column's title whole at `width`: exactly as at an ample
// width (a cut title ends in an ellipsis instead). The ample drawing of a title in a font is
// kept, since drawing is slow under Wine.
inline bool TitleDrawnWholeAt(HWND list, int column, int width) {
  HWND header = HeaderOf(list);
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(header, WM_GETFONT, 0, 0)), sizeof font, &font);
  const HeaderTitle title = HeaderTitleOf(list, column);
  const std::wstring key = title.text + L"|" + std::to_wstring(title.format) + L"|" + font.lfFaceName + L"|" +
                           std::to_wstring(font.lfHeight) + L"|" + std::to_wstring(font.lfWeight);
  static std::map<std::wstring, TitleInk> ample;
  auto found = ample.find(key);
  if (found == ample.end()) found = ample.emplace(key, DrawnTitleOf(list, column, width + 400)).first;
  return DrawnTitleOf(list, column, width) == found->second;
}
inline bool TitleDrawnWhole(HWND list, int column) { return TitleDrawnWholeAt(list, column, WidthOf(list, column)); }

// The narrowest width from `from` up at which the header draws the column's title whole.
inline int WholeTitleWidthFrom(HWND list, int column, int from) {
  int width = from;
  while (width < from + 100 && !TitleDrawnWholeAt(list, column, width)) ++width;
  return width;
}

// The full measurement with the list view's own messages: the wider of the title fit and the
// cells fit, with a temporary last column so that the measured column is never the last
// (the last one would get the control's remaining width). A title fit that the header would
// draw cut is raised to the narrowest width at which it is drawn whole. The column's width is
// put back.
inline int ReferenceWidthOf(HWND list, int column) {
  const int before = WidthOf(list, column);
  const int columns = ColumnsOf(list);
  LVCOLUMNW temporary{};
  SendMessageW(list, LVM_INSERTCOLUMNW, columns, reinterpret_cast<LPARAM>(&temporary));
  SendMessageW(list, LVM_SETCOLUMNWIDTH, column, LVSCW_AUTOSIZE_USEHEADER);
  const int title = WholeTitleWidthFrom(list, column, WidthOf(list, column));
  SendMessageW(list, LVM_SETCOLUMNWIDTH, column, LVSCW_AUTOSIZE);
  const int cells = WidthOf(list, column);
  SendMessageW(list, LVM_DELETECOLUMN, columns, 0);
  SendMessageW(list, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(before, 0));
  return title > cells ? title : cells;
}
