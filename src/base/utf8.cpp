#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Decodes one sequence at s[0..len). Returns the code point, or kReplacement for a malformed
// sequence, and sets `used` to the bytes taken. A malformed sequence takes its maximal
// subpart: the longest start of a well-formed sequence (at least one byte), so the byte that
// broke it starts the next sequence.
uint32_t DecodeOne(const unsigned char* s, size_t len, size_t& used) {
  const unsigned lead = s[0];
  used = 1;
  if (lead < 0x80) return lead;

  size_t trail;
  uint32_t cp;
  // The allowed range of the first trail byte excludes overlongs (E0, F0), surrogates (ED)
  // and code points above U+10FFFF (F4); later trail bytes are always 80 to BF.
  unsigned lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return kReplacement;  // 80-C1 and F5-FF never start a sequence
  }

  for (size_t k = 0; k < trail; ++k) {
    if (used >= len) return kReplacement;
    const unsigned b = s[used];
    if (b < lo || b > hi) return kReplacement;
    cp = cp << 6 | (b & 0x3F);
    ++used;
    lo = 0x80;
    hi = 0xBF;
  }
  return cp;
}

}  // namespace

size_t Utf8ToUtf16(const char* utf8, size_t size, char16_t (&out)[kTextUnits]) {
  size_t n = 0;
  if (utf8) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8);
    const void* nul = std::memchr(s, 0, size);
    const size_t len = nul ? size_t(static_cast<const unsigned char*>(nul) - s) : size;
    const size_t room = kTextUnits - 1;
    size_t i = 0;
    while (i < len && n < room) {
      size_t used;
      const uint32_t cp = DecodeOne(s + i, len - i, used);
      if (cp < 0x10000) {
        out[n++] = char16_t(cp);
      } else {
        if (n + 2 > room) break;  // never leave half a surrogate pair
        out[n++] = char16_t(0xD800 + ((cp - 0x10000) >> 10));
        out[n++] = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
      }
      i += used;
    }
  }
  out[n] = 0;
  return n;
}

// Encodes one code point, taking the low surrogate that follows a high one.
size_t AppendCodePoint(std::string& bytes, const char16_t* text) {
  uint32_t c = uint16_t(text[0]);
  size_t used = 1;
  if (c >= 0xD800 && c <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
    c = 0x10000 + ((c - 0xD800) << 10) + (uint16_t(text[1]) - 0xDC00);
    used = 2;
  } else if (c >= 0xD800 && c <= 0xDFFF) {
    c = 0xFFFD;  // a surrogate without its partner has no UTF-8 form
  }
  if (c < 0x80) {
    bytes += char(c);
  } else if (c < 0x800) {
    bytes += char(0xC0 | (c >> 6));
    bytes += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    bytes += char(0xE0 | (c >> 12));
    bytes += char(0x80 | ((c >> 6) & 0x3F));
    bytes += char(0x80 | (c & 0x3F));
  } else {
    bytes += char(0xF0 | (c >> 18));
    bytes += char(0x80 | ((c >> 12) & 0x3F));
    bytes += char(0x80 | ((c >> 6) & 0x3F));
    bytes += char(0x80 | (c & 0x3F));
  }
  return used;
}

void AppendUtf8(std::string& bytes, const char16_t* text) {
  for (size_t i = 0; text[i] != 0;) i += AppendCodePoint(bytes, text + i);
}
