// Export of the race table as UTF-8 text: the bytes of the file, and the name and folder that
// the Save As dialog proposes.
#pragma once
#include <cstddef>
#include <string>

#include "base/file_names.h"
#include "table/table_model.h"

// What the next Save As dialog proposes.
struct ExportState {
  // The last path accepted in the dialog or the current map name, whichever was set last.
  char16_t ExportFileName[kPathUnits] = {};
  // 1 tab-separated, 2 comma-separated: the dialog's filter index.
  int ExportFilterIndex = 1;
};
extern ExportState Exporting;

// The map name proposed as the next export file name, with the characters that a file name
// may not hold made '_'.
void ProposeExportFileName(const char16_t* mapName);

// The whole file as delimited text (table/delimited_text.h): the header line of titles, then
// one line per row in display order. Returns false without a table.
bool WriteRaceTable(TableModel* table, bool csv, std::string& bytes);

// The folder part of the remembered path (up to its last backslash, which a root such as
// C:\ keeps); false when it has none.
bool ExportInitialFolder(const char16_t* exportFileName, char16_t (&folder)[kPathUnits]);

// The remembered path or map name (or "*"), cut at its last ".", with ".txt" or ".csv".
void ExportProposedName(const char16_t* exportFileName, int filterIndex, char16_t (&name)[kPathUnits]);

