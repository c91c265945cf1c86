#include "table/win32/race_table_notify.h"

LRESULT HandleRaceTableNotify(NMHDR*) {
  // Sorting, the empty-table prompt and label editing are handled here once the table has them.
  return 0;
}
