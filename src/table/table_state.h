// The table floor's process-wide state as one whole.
#pragma once

// Back to the state at process start: the column cursor, the adoption, the sort, the export
// and the best times.
void ResetTableState();
