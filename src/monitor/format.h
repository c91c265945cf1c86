// The race-time and speed renderers of the read-outs and cells, and the user's measurement
// system they follow.
#pragma once
#include <cstdint>

#include "base/format_text.h"

// Race time text of a signed millisecond count into 256 units: "0:00.000" for t <= 0,
// "m:ss.mmm" below an hour, "h:mm:ss.mmm" from an hour. False only without a buffer.
bool FormatRaceTime(char16_t* buffer, int32_t milliseconds);

// Speed text into 256 units in the unit of MeasurementSystem: "%d km/h" or "%d mph".
void FormatSpeed(char16_t* buffer, int32_t kmh);

// 0 metric, any other value U.S. Replaced by each successful platform reading.
extern uint32_t MeasurementSystem;

// The settings-change rule: only the exact area text "intl" asks for a new reading.
bool IsIntlSettingChange(const char16_t* area);
