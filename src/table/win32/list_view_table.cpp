// The race table on the report-view list view. Every model operation is one or a few
// list-view (or header) messages; the only logic of its own is the width fitting, which
// keeps what it measured so that a new cell in a big table is fitted without the list view
// measuring every row again.
#include "table/win32/list_view_table.h"

#include <commctrl.h>

#include <algorithm>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text passes between core and Windows as is");

ListViewTable RaceTableView;

namespace {

wchar_t* Wide(const char16_t* text) { return const_cast<wchar_t*>(reinterpret_cast<const wchar_t*>(text)); }

HWND Header(HWND listView) { return reinterpret_cast<HWND>(SendMessageW(listView, LVM_GETHEADER, 0, 0)); }

void SetWidth(HWND listView, int column, int width) {
  SendMessageW(listView, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(width, 0));
}

// Where the rows begin in the list view's client area: below its header.
int RowsTop(HWND listView) {
  HWND header = Header(listView);
  RECT r{};
  if (!header || !(GetWindowLongPtrW(header, GWL_STYLE) & WS_VISIBLE) || !GetWindowRect(header, &r)) return 0;
  MapWindowPoints(nullptr, listView, reinterpret_cast<POINT*>(&r), 2);
  return std::max(0L, r.bottom);
}

}  // namespace

// ---- What a change of columns leaves to be drawn again --------------------------------

void ColumnChange::Begin(HWND listView, int first) {
  Forget();
  listView_ = listView;
  header_ = Header(listView);
  listPending_ = CreateRectRgn(0, 0, 0, 0);
  headerPending_ = CreateRectRgn(0, 0, 0, 0);
  if (!listPending_ || !headerPending_ || !header_) {
    Forget();
    return;
  }
  GetUpdateRgn(listView_, listPending_, FALSE);
  GetUpdateRgn(header_, headerPending_, FALSE);
  GetClientRect(listView_, &client_);
  headerAt_ = HeaderPlace();
  from_ = LeftEdge(first);
}

void ColumnChange::Widen(int first) {
  if (Active()) from_ = std::min(from_, LeftEdge(first));
}

void ColumnChange::Done() {
  if (!Active()) return;
  RECT client;
  GetClientRect(listView_, &client);
  const POINT headerAt = HeaderPlace();
  // Columns that now end left of where the change began leave empty table there.
  int from = std::min(from_, LeftEdge(-1));
  if (!EqualRect(&client, &client_) || headerAt.x != headerAt_.x || headerAt.y != headerAt_.y) from = client.left;
  // The rows below the header; the header draws its own part (a list view need not clip
  // its children, and its paint would cover the header's pixels).
  Leave(listView_, listPending_, RECT{from, RowsTop(listView_), client.right, client.bottom});
  RECT inHeader{from, 0, client.right, 0};
  MapWindowPoints(listView_, header_, reinterpret_cast<POINT*>(&inHeader), 2);
  RECT headerClient;
  GetClientRect(header_, &headerClient);
  inHeader.top = headerClient.top;
  inHeader.bottom = headerClient.bottom;
  inHeader.right = std::max(inHeader.right, headerClient.right);
  Leave(header_, headerPending_, inHeader);
  Forget();
}

void ColumnChange::Forget() {
  if (listPending_) DeleteObject(listPending_);
  if (headerPending_) DeleteObject(headerPending_);
  listPending_ = headerPending_ = nullptr;
  listView_ = header_ = nullptr;
}

POINT ColumnChange::HeaderPlace() const {
  POINT at{0, 0};
  MapWindowPoints(header_, listView_, &at, 1);
  return at;
}

// The left edge of column `first` in the list view's client area; the right end of the
// columns when there is no such column (or for -1).
int ColumnChange::LeftEdge(int first) const {
  const int count = static_cast<int>(SendMessageW(header_, HDM_GETITEMCOUNT, 0, 0));
  if (first < 0) first = count;
  RECT item{};
  if (count <= 0 || !SendMessageW(header_, HDM_GETITEMRECT, std::min(first, count - 1), reinterpret_cast<LPARAM>(&item)))
    return 0;
  return HeaderPlace().x + (first < count ? item.left : item.right);
}

