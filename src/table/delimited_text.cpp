/*
 * Builds one field per call by appending to the caller's bytes. The text is scanned once before
 * anything is written, since the opening quote must precede the content.
 */
#include "table/delimited_text.h"

#include "base/utf8.h"

namespace {

bool NeedsQuotes(const char16_t* text, char16_t separator) {
  for (size_t i = 0; text[i] != 0; ++i) {
    const char16_t c = text[i];
    if (c == separator || c == u'"' || c == u'\r' || c == u'\n') return true;
  }
  return false;
}

}  // namespace

void AppendDelimitedField(std::string& bytes, const char16_t* text, char16_t separator, bool lastOfLine) {
  const bool quoted = NeedsQuotes(text, separator);
  if (quoted) bytes += '"';
  for (size_t i = 0; text[i] != 0;) {
    if (text[i] == u'\n') {
      bytes += "\r\n";
      ++i;
    } else if (quoted && text[i] == u'"') {
      // With quoting on, a"b goes out as "a""b".
      bytes += "\"\"";
      ++i;
    } else {
      // The returned count must be at least 1, or this loop would never end.
      i += AppendCodePoint(bytes, text + i);
    }
  }
  if (quoted) bytes += '"';
  // The separators are TAB and comma: one byte each.
  bytes += lastOfLine ? "\r\n" : std::string(1, static_cast<char>(separator));
}
