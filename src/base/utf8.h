// UTF-8 to UTF-16 into a fixed 256-unit buffer, giving what MultiByteToWideChar(CP_UTF8, 0,
// text, -1, ...) gives (malformed sequences become U+FFFD), and UTF-16 to UTF-8 for files.
#pragma once
#include <cstddef>
#include <string>

constexpr size_t kTextUnits = 256;

// Converts at most `size` bytes of `utf8` (stopping at the first NUL) into `out`, which holds
// kTextUnits units. The result is always terminated; text beyond 255 units is cut.
// Returns the number of units written without the terminator.
size_t Utf8ToUtf16(const char* utf8, size_t size, char16_t (&out)[kTextUnits]);

// Appends the code point at text[0] as UTF-8, taking the low surrogate that follows a high
// one; a lone surrogate becomes U+FFFD. Returns the units taken (1 or 2).
size_t AppendCodePoint(std::string& bytes, const char16_t* text);
// Appends UTF-16 text up to its terminator as UTF-8.
void AppendUtf8(std::string& bytes, const char16_t* text);
