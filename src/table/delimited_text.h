// Delimited text as the export and the race log write it: UTF-8 after a byte-order mark,
// fields separated by a TAB or a comma, CR LF after each line. A field that holds the
// separator, a double quote, CR or LF is enclosed in double quotes with inner quotes doubled;
// every other field is written as it is.
#pragma once
#include <string>

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// One field, then the separator (TAB or comma), or CR LF when it is the last of its line. Line feeds inside
// the field become CR LF as in any text file of this platform.
void AppendDelimitedField(std::string& bytes, const char16_t* text, char16_t separator, bool lastOfLine);
