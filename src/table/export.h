// Export of the race table as UTF-8 text: the bytes of the file, and the name and folder that
// the Save As dialog proposes.
#pragma once
#include <cstddef>
#include <string>

#include "table/table_model.h"

constexpr size_t kPathUnits = 260;  // at most 259 characters and a terminator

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

// A name made fit for a file name: every character that a file name may not hold becomes '_'.
// At most `units` - 1 UTF-16 units are taken. Returns the length.
size_t MakeSafeFileName(const char16_t* name, char16_t* out, size_t units);

// One field of an export line: enclosed in double quotes, with inner quotes doubled, when it
// holds the separator, a double quote, CR or LF; written as it is otherwise. UTF-8, line
// feeds as CR LF.
void AppendExportField(std::string& bytes, const char16_t* text, char16_t separator);

// The whole file: byte-order mark, header line of titles, one line per row in display order,
// CR LF line ends. A field that holds the separator, a double quote, CR or LF is enclosed in
// double quotes with inner quotes doubled; every other field is written as it is.
// Returns false without a table.
bool WriteRaceTable(TableModel* table, bool csv, std::string& bytes);

// The folder part of the remembered path (up to its last backslash, which a root such as
// C:\ keeps); false when it has none.
bool ExportInitialFolder(const char16_t* exportFileName, char16_t (&folder)[kPathUnits]);

// The remembered path or map name (or "*"), cut at its last ".", with ".txt" or ".csv".
void ExportProposedName(const char16_t* exportFileName, int filterIndex, char16_t (&name)[kPathUnits]);

