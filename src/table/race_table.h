// Race-table operations, written against the table model.
#pragma once
#include <cstdint>

#include "table/best_times.h"
#include "table/table_model.h"

// Position of the column that the next SetRaceCell writes into.
extern int ColumnCursor;

// The race whose cell, written into an empty table, made the row numbered 0 there; until the
// next row is added, that race's later cells follow it into that row.
struct EmptyTableAdoption {
  bool active = false;
  int32_t raceNumber = 0;
};
extern EmptyTableAdoption Adoption;

int AddRaceRow(TableModel* table, int32_t raceNumber);
int SetRaceCell(TableModel* table, int32_t raceNumber, const char16_t* title, const char16_t* text);
// SetRaceCell for a time or speed cell, whose number is kept for the best times.
int SetRaceValueCell(TableModel* table, int32_t raceNumber, const char16_t* title, const char16_t* text,
                     const CellValue& value);
int ClearRaceTable(TableModel* table);
void AutofitColumn(TableModel* table, int column);
int FindRaceRow(TableModel* table, int32_t raceNumber);
// The row that a race's cells go to: its own, or the row numbered 0 that adopted it.
int FindRecordingRow(TableModel* table, int32_t raceNumber);
bool DeleteRaceRow(TableModel* table, int row);
