/*
 * Turns the race table into delimited text in memory, and works out the folder and file name a
 * save dialog starts from. The table is written as a title line followed by its rows, through one
 * cell buffer that each read reuses. The path functions work in fixed buffers of kPathUnits,
 * cutting longer input and keeping the terminator.
 */
#include "table/export.h"

#include "table/delimited_text.h"

ExportState Exporting;

// The Save As dialog must never see a path where a name was meant.
void ProposeExportFileName(const char16_t* mapName) {
  MakeSafeFileName(mapName, Exporting.ExportFileName, kPathUnits);
}

bool WriteRaceTable(TableModel* table, bool csv, std::string& bytes) {
  if (!table) return false;
  const char16_t separator = csv ? u',' : u'\t';
  // Assigning drops whatever the caller's string held; without a table it is left untouched.
  bytes.assign(kByteOrderMark);
  const int columns = table->ColumnCount();
  // A failed read leaves its field empty.
  char16_t text[kCellUnits];
  for (int i = 0; i < columns; ++i) {
    AppendDelimitedField(bytes, table->GetColumnTitle(i, text) ? text : u"", separator, i == columns - 1);
  }
  const int rows = table->RowCount();
  for (int r = 0; r < rows; ++r) {
    for (int i = 0; i < columns; ++i) {
      AppendDelimitedField(bytes, table->GetCell(r, i, text) ? text : u"", separator, i == columns - 1);
    }
  }
  return true;
}

// Returns the length without the terminator, at most kPathUnits - 1.
static size_t CopyPath(char16_t (&out)[kPathUnits], const char16_t* text) {
  size_t n = 0;
  while (n < kPathUnits - 1 && text[n] != 0) {
    out[n] = text[n];
    ++n;
  }
  out[n] = 0;
  return n;
}

bool ExportInitialFolder(const char16_t* exportFileName, char16_t (&folder)[kPathUnits]) {
  const size_t n = CopyPath(folder, exportFileName);
  for (size_t i = n; i-- > 0;) {
    if (folder[i] == u'\\') {
      // A root keeps its backslash: "C:" would name the drive's current folder instead.
      const bool root = i == 0 || (i == 2 && folder[1] == u':');
      // "C:\x\a.txt" gives "C:\x", while "C:\a.txt" gives "C:\".
      folder[root ? i + 1 : i] = 0;
      return true;
    }
  }
  folder[0] = 0;
  return false;
}

void ExportProposedName(const char16_t* exportFileName, int filterIndex, char16_t (&name)[kPathUnits]) {
  // An empty name becomes "*", so the result is "*.txt" or "*.csv".
  size_t n = CopyPath(name, exportFileName[0] ? exportFileName : u"*");
  for (size_t i = n; i-- > 0;) {
    if (name[i] == u'.') {
      // Only the last dot counts: "a.b.txt" with filter 2 becomes "a.b.csv".
      n = i;
      name[n] = 0;
      break;
    }
  }
  const char16_t* extension = filterIndex == 2 ? u".csv" : u".txt";
  for (size_t i = 0; extension[i] != 0 && n < kPathUnits - 1; ++i) name[n++] = extension[i];
  name[n] = 0;
}
