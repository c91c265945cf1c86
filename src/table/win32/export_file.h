// The Save As dialog for the export and the file it writes.
#pragma once
#include <windows.h>

#include "table/table_model.h"

// Nonzero when the user accepted a file name; remembers it and the chosen filter. The filter
// texts are loaded from `instance`.
int ChooseExportFile(HWND owner, HINSTANCE instance);

// Writes `table` to ExportFileName, comma- or tab-separated. The file is replaced only once
// the whole new file is on disk; any failure is told to the user in a message box owned by
// `owner` and leaves an existing file untouched. 1 on success, 0 otherwise.
int ExportRaceTable(HWND owner, TableModel* table, bool csv);
