// Race-table operations: rows per race, cells at the moving column cursor, the row search
// by race number and width fitting.
#include "table/race_table.h"

#include "base/format_text.h"
#include "table/sorting.h"

int ColumnCursor = 0;
EmptyTableAdoption Adoption;

namespace {

// Titles are compared over at most 255 UTF-16 units, exactly and case-sensitively.
bool SameTitle(const char16_t* a, const char16_t* b) {
  for (int i = 0; i < kCellUnits - 1; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

}  // namespace

int AddRaceRow(TableModel* table, int32_t raceNumber) {
  if (!table) return -1;
  ColumnCursor = 0;
  Adoption = EmptyTableAdoption();
  if (table->ColumnCount() <= 0) {
    if (table->InsertColumn(0, u"Race", true) == -1) return -1;
    AutofitColumn(table, 0);
  }
  ColumnCursor += 1;

  char16_t label[kCellUnits];
  FormatText(label, kCellUnits, u"%d", raceNumber);
  int row = table->AppendRow(label, raceNumber);
  if (row == -1) return -1;
  table->EnsureVisible(row);
  // A new row ends the order that the last sort showed.
  SetSortArrow(table, 0, -1);
  return row;
}

int SetRaceCell(TableModel* table, int32_t raceNumber, const char16_t* title, const char16_t* text) {
  return SetRaceValueCell(table, raceNumber, title, text, CellValue{});
}

int SetRaceValueCell(TableModel* table, int32_t raceNumber, const char16_t* title, const char16_t* text,
                     const CellValue& value) {
  if (!table) return -1;
  int rows = table->RowCount();
  bool tableWasEmpty = rows <= 0;
  if (tableWasEmpty && AddRaceRow(table, 0) != -1) {
    rows = 1;
    Adoption.active = true;
    Adoption.raceNumber = raceNumber;
  }

  int row = FindRecordingRow(table, raceNumber);
  if (row == -1) {
    // Only the row just made for this cell may take it: when the race has no row of its
    // own, its cells must not overwrite another race's row, so this one is dropped.
    if (!tableWasEmpty) return ++ColumnCursor;
    row = rows - 1;
  }

  int columns = table->ColumnCount();
  int column = ColumnCursor;
  if (column < columns) {
    char16_t shown[kCellUnits] = {};
    if (table->GetColumnTitle(column, shown) && !SameTitle(shown, title)) {
      table->SetColumnTitle(column, title);
    }
  } else {
    table->InsertColumn(column, title, false);
  }

  if (row >= 0) table->SetCell(row, column, text);
  NoteRaceCell(table, row, column, value);
  AutofitColumn(table, column);
  ColumnCursor = column + 1;
  return ColumnCursor;
}

int ClearRaceTable(TableModel* table) {
  if (!table) return 0;
  int result = 1;
  if (table->RowCount() > 0) result = table->DeleteAllRows() ? 1 : 0;
  int columns = table->ColumnCount();
  for (int column = columns - 1; column >= 0; --column) table->DeleteColumn(column);
  ForgetBestTimes();
  return result;
}

void AutofitColumn(TableModel* table, int column) {
  if (!table) return;
  int columns = table->ColumnCount();
  if (columns <= 0 || column < 0 || column >= columns) return;
  table->FitColumn(column);
}

int FindRecordingRow(TableModel* table, int32_t raceNumber) {
  const int row = FindRaceRow(table, raceNumber);
  // A race whose table was emptied under it (Delete All) goes on in the row numbered 0 that
  // its first later cell made.
  if (row == -1 && Adoption.active && Adoption.raceNumber == raceNumber) return FindRaceRow(table, 0);
  return row;
}

int FindRaceRow(TableModel* table, int32_t raceNumber) {
  if (!table) return -1;
  int rows = table->RowCount();
  if (rows <= 0) return -1;
  // The race being written is almost always the newest, so the last row is tried first.
  if (table->RowItemData(rows - 1) == raceNumber) return rows - 1;
  for (int row = 0; row < rows - 1; ++row) {
    if (table->RowItemData(row) == raceNumber) return row;
  }
  return -1;
}

bool DeleteRaceRow(TableModel* table, int row) {
  if (!table) return false;
  const uint32_t id = table->RowId(row);
  if (!table->DeleteRow(row)) return false;
  ForgetRowId(id);
  return true;
}
