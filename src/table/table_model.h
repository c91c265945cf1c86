// The race table as the table operations see it: columns, rows, cells, item data, header
// arrows and width fitting. The Windows layer implements it on the real list view; native
// tests use an in-memory table.
#pragma once
#include <cstdint>

constexpr int kHeaderSortUp = 0x400;    // HDF_SORTUP
constexpr int kHeaderSortDown = 0x200;  // HDF_SORTDOWN
constexpr int kCellUnits = 256;         // titles and cells are read into 256 units, at most 254 characters

class TableModel;

// The order of two rows for a sort: negative when row1 goes first.
using RowComparison = int (*)(TableModel* table, int row1, int row2, intptr_t sortParam);

class TableModel {
 public:
  virtual ~TableModel() = default;
  virtual int ColumnCount() = 0;
  virtual int RowCount() = 0;
  // Inserts a column titled `title`, left-aligned or centred, width 0. Returns its position or -1.
  virtual int InsertColumn(int position, const char16_t* title, bool leftAligned) = 0;
  // Reads a title into 256 units (at most 254 characters). False on failure.
  virtual bool GetColumnTitle(int position, char16_t (&title)[kCellUnits]) = 0;
  virtual void SetColumnTitle(int position, const char16_t* title) = 0;
  virtual void DeleteColumn(int position) = 0;
  // Appends a row with label, image 0 and item data. Returns its position or -1.
  virtual int AppendRow(const char16_t* label, int32_t itemData) = 0;
  virtual void EnsureVisible(int row) = 0;
  // Item data of a row (the race number it was added with).
  virtual int32_t RowItemData(int row) = 0;
  virtual void SetCell(int row, int column, const char16_t* text) = 0;
  // Reads a cell into 256 units (at most 254 characters); a failed read gives false.
  virtual bool GetCell(int row, int column, char16_t (&text)[kCellUnits]) = 0;
  virtual bool DeleteRow(int row) = 0;
  virtual bool DeleteAllRows() = 0;
  // Header format bits of a column (HDF_SORTUP / HDF_SORTDOWN among others). False on failure.
  virtual bool GetHeaderFormat(int column, int& format) = 0;
  virtual void SetHeaderFormat(int column, int format) = 0;
  // Makes column i as wide as the wider of its title and its widest cell.
  virtual void FitColumn(int column) = 0;
  virtual int ColumnWidth(int column) = 0;
  // Reorders the rows stably by `compare` with the sort parameter. False when the sort failed.
  virtual bool SortRows(RowComparison compare, intptr_t sortParam) = 0;
  // A number that names the row for as long as it exists, wherever sorting moves it.
  virtual uint32_t RowId(int row) = 0;
  // Draws the row with this identity again, whenever its look changed but not its texts.
  virtual void RepaintRow(uint32_t rowId) = 0;
};
