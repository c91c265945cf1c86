#include "table/export.h"

#include "base/utf8.h"

ExportState Exporting;

// The Save As dialog must never see a path where a name was meant.
void ProposeExportFileName(const char16_t* mapName) {
  MakeSafeFileName(mapName, Exporting.ExportFileName, kPathUnits);
}

size_t MakeSafeFileName(const char16_t* name, char16_t* out, size_t units) {
  size_t n = 0;
  for (; n + 1 < units && name[n]; ++n) {
    const char16_t c = name[n];
    const bool forbidden = c < 0x20 || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' ||
                           c == u'"' || c == u'<' || c == u'>' || c == u'|';
    out[n] = forbidden ? u'_' : c;
  }
  out[n] = 0;
  return n;
}

static bool NeedsQuotes(const char16_t* text, char16_t separator) {
  for (size_t i = 0; text[i] != 0; ++i) {
    const char16_t c = text[i];
    if (c == separator || c == u'"' || c == u'\r' || c == u'\n') return true;
  }
  return false;
}

// One field. Line feeds become CR LF as in any text file of this platform.
void AppendExportField(std::string& bytes, const char16_t* text, char16_t separator) {
  const bool quoted = NeedsQuotes(text, separator);
  if (quoted) bytes += '"';
  for (size_t i = 0; text[i] != 0;) {
    if (text[i] == u'\n') {
      bytes += "\r\n";
      ++i;
    } else if (quoted && text[i] == u'"') {
      bytes += "\"\"";
      ++i;
    } else {
      i += AppendCodePoint(bytes, text + i);
    }
  }
  if (quoted) bytes += '"';
}

static void AppendSeparator(std::string& bytes, int column, int columns, bool csv) {
  bytes += column >= columns - 1 ? "\r\n" : (csv ? "," : "\t");
}

bool WriteRaceTable(TableModel* table, bool csv, std::string& bytes) {
  if (!table) return false;
  const char16_t separator = csv ? u',' : u'\t';
  bytes.assign("\xEF\xBB\xBF");
  const int columns = table->ColumnCount();
  char16_t text[kCellUnits];
  for (int i = 0; i < columns; ++i) {
    if (table->GetColumnTitle(i, text)) AppendExportField(bytes, text, separator);
    AppendSeparator(bytes, i, columns, csv);
  }
  const int rows = table->RowCount();
  for (int r = 0; r < rows; ++r) {
    for (int i = 0; i < columns; ++i) {
      if (table->GetCell(r, i, text)) AppendExportField(bytes, text, separator);
      AppendSeparator(bytes, i, columns, csv);
    }
  }
  return true;
}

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
      folder[root ? i + 1 : i] = 0;
      return true;
    }
  }
  folder[0] = 0;
  return false;
}

void ExportProposedName(const char16_t* exportFileName, int filterIndex, char16_t (&name)[kPathUnits]) {
  size_t n = CopyPath(name, exportFileName[0] ? exportFileName : u"*");
  for (size_t i = n; i-- > 0;) {
    if (name[i] == u'.') {
      n = i;
      name[n] = 0;
      break;
    }
  }
  const char16_t* extension = filterIndex == 2 ? u".csv" : u".txt";
  for (size_t i = 0; extension[i] != 0 && n < kPathUnits - 1; ++i) name[n++] = extension[i];
  name[n] = 0;
}