// Nothing but what waited before and `changed` is left to draw in `window`.
void ColumnChange::Leave(HWND window, HRGN pending, const RECT& changed) {
  RedrawWindow(window, nullptr, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
  RedrawWindow(window, nullptr, pending, RDW_INVALIDATE | RDW_ERASE | RDW_NOCHILDREN);
  if (changed.right > changed.left && changed.bottom > changed.top)
    RedrawWindow(window, &changed, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_NOCHILDREN);
}

// ---- The list view's own drawing around column changes ---------------------------------

// Column changes are made with the list view's redrawing off: otherwise each one redraws its
// scroll bar, a few milliseconds under Wine.
void ListViewTable::StartColumnChange(int first) {
  if (redrawOff_) {
    change_.Widen(first);
    return;
  }
  change_.Begin(listView, first);
  SendMessageW(listView, WM_SETREDRAW, FALSE, 0);
  redrawOff_ = true;
}

void ListViewTable::EndColumnChange() {
  if (holding_ || !redrawOff_) return;
  redrawOff_ = false;
  SendMessageW(listView, WM_SETREDRAW, TRUE, 0);
  if (change_.Active()) {
    change_.Done();
  } else {
    // Nothing could be noted before the change (no header, no region): all of it is drawn.
    RedrawWindow(listView, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  }
  for (uint32_t rowId : rowsToRepaint_) InvalidateRow(rowId);
  rowsToRepaint_.clear();
}

void ListViewTable::HoldColumnDrawing() { holding_ = true; }

void ListViewTable::ReleaseColumnDrawing() {
  holding_ = false;
  EndColumnChange();
}

int ListViewTable::ColumnCount() {
  HWND header = Header(listView);
  if (!header) return 0;
  int count = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
  return count < 0 ? 0 : count;
}

int ListViewTable::RowCount() { return static_cast<int>(SendMessageW(listView, LVM_GETITEMCOUNT, 0, 0)); }

int ListViewTable::InsertColumn(int position, const char16_t* title, bool leftAligned) {
  SyncFits();
  LVCOLUMNW column{};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  column.fmt = leftAligned ? LVCFMT_LEFT : LVCFMT_CENTER;
  column.cx = 0;
  column.pszText = Wide(title);
  column.iSubItem = position;
  StartColumnChange(position);
  int at = static_cast<int>(SendMessageW(listView, LVM_INSERTCOLUMNW, position, reinterpret_cast<LPARAM>(&column)));
  EndColumnChange();
  if (at >= 0 && at <= static_cast<int>(fits_.size())) fits_.insert(fits_.begin() + at, ColumnFit{});
  return at;
}

bool ListViewTable::GetColumnTitle(int position, char16_t (&title)[kCellUnits]) {
  title[0] = 0;
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT;
  column.pszText = reinterpret_cast<wchar_t*>(title);
  column.cchTextMax = kCellUnits - 1;
  return SendMessageW(listView, LVM_GETCOLUMNW, position, reinterpret_cast<LPARAM>(&column)) != 0;
}

void ListViewTable::SetColumnTitle(int position, const char16_t* title) {
  SyncFits();
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT;
  column.pszText = Wide(title);
  SendMessageW(listView, LVM_SETCOLUMNW, position, reinterpret_cast<LPARAM>(&column));
  if (position >= 0 && position < static_cast<int>(fits_.size())) fits_[position].known = false;
}

void ListViewTable::DeleteColumn(int position) {
  SyncFits();
  if (SendMessageW(listView, LVM_DELETECOLUMN, position, 0) && position >= 0 &&
      position < static_cast<int>(fits_.size())) {
    fits_.erase(fits_.begin() + position);
  }
}

int ListViewTable::AppendRow(const char16_t* label, int32_t itemData) {
  SyncFits();
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  item.iItem = RowCount();
  item.iSubItem = 0;
  item.iImage = 0;
  item.lParam = static_cast<LPARAM>(itemData);  // sign-extended into the pointer-sized field
  item.pszText = Wide(label);
  int row = static_cast<int>(SendMessageW(listView, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  if (row != -1) {
    // The new row's other cells are empty and change no fit; its label is in column 0.
    fitsRows_ = RowCount();
    if (!fits_.empty()) fits_[0].known = false;
  }
  return row;
}

void ListViewTable::EnsureVisible(int row) { SendMessageW(listView, LVM_ENSUREVISIBLE, row, FALSE); }

int32_t ListViewTable::RowItemData(int row) {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  if (!SendMessageW(listView, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return 0;
  return static_cast<int32_t>(item.lParam);
}

// A cell keeps its column's fit only while both the text it replaces and its own text are
// short enough to be read and measured whole; longer ones are left to the full measurement.
void ListViewTable::SetCell(int row, int column, const char16_t* text) {
  SyncFits();
  bool tracked = column > 0 && column < static_cast<int>(fits_.size()) && fits_[column].known;
  int oldWidth = 0;
  if (tracked) {
    // The text replaced may have been the widest one; read it before it goes.
    wchar_t old[kCellUnits] = {};
    LVITEMW current{};
    current.iSubItem = column;
    current.pszText = old;
    current.cchTextMax = kCellUnits;
    LRESULT oldLength = SendMessageW(listView, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&current));
    tracked = oldLength < kCellUnits - 1;
    oldWidth = CellFitWidth(old);
  }

  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = Wide(text);
  if (!SendMessageW(listView, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item))) return;
  if (column < 0 || column >= static_cast<int>(fits_.size())) return;

  size_t length = 0;
  while (length < kCellUnits - 1 && text[length]) ++length;
  tracked = tracked && length < kCellUnits - 1;
  ColumnFit& fit = fits_[column];
  const int newWidth = tracked ? CellFitWidth(reinterpret_cast<const wchar_t*>(text)) : 0;
  if (!tracked || (oldWidth >= fit.cellsWidth && newWidth < oldWidth)) {
    fit.known = false;  // the widest cell may have shrunk: measure in full next time
  } else if (newWidth > fit.cellsWidth) {
    fit.cellsWidth = newWidth;
  }
}

bool ListViewTable::GetCell(int row, int column, char16_t (&text)[kCellUnits]) {
  text[0] = 0;
  if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return false;
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = reinterpret_cast<wchar_t*>(text);
  item.cchTextMax = kCellUnits - 1;
  SendMessageW(listView, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  return true;
}

// A removed row takes its cells' widths with it. A column keeps its fit when the removed
// cell was narrower than its widest one, or when another row holds a cell just as wide (in a
// column of times most cells are); only then is it measured in full again. An incomplete race
// removed at a restart thus leaves the next race's checkpoints as cheap as any.
bool ListViewTable::DeleteRow(int row) {
  SyncFits();
  const int rows = RowCount();
  std::vector<bool> keep(fits_.size(), false);
  for (size_t column = 1; column < fits_.size() && row >= 0 && row < rows; ++column) {
    if (!fits_[column].known) continue;
    const int width = MeasuredCellWidth(row, int(column));
    if (width < 0) continue;
    keep[column] = width < fits_[column].cellsWidth;
    for (int other = 0; other < rows && !keep[column]; ++other) {
      if (other != row) keep[column] = MeasuredCellWidth(other, int(column)) == fits_[column].cellsWidth;
    }
  }
  bool deleted = SendMessageW(listView, LVM_DELETEITEM, row, 0) != 0;
  if (deleted) {
    for (size_t column = 0; column < fits_.size(); ++column) fits_[column].known = fits_[column].known && keep[column];
    fitsRows_ = RowCount();
  }
  return deleted;
}

bool ListViewTable::DeleteAllRows() {
  SyncFits();
  bool deleted = SendMessageW(listView, LVM_DELETEALLITEMS, 0, 0) != 0;
  ForgetFits();
  fitsRows_ = RowCount();
  return deleted;
}

bool ListViewTable::GetHeaderFormat(int column, int& format) {
  HWND header = Header(listView);
  if (!header) return false;
  HDITEMW item{};
  item.mask = HDI_FORMAT;
  if (!SendMessageW(header, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item))) return false;
  format = item.fmt;
  return true;
}

void ListViewTable::SetHeaderFormat(int column, int format) {
  HWND header = Header(listView);
  if (!header) return;
  HDITEMW item{};
  item.mask = HDI_FORMAT;
  item.fmt = format;
  SendMessageW(header, HDM_SETITEMW, column, reinterpret_cast<LPARAM>(&item));
}

// A column whose last full measurement still holds, and whose width nobody changed since,
// only ever widens by a new cell: the wider of its width and its widest cell is then exactly
// what the full measurement would give. Everything else is measured in full.
void ListViewTable::FitColumn(int column) {
  SyncFits();
  if (column > 0 && column < static_cast<int>(fits_.size())) {
    ColumnFit& fit = fits_[column];
    if (fit.known && ColumnWidth(column) == fit.width) {
      int width = fit.cellsWidth > fit.width ? fit.cellsWidth : fit.width;
      if (width != fit.width) {
        SetWidth(listView, column, width);
        fit.width = ColumnWidth(column);
        fit.known = fit.width == width;
      }
      return;
    }
  }
  FullFit(column, column);
}

int ListViewTable::ColumnWidth(int column) {
  return static_cast<int>(SendMessageW(listView, LVM_GETCOLUMNWIDTH, column, 0));
}

// The rank of every row in the new order, by its position before the sort.
static std::vector<int>* SortRanks = nullptr;

// A value that is no position of this sort ranks as equal to everything: it is never used
// to index the ranks.
static int CALLBACK CompareByRank(LPARAM position1, LPARAM position2, LPARAM) {
  const std::vector<int>& ranks = *SortRanks;
  const LPARAM rows = LPARAM(ranks.size());
  if (position1 < 0 || position1 >= rows || position2 < 0 || position2 >= rows) return 0;
  return ranks[size_t(position1)] - ranks[size_t(position2)];
}

// The order is worked out with the comparison while the rows still stand where they are:
// a list view hands row positions to LVM_SORTITEMSEX's comparison while it is moving the rows
// (Wine does), so cells read by position in the middle of its sort can belong to other rows.
// The list view then only moves the rows, each carrying its position before the sort as item
// data for the time of the sort; the race numbers are put back afterwards.
bool ListViewTable::SortRows(RowComparison compare, intptr_t sortParam) {
  const int rows = RowCount();
  std::vector<int> order(size_t(rows > 0 ? rows : 0));
  for (int r = 0; r < rows; ++r) order[size_t(r)] = r;
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return compare(this, a, b, sortParam) < 0; });
  std::vector<int> ranks(order.size());
  for (size_t i = 0; i < order.size(); ++i) ranks[size_t(order[i])] = int(i);

  std::vector<int32_t> raceNumbers(order.size());
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  bool allSet = true;
  for (int r = 0; r < rows; ++r) {
    raceNumbers[size_t(r)] = RowItemData(r);
    item.iItem = r;
    item.lParam = r;
    allSet = SendMessageW(listView, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item)) && allSet;
  }
  // A row that still carries its race number could not be told from the row at that position,
  // so when any position could not be set, no row moves.
  bool sorted = false;
  if (allSet) {
    SortRanks = &ranks;
    sorted = SendMessageW(listView, LVM_SORTITEMS, 0, reinterpret_cast<LPARAM>(CompareByRank)) != 0;
    SortRanks = nullptr;
  }
  for (int r = 0; r < rows; ++r) {
    item.iItem = r;
    if (!SendMessageW(listView, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) continue;
    // Unsorted, every row is still where it was, and the one that kept its race number has no
    // position in its item data.
    const size_t before = allSet ? size_t(item.lParam) : size_t(r);
    if (before < raceNumbers.size()) {
      item.lParam = static_cast<LPARAM>(raceNumbers[before]);
      SendMessageW(listView, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
  }
  return sorted;
}

// The list view's own item identity, which stays with the row through sorts and deletions.
uint32_t ListViewTable::RowId(int row) {
  return static_cast<uint32_t>(SendMessageW(listView, LVM_MAPINDEXTOID, row, 0));
}

// A column change leaves only what it changed to be drawn, so a row whose look changed
// meanwhile (the marks worked out again at a finish, left of the finish's new columns) waits
// until the change is done. The row is found by its identity then: it may have moved.
void ListViewTable::RepaintRow(uint32_t rowId) {
  if (redrawOff_) {
    rowsToRepaint_.push_back(rowId);
  } else {
    InvalidateRow(rowId);
  }
}

// The marks change no title: the header is left alone.
void ListViewTable::InvalidateRow(uint32_t rowId) {
  if (!listView) return;
  const int row = static_cast<int>(SendMessageW(listView, LVM_MAPIDTOINDEX, rowId, 0));
  RECT bounds{};
  bounds.left = LVIR_BOUNDS;
  if (row < 0 || !SendMessageW(listView, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds))) return;
  bounds.top = std::max(bounds.top, LONG(RowsTop(listView)));
  if (bounds.bottom > bounds.top) RedrawWindow(listView, &bounds, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN);
}

// The list view's own measurement of columns first to last: for each the title fit and the
// cells fit, with a temporary last column in place, because the list view gives a last column
// fitted to its title all the remaining width of the control.
void ListViewTable::FullFit(int first, int last) {
  const int columns = ColumnCount();
  StartColumnChange(first);
  LVCOLUMNW temporary{};
  bool inserted =
      SendMessageW(listView, LVM_INSERTCOLUMNW, columns, reinterpret_cast<LPARAM>(&temporary)) == columns;

  if (inserted && cellMargin_ < 0) {
    // The temporary column's cells are all empty: its cells fit is the margin alone.
    SendMessageW(listView, LVM_SETCOLUMNWIDTH, columns, MAKELPARAM(LVSCW_AUTOSIZE, 0));
    cellMargin_ = ColumnWidth(columns);
  }
  for (int column = first; column <= last; ++column) {
    SendMessageW(listView, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(LVSCW_AUTOSIZE_USEHEADER, 0));
    const int titleWidth = std::max(ColumnWidth(column), WholeTitleWidth(column));
    SendMessageW(listView, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(LVSCW_AUTOSIZE, 0));
    const int cellsWidth = ColumnWidth(column);
    if (cellsWidth < titleWidth) SetWidth(listView, column, titleWidth);
    if (column > 0 && column < static_cast<int>(fits_.size())) {
      ColumnFit& fit = fits_[column];
      fit.width = ColumnWidth(column);
      fit.cellsWidth = cellsWidth;
      fit.known = inserted && cellMargin_ >= 0;
    }
  }
  SendMessageW(listView, LVM_DELETECOLUMN, columns, 0);
  EndColumnChange();
}

void ListViewTable::FitAllColumns() {
  SyncFits();
  const int columns = ColumnCount();
  if (columns > 0) FullFit(0, columns - 1);
}

// The width at which the header draws the column's title without cutting it: the title in
// the header's font, with the header's margin on either side. The list view's own title fit
// can fall a pixel short of it, and the title then ends in an ellipsis.
int ListViewTable::WholeTitleWidth(int column) {
  HWND header = Header(listView);
  wchar_t title[kCellUnits] = {};
  HDITEMW item{};
  item.mask = HDI_TEXT;
  item.pszText = title;
  item.cchTextMax = kCellUnits;
  if (!header || !SendMessageW(header, HDM_GETITEMW, column, reinterpret_cast<LPARAM>(&item)) || !title[0]) return 0;
  HDC dc = GetDC(header);
  if (!dc) return 0;
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(header, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SIZE extent{};
  const BOOL measured = GetTextExtentPoint32W(dc, title, lstrlenW(title), &extent);
  if (old) SelectObject(dc, old);
  ReleaseDC(header, dc);
  if (!measured) return 0;
  const int margin = static_cast<int>(SendMessageW(header, HDM_GETBITMAPMARGIN, 0, 0));
  return extent.cx + 2 * margin;
}

// What LVSCW_AUTOSIZE gives for the cell (row, column) alone; -1 for a text too long to be
// read whole.
int ListViewTable::MeasuredCellWidth(int row, int column) {
  wchar_t text[kCellUnits] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = kCellUnits;
  const LRESULT length = SendMessageW(listView, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
  return length < kCellUnits - 1 ? CellFitWidth(text) : -1;
}

// What LVSCW_AUTOSIZE gives a column whose widest cell is `text`.
int ListViewTable::CellFitWidth(const wchar_t* text) {
  return static_cast<int>(SendMessageW(listView, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(text))) +
         cellMargin_;
}

// Starts over on another list view; forgets every column when rows or columns came or went
// behind the model's back (the Delete command, for instance).
void ListViewTable::SyncFits() {
  if (fitsFor_ != listView) {
    fitsFor_ = listView;
    cellMargin_ = -1;
    fits_.clear();
    fitsRows_ = -1;
  }
  int rows = RowCount();
  int columns = ColumnCount();
  if (rows != fitsRows_ || columns != static_cast<int>(fits_.size())) {
    fits_.assign(columns, ColumnFit{});
    fitsRows_ = rows;
  }
}

void ListViewTable::ForgetFits() {
  for (ColumnFit& fit : fits_) fit.known = false;
}
