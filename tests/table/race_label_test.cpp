/*
 * Checks which texts an edited race label may hold: "0" alone or up to three ASCII digits not
 * starting with zero.
 */
#include "table/race_label.h"

#include <gtest/gtest.h>

TEST(AcceptRaceLabel, TakesOneToThreeDigitsWithoutLeadingZero) {
  const char16_t* accepted[] = {u"0", u"7", u"42", u"999", u"100"};
  // Both ends of the length limit appear here: empty text and four digits.
  const char16_t* rejected[] = {u"", u"00", u"05", u"012", u" 5", u"5a", u"-1", u"1000",
                                u"\uff15",  // full-width digit five
                                u"\u0665",  // Arabic-Indic digit five
                                u"1 ", u"+1"};
  for (const char16_t* t : accepted) EXPECT_TRUE(AcceptRaceLabel(t));
  for (const char16_t* t : rejected) EXPECT_FALSE(AcceptRaceLabel(t));
  EXPECT_FALSE(AcceptRaceLabel(nullptr));  // editing cancelled
}
