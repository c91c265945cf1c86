// The race table on the real list view: the TableModel of the Windows build.
#pragma once
#include <windows.h>

#include <vector>

#include "table/table_model.h"

// A change of columns from one column on moves and changes only what lies right of that
// column's left edge. The list view and its header redraw more than that (the header all of
// itself for any change of an item, the list view all of itself when redrawing is switched
// back on, and its header with it), and each drawing of the themed header costs milliseconds
// under Wine, at every checkpoint of a first race on a map. So when a change is done, each of
// the two is left to draw what waited before the change and the part right of that edge;
// everything when the client area or the scroll position moved.
class ColumnChange {
 public:
  ColumnChange() = default;
  ColumnChange(const ColumnChange&) = delete;
  ColumnChange& operator=(const ColumnChange&) = delete;
  ~ColumnChange() { Forget(); }
  // Notes what waits to be drawn and where column `first` begins.
  void Begin(HWND listView, int first);
  // Another change, from column `first` on.
  void Widen(int first);
  // Leaves the list view and its header with what is theirs to draw again.
  void Done();
  bool Active() const { return listPending_ != nullptr; }

 private:
  void Forget();
  POINT HeaderPlace() const;
  int LeftEdge(int first) const;
  static void Leave(HWND window, HRGN pending, const RECT& changed);

  HWND listView_ = nullptr, header_ = nullptr;
  HRGN listPending_ = nullptr, headerPending_ = nullptr;
  RECT client_{};
  POINT headerAt_{};
  int from_ = 0;
};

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
  void RepaintRow(uint32_t rowId) override;
  // Every column as wide as the wider of its title and its widest cell, in one measurement,
  // in the list view's font as it is now.
  void FitAllColumns();
  // While held (the writes of one telemetry update), the column changes keep the list view's
  // redrawing off and are drawn together when released.
  void HoldColumnDrawing();
  void ReleaseColumnDrawing();

 private:
  // What the last full measurement of a column found, kept so that a cell written into a
  // big table widens its column without the list view measuring every row again.
  struct ColumnFit {
    bool known = false;  // width and cellsWidth are exact for the column as it is now
    int width = 0;       // the width set: the wider of the title fit and the cells fit
    int cellsWidth = 0;  // the cells fit (LVSCW_AUTOSIZE) alone
  };
  void StartColumnChange(int first);
  void EndColumnChange();
  void SyncFits();
  void ForgetFits();
  void FullFit(int first, int last);
  int WholeTitleWidth(int column);
  int CellFitWidth(const wchar_t* text);
  int MeasuredCellWidth(int row, int column);
  void InvalidateRow(uint32_t rowId);

  std::vector<ColumnFit> fits_;
  HWND fitsFor_ = nullptr;  // the list view the fits were taken on
  int fitsRows_ = 0;        // its row count as the fits know it
  int cellMargin_ = -1;     // what LVSCW_AUTOSIZE adds to a text's width; -1 until measured
  bool holding_ = false;    // column changes wait for ReleaseColumnDrawing
  bool redrawOff_ = false;  // the list view's redrawing is off for a column change
  ColumnChange change_;
  std::vector<uint32_t> rowsToRepaint_;  // rows whose look changed during a column change
};

// The one race table of the program, bound to the list view when the main window creates it.
extern ListViewTable RaceTableView;
