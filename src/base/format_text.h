// Text formatting into fixed UTF-16 buffers: a printf subset with the standard rules
// (%s takes UTF-16 text, %d and %u 32-bit integers, %f a double, %% a percent sign;
// flags, width and precision as printf), MulDiv for the scaled integers, and the race time.
#pragma once
#include <cstddef>
#include <cstdint>

// Formats into `buffer` of `capacity` units. At most capacity - 1 units of text are written,
// always terminated. Returns the units written, or -1 when the text was cut or the format failed.
int FormatText(char16_t* buffer, size_t capacity, const char16_t* format, ...);

// Exact 64-bit product divided by c, halves away from zero; -1 for c = 0 or overflow.
// <windows.h> declares the platform's MulDiv with the same signature and rounding; where it
// came first, its declaration stands, since a second one would clash with it.
#ifndef _WINBASE_
int32_t MulDiv(int32_t a, int32_t b, int32_t c);
#endif

// Race time text of a signed millisecond count into 256 units: "0:00.000" for t <= 0,
// "m:ss.mmm" below an hour, "h:mm:ss.mmm" from an hour. False only without a buffer.
bool FormatRaceTime(char16_t* buffer, int32_t milliseconds);
