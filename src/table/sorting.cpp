/*
 * Sorts the table's rows by the texts of one column and marks that column's header. SortByColumn
 * packs column and direction into one integer, which the table's sort passes on to
 * CompareRaceCells with two row positions. Sorting remembers the last column sorted, so that a
 * repeated click turns the direction round.
 */
#include "table/sorting.h"

#include <cstdint>

SortState Sorting;

static int TextLength(const char16_t* text) {
  int n = 0;
  while (text[n] != 0) ++n;
  return n;
}

intptr_t MakeSortParam(int column, int descending) {
  // Column 2 descending gives 0x00010002; the mask keeps a negative column out of the direction
  // bits.
  const uint32_t param = (uint32_t(descending) << 16) | (uint32_t(column) & 0xFFFFu);
  return static_cast<intptr_t>(static_cast<int32_t>(param));
}

int CompareCellTexts(const char16_t* a, const char16_t* b) {
  const int lengthA = TextLength(a);
  const int lengthB = TextLength(b);
  // Empty texts go last; among the others the shorter one first, so numbers, times and
  // speeds written without leading zeros sort in their natural order.
  if ((lengthA == 0) != (lengthB == 0)) return lengthB - lengthA;
  if (lengthA != lengthB) return lengthA - lengthB;
  for (int i = 0; i < lengthA && i < 255; ++i) {
    if (a[i] != b[i]) return int(uint16_t(a[i])) - int(uint16_t(b[i]));
  }
  return 0;
}

int CompareRaceCells(TableModel* table, int row1, int row2, intptr_t sortParam) {
  const int column = int(sortParam & 0xFFFF);
  const int descending = int((sortParam >> 16) & 0xFFFF);
  char16_t text1[kCellUnits] = {};
  char16_t text2[kCellUnits] = {};
  if (table) {
    if (!table->GetCell(row1, column, text1)) text1[0] = 0;
    if (!table->GetCell(row2, column, text2)) text2[0] = 0;
  }
  // Swapping the texts reverses the whole order, so a descending sort puts empty cells first.
  return descending ? CompareCellTexts(text2, text1) : CompareCellTexts(text1, text2);
}

bool SortByColumn(TableModel* table, int column) {
  const int descending = column == Sorting.LastSortColumn ? Sorting.NextSortDescending : 0;
  // When sorting the same column again fails, this leaves the direction unchanged for the next
  // click.
  Sorting.NextSortDescending = descending;
  if (!table || !table->SortRows(CompareRaceCells, MakeSortParam(column, descending))) return false;
  SetSortArrow(table, descending ? kHeaderSortDown : kHeaderSortUp, column);
  Sorting.LastSortColumn = column;
  Sorting.NextSortDescending = 1 - descending;
  return true;
}

void SetSortArrow(TableModel* table, int arrow, int column) {
  if (!table) return;
  for (int j = 0; j < table->ColumnCount(); ++j) {
    int format = 0;
    if (!table->GetHeaderFormat(j, format)) continue;
    // The header's other format bits must survive, so only the two arrow bits are cleared.
    int updated = format & ~(kHeaderSortUp | kHeaderSortDown);
    if (j == column) updated |= arrow & (kHeaderSortUp | kHeaderSortDown);
    if (updated != format) table->SetHeaderFormat(j, updated);
  }
}
