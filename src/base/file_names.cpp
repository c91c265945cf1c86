/*
 * Copies a UTF-16 name in one pass, putting an underscore for control characters and path
 * punctuation.
 */
#include "base/file_names.h"

size_t MakeSafeFileName(const char16_t* name, char16_t* out, size_t units) {
  size_t n = 0;
  // Stops one unit early for the terminator: with 4 units, "a:bc" gives "a_b" and 3.
  for (; n + 1 < units && name[n]; ++n) {
    const char16_t c = name[n];
    const bool forbidden = c < 0x20 || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' ||
                           c == u'"' || c == u'<' || c == u'>' || c == u'|';
    out[n] = forbidden ? u'_' : c;
  }
  out[n] = 0;
  return n;
}
