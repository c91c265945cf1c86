// The texts that export writes: any UTF-16 titles and cells (lone surrogates, separators,
// quotes, CR, LF, texts past the 254-unit read limit), tab- or comma-separated. The file
// must be a byte-order mark and valid UTF-8, and a small CSV/TSV reader must get back every
// field as the table holds it: cut to what a read gives, a lone surrogate as U+FFFD, a line
// feed as CR LF. The name and folder that the Save As dialog is handed are checked too.
//
// Input: a byte whose bit 0 chooses comma-separated, a byte for the column count (0-5), a
// byte for the row count (0-4), the export name, the titles, then the cells row by row (see
// FuzzInput::Text; texts end at their first NUL, as the list view's do).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "table/export.h"
#include "table/memory_table.h"

namespace {

std::u16string UpToNul(const std::u16string& text) { return std::u16string(text.c_str()); }

// What the file holds for a text: its first 254 units, in UTF-8.
std::string ExpectedField(const std::u16string& text) {
  std::u16string seen = UpToNul(text).substr(0, kCellUnits - 2);
  std::string out;
  for (size_t i = 0; i < seen.size(); ++i) {
    uint32_t c = seen[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < seen.size() && seen[i + 1] >= 0xDC00 && seen[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (seen[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c == u'\n') {
      out += "\r\n";
    } else if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Strict UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = uint8_t(s[i]);
    size_t n;
    uint32_t c, least;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      n = 1, c = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      n = 2, c = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      n = 3, c = b & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      const uint8_t t = uint8_t(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = c << 6 | (t & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// Reads CR LF-ended lines of fields: a field is either written as it is (then it holds no
// quote, CR or LF, and ends at the separator) or enclosed in quotes with inner quotes
// doubled. False for anything else.
bool ReadSeparated(const std::string& s, char separator, std::vector<std::vector<std::string>>& lines) {
  size_t i = 0;
  std::vector<std::string> line;
  while (i < s.size()) {
    std::string field;
    if (s[i] == '"') {
      ++i;
      for (;;) {
        if (i >= s.size()) return false;
        if (s[i] == '"') {
          if (i + 1 < s.size() && s[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += s[i++];
      }
    } else {
      while (i < s.size() && s[i] != separator && s[i] != '\r') {
        if (s[i] == '"' || s[i] == '\n') return false;
        field += s[i++];
      }
    }
    line.push_back(field);
    if (i < s.size() && s[i] == separator) {
      ++i;
      if (i >= s.size()) return false;
    } else if (s.compare(i, 2, "\r\n") == 0) {
      i += 2;
      lines.push_back(line);
      line.clear();
    } else {
      return false;
    }
  }
  return line.empty();
}

void CheckTable(FuzzInput& in, bool csv, int columns, int rows) {
  std::vector<std::u16string> titles;
  std::vector<std::vector<std::u16string>> cells(rows);
  for (int c = 0; c < columns; ++c) titles.push_back(in.Text(3));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) cells[r].push_back(in.Text(3));

  MemoryTable table;
  for (int c = 0; c < columns; ++c) table.InsertColumn(c, titles[c].c_str(), c == 0);
  for (int r = 0; r < rows; ++r) {
    table.AppendRow(columns > 0 ? cells[r][0].c_str() : u"", r);
    for (int c = 1; c < columns; ++c) table.SetCell(r, c, cells[r][c].c_str());
  }

  std::string bytes;
  FUZZ_CHECK(WriteRaceTable(&table, csv, bytes));
  FUZZ_CHECK(bytes.compare(0, 3, "\xEF\xBB\xBF") == 0);
  const std::string body = bytes.substr(3);
  FUZZ_CHECK(IsValidUtf8(body));
  if (columns == 0) {
    FUZZ_CHECK(body.empty());
    return;
  }
  std::vector<std::vector<std::string>> lines;
  FUZZ_CHECK(ReadSeparated(body, csv ? ',' : '\t', lines));
  FUZZ_CHECK(lines.size() == size_t(rows) + 1);
  for (int c = 0; c < columns; ++c) {
    FUZZ_CHECK(lines[0].size() == size_t(columns));
    FUZZ_CHECK(lines[0][c] == ExpectedField(titles[c]));
  }
  for (int r = 0; r < rows; ++r) {
    FUZZ_CHECK(lines[r + 1].size() == size_t(columns));
    for (int c = 0; c < columns; ++c) FUZZ_CHECK(lines[r + 1][c] == ExpectedField(cells[r][c]));
  }
}

// The Save As dialog gets the folder up to the last backslash of the remembered path (a root
// with it), and the path cut at its last "." with the filter's extension, as far as 259
// units allow.
void CheckNames(const std::u16string& remembered, int filterIndex) {
  const std::u16string kept = UpToNul(remembered).substr(0, kPathUnits - 1);
  char16_t folder[kPathUnits];
  const bool hasFolder = ExportInitialFolder(kept.c_str(), folder);
  const size_t slash = kept.rfind(u'\\');
  FUZZ_CHECK(hasFolder == (slash != std::u16string::npos));
  // A root keeps its backslash ("C:\", "\"): without it the dialog would start in the
  // drive's current folder.
  const bool root = slash == 0 || (slash == 2 && kept[1] == u':');
  FUZZ_CHECK(std::u16string(folder) == (hasFolder ? kept.substr(0, root ? slash + 1 : slash) : u""));
  // The remembered text as it was given, past 259 units too.
  char16_t longFolder[kPathUnits];
  ExportInitialFolder(UpToNul(remembered).c_str(), longFolder);
  FUZZ_CHECK(std::u16string(longFolder) == std::u16string(folder));

  char16_t name[kPathUnits];
  ExportProposedName(UpToNul(remembered).c_str(), filterIndex, name);
  std::u16string stem = kept.empty() ? u"*" : kept;
  const size_t dot = stem.rfind(u'.');
  if (dot != std::u16string::npos) stem.resize(dot);
  const std::u16string extension = filterIndex == 2 ? u".csv" : u".txt";
  const std::u16string expected = (stem + extension).substr(0, kPathUnits - 1);
  FUZZ_CHECK(std::u16string(name) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t choice = in.Byte();
  const bool csv = (choice & 1) != 0;
  const int columns = in.Byte() % 6;
  const int rows = in.Byte() % 5;
  CheckNames(in.Text(3), csv ? 2 : 1);
  CheckTable(in, csv, columns, rows);
  return 0;
}
