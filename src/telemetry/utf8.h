// UTF-8 to UTF-16 conversion into a fixed 256-unit buffer, giving what
// MultiByteToWideChar(CP_UTF8, 0, text, -1, ...) gives: malformed sequences become U+FFFD.
#pragma once
#include <cstddef>

constexpr size_t kTextUnits = 256;

// Converts at most `size` bytes of `utf8` (stopping at the first NUL) into `out`, which holds
// kTextUnits units. The result is always terminated; text beyond 255 units is cut.
// Returns the number of units written without the terminator.
size_t Utf8ToUtf16(const char* utf8, size_t size, char16_t (&out)[kTextUnits]);
