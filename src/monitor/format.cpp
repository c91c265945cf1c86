/*
 * Writes a km/h speed as text in the unit MeasurementSystem selects, and recognises the settings
 * change that calls for reading it again.
 */
#include "monitor/format.h"

#include "base/format_text.h"
#include "base/utf8.h"

uint32_t MeasurementSystem = 0;

void FormatSpeed(char16_t* buffer, int32_t kmh) {
  if (!buffer) return;
  if (MeasurementSystem != 0) {
    FormatText(buffer, kTextUnits, u"%d mph", MulDiv(kmh, 1000000, 1609344));  // 1 mile = 1.609344 km
  } else {
    FormatText(buffer, kTextUnits, u"%d km/h", kmh);
  }
}

bool IsIntlSettingChange(const char16_t* area) {
  if (!area) return false;
  const char16_t kIntl[] = u"intl";
  // The count includes the terminating zero, so "intl2" fails at index 4.
  for (size_t i = 0; i < sizeof kIntl / sizeof kIntl[0]; ++i) {
    if (area[i] != kIntl[i]) return false;
  }
  return true;
}
