// The rule for a race number typed into the table's in-place editor.
#pragma once

// Longest label the in-place editor admits.
constexpr int kRaceLabelLimit = 3;

// Whether an edited row label is taken: one to three ASCII digits, no leading zero.
// A null text (editing cancelled) is not taken.
bool AcceptRaceLabel(const char16_t* text);
