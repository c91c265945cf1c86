// An in-memory race table for the native tests: it keeps what the list view keeps (titles,
// alignment, widths, header formats, rows with label, image, item data and cells) and
// answers reads the way the list view does (at most 254 characters come back). Each
// operation can be made to fail, and widths follow a simple measure: a text is 7 units per
// character, a cell adds 12, a title 14 and column 0 the 16 of the row icon.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "table/table_model.h"

class MemoryTable : public TableModel {
 public:
  struct Column {
    std::u16string title;
    bool leftAligned = false;
    int width = 0;
    int format = 0;
  };
  struct Row {
    int32_t itemData = 0;
    uint32_t id = 0;  // unique per row, like the list view's item identity
    int image = -1;
    std::vector<std::u16string> cells;  // one per column
  };

  std::vector<Column> columns;
  std::vector<Row> rows;

  // Failure switches, each making its operation report failure and change nothing.
  bool failInsertColumn = false;
  bool failAppendRow = false;
  bool failTitleRead = false;
  bool failHeaderRead = false;
  bool failDeleteRow = false;
  bool failDeleteAllRows = false;
  bool failSort = false;

  int lastVisibleRow = -1;  // the row passed to the last EnsureVisible
  int fitCalls = 0;
  std::vector<uint32_t> repainted;  // the identities of the rows drawn again, in turn
  uint32_t nextId = 1;

  int ColumnCount() override { return static_cast<int>(columns.size()); }
  int RowCount() override { return static_cast<int>(rows.size()); }

  int InsertColumn(int position, const char16_t* title, bool leftAligned) override {
    if (failInsertColumn || position < 0) return -1;
    // Like the list view, a position beyond the end appends.
    if (position > ColumnCount()) position = ColumnCount();
    Column column;
    column.title = Cut(title);
    column.leftAligned = leftAligned;
    columns.insert(columns.begin() + position, column);
    for (Row& row : rows) row.cells.insert(row.cells.begin() + position, std::u16string());
    return position;
  }
  bool GetColumnTitle(int position, char16_t (&title)[kCellUnits]) override {
    if (failTitleRead || !HasColumn(position)) return false;
    ReadBack(columns[position].title, title);
    return true;
  }
  void SetColumnTitle(int position, const char16_t* title) override {
    if (HasColumn(position)) columns[position].title = Cut(title);
  }
  void DeleteColumn(int position) override {
    if (!HasColumn(position)) return;
    columns.erase(columns.begin() + position);
    for (Row& row : rows) row.cells.erase(row.cells.begin() + position);
  }
  int AppendRow(const char16_t* label, int32_t itemData) override {
    if (failAppendRow) return -1;
    Row row;
    row.itemData = itemData;
    row.id = nextId++;
    row.image = 0;
    row.cells.assign(columns.size(), std::u16string());
    if (!row.cells.empty()) row.cells[0] = Cut(label);
    rows.push_back(row);
    return RowCount() - 1;
  }
  void EnsureVisible(int row) override { lastVisibleRow = row; }
  int32_t RowItemData(int row) override { return HasRow(row) ? rows[row].itemData : 0; }
  void SetCell(int row, int column, const char16_t* text) override {
    if (HasRow(row) && HasColumn(column)) rows[row].cells[column] = Cut(text);
  }
  bool GetCell(int row, int column, char16_t (&text)[kCellUnits]) override {
    text[0] = 0;
    if (!HasRow(row) || !HasColumn(column)) return false;
    ReadBack(rows[row].cells[column], text);
    return true;
  }
  bool DeleteRow(int row) override {
    if (failDeleteRow || !HasRow(row)) return false;
    rows.erase(rows.begin() + row);
    return true;
  }
  bool DeleteAllRows() override {
    if (failDeleteAllRows) return false;
    rows.clear();
    return true;
  }
  bool GetHeaderFormat(int column, int& format) override {
    if (failHeaderRead || !HasColumn(column)) return false;
    format = columns[column].format;
    return true;
  }
  void SetHeaderFormat(int column, int format) override {
    if (HasColumn(column)) columns[column].format = format;
  }
  void FitColumn(int column) override {
    ++fitCalls;
    if (!HasColumn(column)) return;
    int width = TitleWidth(columns[column].title);
    for (const Row& row : rows) {
      int cell = CellWidth(row.cells[column], column == 0);
      if (cell > width) width = cell;
    }
    columns[column].width = width;
  }
  int ColumnWidth(int column) override { return HasColumn(column) ? columns[column].width : 0; }
  uint32_t RowId(int row) override { return HasRow(row) ? rows[row].id : 0; }
  void RepaintRow(uint32_t rowId) override { repainted.push_back(rowId); }
  // Orders the rows as the list view does: the comparison sees the positions from before the sort.
  bool SortRows(RowComparison compare, intptr_t sortParam) override {
    if (failSort) return false;
    std::vector<int> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return compare(this, a, b, sortParam) < 0; });
    std::vector<Row> sorted;
    for (int i : order) sorted.push_back(rows[i]);
    rows = sorted;
    return true;
  }

  // The measure behind FitColumn.
  static int TitleWidth(const std::u16string& title) { return 7 * static_cast<int>(title.size()) + 14; }
  static int CellWidth(const std::u16string& text, bool firstColumn) {
    return 7 * static_cast<int>(text.size()) + 12 + (firstColumn ? 16 : 0);
  }

  // Convenience reads for assertions, in UTF-8.
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (const Column& column : columns) titles.push_back(Utf8(column.title));
    return titles;
  }
  std::vector<std::string> Cells(int row) const {
    std::vector<std::string> cells;
    for (const std::u16string& cell : rows.at(row).cells) cells.push_back(Utf8(cell));
    return cells;
  }
  std::string Cell(int row, int column) const { return Utf8(rows.at(row).cells.at(column)); }
  std::vector<int32_t> ItemData() const {
    std::vector<int32_t> data;
    for (const Row& row : rows) data.push_back(row.itemData);
    return data;
  }

  static std::string Utf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      uint32_t c = text[i];
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
      }
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  }

 private:
  bool HasColumn(int column) const { return column >= 0 && column < static_cast<int>(columns.size()); }
  bool HasRow(int row) const { return row >= 0 && row < static_cast<int>(rows.size()); }
  // The control keeps what it is given; texts here are at most 255 units by construction.
  static std::u16string Cut(const char16_t* text) {
    std::u16string s = text ? std::u16string(text) : std::u16string();
    if (s.size() > kCellUnits - 1) s.resize(kCellUnits - 1);
    return s;
  }
  // Reads back into 256 units with a limit of 255 including the terminator.
  static void ReadBack(const std::u16string& text, char16_t (&out)[kCellUnits]) {
    size_t n = text.size() < kCellUnits - 2 ? text.size() : kCellUnits - 2;
    for (size_t i = 0; i < n; ++i) out[i] = text[i];
    out[n] = 0;
  }
};
