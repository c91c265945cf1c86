// The speed renderer of the read-outs and cells and the user's measurement system it follows
// (the race time's renderer, FormatRaceTime, is in base/format_text.h, which this includes).
#pragma once
#include <cstdint>

#include "base/format_text.h"

// Speed text into 256 units in the unit of MeasurementSystem: "%d km/h" or "%d mph".
void FormatSpeed(char16_t* buffer, int32_t kmh);

// 0 metric, any other value U.S. Replaced by each successful platform reading.
extern uint32_t MeasurementSystem;

// The settings-change rule: only the exact area text "intl" asks for a new reading.
bool IsIntlSettingChange(const char16_t* area);
