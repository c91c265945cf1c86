/*
 * Checks three table helpers by themselves: the order of two cell texts, the packing of a sort's
 * column and direction into one integer, and the filter for a typed race label. The tests feed
 * literals to these functions and share no state, so they can run in any order.
 */
#include "table/sort_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// Reduces a comparison result to -1, 0 or 1, so that the tests fix its sign and not its size.
static int Sign(int v) { return (v > 0) - (v < 0); }

TEST(CompareCellTexts, OrdersNonEmptyThenShorterThenCodeUnits) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int sign;
  } cases[] = {
      {u"", u"", 0},
      {u"5", u"", -1},           // non-empty before empty
      {u"", u"123", 1},
      {u"9", u"10", -1},         // shorter first: natural order of numbers
      {u"100", u"10", 1},
      {u"0:59.999", u"1:00.000", -1},
      {u"B", u"a", -1},          // equal length: code units
      {u"\u00e9", u"z", 1},      // unsigned units, not locale order
      {u"\uffff", u"a", 1},
      {u"2023-03-26", u"2023-03-26", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(CompareCellTexts(c.a, c.b)), c.sign) << "case " << (&c - cases);
    // Swapping the arguments must flip the sign; a sort needs both directions to agree.
    EXPECT_EQ(Sign(CompareCellTexts(c.b, c.a)), -c.sign) << "case " << (&c - cases);
  }
}

TEST(CompareCellTexts, SortsTimesWithEmptyLast) {
  std::vector<std::u16string> cells = {u"12:00.000", u"", u"1:00.000", u"0:59.999"};
  std::sort(cells.begin(), cells.end(), [](const std::u16string& a, const std::u16string& b) {
    return CompareCellTexts(a.c_str(), b.c_str()) < 0;
  });
  EXPECT_EQ(cells, (std::vector<std::u16string>{u"0:59.999", u"1:00.000", u"12:00.000", u""}));
}

TEST(SortParam, PacksColumnAndDirectionSignExtended) {
  EXPECT_EQ(MakeSortParam(3, 0), 3);
  EXPECT_EQ(MakeSortParam(3, 1), 0x10003);
  EXPECT_EQ(MakeSortParam(0xFFFF, 0), 0xFFFF);
  // Direction 0x8000 moved up 16 bits sets bit 31, so the 32-bit value is negative and a wider
  // intptr_t must repeat that sign.
  EXPECT_EQ(MakeSortParam(0, 0x8000), intptr_t(int32_t(0x80000000u)));
}

TEST(AcceptRaceLabel, TakesOneToThreeDigitsWithoutLeadingZero) {
  // A zero may stand alone but not lead: "0" passes, "00" and "05" do not.
  const char16_t* accepted[] = {u"0", u"7", u"42", u"999", u"100"};
  const char16_t* rejected[] = {u"", u"00", u"05", u"012", u" 5", u"5a", u"-1", u"1000",
                                u"\uff15",  // full-width digit five
                                u"\u0665",  // Arabic-Indic digit five
                                u"1 ", u"+1"};
  for (const char16_t* t : accepted) EXPECT_TRUE(AcceptRaceLabel(t));
  for (const char16_t* t : rejected) EXPECT_FALSE(AcceptRaceLabel(t));
  EXPECT_FALSE(AcceptRaceLabel(nullptr));  // editing cancelled
}
