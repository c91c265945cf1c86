/*
 * Checks a typed label unit by unit: "0" and "120" pass, "012" and "1234" do not.
 */
#include "table/race_label.h"

bool AcceptRaceLabel(const char16_t* text) {
  if (!text || text[0] == 0) return false;
  if (text[0] == u'0' && text[1] != 0) return false;  // no leading zero
  for (int i = 0; text[i] != 0; ++i) {
    if (i == kRaceLabelLimit || text[i] < u'0' || text[i] > u'9') return false;
  }
  return true;
}
