// The race table on the real list view: the TableModel of the Windows build.
#pragma once
#include <windows.h>

#include <vector>

#include "table/table_model.h"

class ListViewTable : public TableModel {
 public:
  HWND listView = nullptr;
  int ColumnCount() override;
  int RowCount() override;
  int InsertColumn(int position, const char16_t* title, bool leftAligned) override;
  bool GetColumnTitle(int position, char16_t (&title)[kCellUnits]) override;
  void SetColumnTitle(int position, const char16_t* title) override;
  void DeleteColumn(int position) override;
  int AppendRow(const char16_t* label, int32_t itemData) override;
  void EnsureVisible(int row) override;
  int32_t RowItemData(int row) override;
  void SetCell(int row, int column, const char16_t* text) override;
  bool GetCell(int row, int column, char16_t (&text)[kCellUnits]) override;
  bool DeleteRow(int row) override;
  bool DeleteAllRows() override;
  bool GetHeaderFormat(int column, int& format) override;
  void SetHeaderFormat(int column, int format) override;
  void FitColumn(int column) override;
  int ColumnWidth(int column) override;
  bool SortRows(RowComparison compare, intptr_t sortParam) override;
  uint32_t RowId(int row) override;
  void RepaintRows() override;
  // Every column as wide as the wider of its title and its widest cell, in one measurement.
  void FitAllColumns();

 private:
  // What the last full measurement of a column found, kept so that a cell written into a
  // big table widens its column without the list view measuring every row again.
  struct ColumnFit {
    bool known = false;  // width and cellsWidth are exact for the column as it is now
    int width = 0;       // the width set: the wider of the title fit and the cells fit
    int cellsWidth = 0;  // the cells fit (LVSCW_AUTOSIZE) alone
  };
  void SyncFits();
  void ForgetFits();
  void FullFit(int first, int last);
  int CellFitWidth(const wchar_t* text);
  int MeasuredCellWidth(int row, int column);

  std::vector<ColumnFit> fits_;
  HWND fitsFor_ = nullptr;  // the list view the fits were taken on
  int fitsRows_ = 0;        // its row count as the fits know it
  int cellMargin_ = -1;     // what LVSCW_AUTOSIZE adds to a text's width; -1 until measured
};

// The one race table of the program, bound to the list view when the main window creates it.
extern ListViewTable RaceTableView;
