#include "monitor/win32/measurement_system.h"

#include <windows.h>

#include <cstdint>

#include "monitor/format.h"

void ReadMeasurementSystem() {
  // LOCALE_RETURN_NUMBER stores a 32-bit number into a buffer of two UTF-16 units.
  uint32_t system = 0;
  if (GetLocaleInfoEx(nullptr, LOCALE_IMEASURE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&system),
                      sizeof system / sizeof(wchar_t)) > 0)
    MeasurementSystem = system;
}
