// Sizes and rules of file names and paths, for every file the program writes or proposes.
#pragma once
#include <cstddef>

constexpr size_t kPathUnits = 260;  // at most 259 characters and a terminator

// A name made fit for a file name: every character that a file name may not hold becomes '_'.
// At most `units` - 1 UTF-16 units are taken. Returns the length.
size_t MakeSafeFileName(const char16_t* name, char16_t* out, size_t units);
