/*
 * Overwrites the shared state with fresh defaults, so Sorting.LastSortColumn, for one, is -1
 * again.
 */
#include "table/table_state.h"

#include "table/best_times.h"
#include "table/export.h"
#include "table/race_table.h"
#include "table/sorting.h"

void ResetTableState() {
  ColumnCursor = 0;
  Adoption = EmptyTableAdoption();
  Sorting = SortState();
  Exporting = ExportState();
  ForgetBestTimes();
  ForgetMapBests();
}
