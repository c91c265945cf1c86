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

// The system's text for an error code, without its closing line break ("Error N." when the
// system has none).
void SystemReason(DWORD error, wchar_t (&reason)[512]);

// A stand-in for a full disk in the tests: the export's write or its close fails as if the
// disk had no room left.
enum class ExportFault { None, Write, Close };
extern ExportFault SimulatedExportFault;
