#include "base/format_text.h"

#include <cstdarg>
#include <cstdio>

#include "base/utf8.h"

namespace {

// Appends units to a caller's buffer, keeping room for the terminator and noting a cut.
struct TextWriter {
  char16_t* buffer;
  size_t capacity;
  size_t length;
  bool cut;

  void Put(char16_t c) {
    if (length + 1 < capacity) {
      buffer[length++] = c;
    } else {
      cut = true;
    }
  }
  void Repeat(char16_t c, size_t count) {
    for (size_t i = 0; i < count && !cut; ++i) Put(c);
  }
};

// One conversion directive after its '%'.
struct Spec {
  bool left = false, plus = false, space = false, zero = false, alternate = false;
  int width = -1;
  int precision = -1;
  char conversion = 0;
};

// Widths and precisions beyond this are refused rather than risking an overflowing count.
constexpr int kMaxFieldSize = 100000;

// Reads a decimal count; false when it is too large.
bool ReadCount(const char16_t*& p, int& value) {
  value = 0;
  while (*p >= u'0' && *p <= u'9') {
    value = value * 10 + (*p - u'0');
    if (value > kMaxFieldSize) return false;
    ++p;
  }
  return true;
}

// Parses flags, width and precision and the conversion letter. Repeated flags are allowed,
// so in "%003d" both zeros are flags and 3 is the width.
bool ParseSpec(const char16_t*& p, Spec& spec) {
  for (;; ++p) {
    if (*p == u'-') spec.left = true;
    else if (*p == u'+') spec.plus = true;
    else if (*p == u' ') spec.space = true;
    else if (*p == u'0') spec.zero = true;
    else if (*p == u'#') spec.alternate = true;
    else break;
  }
  if (*p >= u'1' && *p <= u'9' && !ReadCount(p, spec.width)) return false;
  if (*p == u'.') {
    ++p;
    if (!ReadCount(p, spec.precision)) return false;
  }
  switch (*p) {
    case u'd': case u'i': case u'u': case u'f': case u's': case u'%':
      spec.conversion = static_cast<char>(*p);
      ++p;
      return true;
    default:
      return false;
  }
}

// Builds the narrow printf directive of a numeric conversion.
void NarrowSpec(const Spec& spec, char (&out)[32]) {
  char flags[8];
  size_t n = 0;
  if (spec.left) flags[n++] = '-';
  if (spec.plus) flags[n++] = '+';
  if (spec.space) flags[n++] = ' ';
  if (spec.zero) flags[n++] = '0';
  if (spec.alternate && spec.conversion == 'f') flags[n++] = '#';  // '#' means nothing for integers
  flags[n] = 0;
  const char conversion = spec.conversion == 'i' ? 'd' : spec.conversion;
  // Width and precision are at most kMaxFieldSize, so the directive always fits; "%.0d"
  // prints nothing for a width of 0, that is no width.
  if (spec.precision >= 0) {
    std::snprintf(out, sizeof out, "%%%s%.0d.%d%c", flags, spec.width > 0 ? spec.width : 0, spec.precision,
                  conversion);
  } else {
    std::snprintf(out, sizeof out, "%%%s%.0d%c", flags, spec.width > 0 ? spec.width : 0, conversion);
  }
}

// Numbers are formatted by the C library into a narrow buffer and widened (they are ASCII).
bool PutNumber(TextWriter& w, const Spec& spec, va_list* args) {
  char format[32];
  NarrowSpec(spec, format);
  char digits[512];
  int needed;
  if (spec.conversion == 'f') {
    needed = std::snprintf(digits, sizeof digits, format, va_arg(*args, double));
  } else if (spec.conversion == 'u') {
    needed = std::snprintf(digits, sizeof digits, format, va_arg(*args, unsigned));
  } else {
    needed = std::snprintf(digits, sizeof digits, format, va_arg(*args, int));
  }
  if (needed < 0) return false;
  for (const char* c = digits; *c; ++c) w.Put(static_cast<unsigned char>(*c));
  if (size_t(needed) >= sizeof digits) w.cut = true;  // longer than any text buffer
  return true;
}

void PutText(TextWriter& w, const Spec& spec, const char16_t* text) {
  if (!text) text = u"(null)";
  size_t length = 0;
  while (text[length] && (spec.precision < 0 || length < size_t(spec.precision))) ++length;
  const size_t pad = spec.width > 0 && size_t(spec.width) > length ? size_t(spec.width) - length : 0;
  if (!spec.left) w.Repeat(u' ', pad);
  for (size_t i = 0; i < length && !w.cut; ++i) w.Put(text[i]);
  if (spec.left) w.Repeat(u' ', pad);
}

int FormatTextV(char16_t* buffer, size_t capacity, const char16_t* format, va_list* args) {
  if (!buffer || capacity == 0) return -1;
  TextWriter w{buffer, capacity, 0, false};
  bool failed = !format;
  for (const char16_t* p = format; !failed && *p && !w.cut;) {
    if (*p != u'%') {
      w.Put(*p++);
      continue;
    }
    ++p;
    Spec spec;
    if (!ParseSpec(p, spec)) {
      failed = true;
    } else if (spec.conversion == '%') {
      w.Put(u'%');
    } else if (spec.conversion == 's') {
      PutText(w, spec, va_arg(*args, const char16_t*));
    } else {
      failed = !PutNumber(w, spec, args);
    }
  }
  buffer[w.length] = 0;
  return failed || w.cut ? -1 : int(w.length);
}

}  // namespace

int FormatText(char16_t* buffer, size_t capacity, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = FormatTextV(buffer, capacity, format, &args);
  va_end(args);
  return result;
}

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t product = int64_t(a) * int64_t(b);
  int64_t quotient = product / c;
  const int64_t remainder = product % c;
  // Halves round away from zero: |remainder| * 2 >= |c| moves one step away from zero.
  const int64_t absRemainder = remainder < 0 ? -remainder : remainder;
  const int64_t absDivisor = c < 0 ? -int64_t(c) : int64_t(c);
  if (absRemainder * 2 >= absDivisor) quotient += (product < 0) == (c < 0) ? 1 : -1;
  if (quotient > INT32_MAX || quotient < INT32_MIN) return -1;
  return int32_t(quotient);
}

bool FormatRaceTime(char16_t* buffer, int32_t t) {
  if (!buffer) return false;
  if (t <= 0) {
    FormatText(buffer, kTextUnits, u"0:00.000");
  } else if (t < 3600000) {
    FormatText(buffer, kTextUnits, u"%d:%02d.%003d", t / 60000, t % 60000 / 1000, t % 1000);
  } else {
    FormatText(buffer, kTextUnits, u"%d:%02d:%02d.%003d", t / 3600000, t % 3600000 / 60000,
               t % 60000 / 1000, t % 1000);
  }
  return true;
}
