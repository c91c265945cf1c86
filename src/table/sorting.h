// Sorting by a column and the header arrow that shows the sort.
#pragma once
#include <cstdint>

#include "table/table_model.h"

// The column of the last successful sort and the direction of the next click on it.
struct SortState {
  int LastSortColumn = -1;
  int NextSortDescending = 0;
};
extern SortState Sorting;

// The sort parameter: column in bits 0-15, direction in bits 16-31, widened with sign extension.
intptr_t MakeSortParam(int column, int descending);

// Order of two cell texts in ascending direction: non-empty before empty, shorter before
// longer, then by UTF-16 code units.
int CompareCellTexts(const char16_t* a, const char16_t* b);

// The comparison the table sort calls with two row positions and the sort parameter.
int CompareRaceCells(TableModel* table, int row1, int row2, intptr_t sortParam);

// A click on a column header: sorts up, or down when the same column was sorted up last, and
// sets the header arrow. Returns false when the sort failed.
bool SortByColumn(TableModel* table, int column);

// Shows `arrow` (kHeaderSortUp, kHeaderSortDown or 0) in the header of `column` and takes it
// off every other column; a column of -1 takes every arrow off.
void SetSortArrow(TableModel* table, int arrow, int column);
