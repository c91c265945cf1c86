/*
 * Checks the conversions between UTF-8 and UTF-16 against fixed expectations. Convert runs
 * Utf8ToUtf16 into a buffer of kTextUnits units and reads the result back up to its terminator, so
 * the tests can compare the text and the returned count separately. AppendUtf8 covers the way
 * back, on one string with a pair and lone surrogates.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8_cases.h"

namespace {

std::u16string Convert(const std::string& bytes, size_t* units = nullptr) {
  char16_t out[kTextUnits];
  const size_t n = Utf8ToUtf16(bytes.data(), bytes.size(), out);
  if (units) *units = n;
  return std::u16string(out);
}

TEST(Utf8ToUtf16, ValidAndMalformedInput) {
  for (const Utf8Case& c : kUtf8Cases) {
    size_t units = 0;
    EXPECT_EQ(Convert(c.bytes, &units), c.text) << c.name;
    EXPECT_EQ(units, c.text.size()) << c.name;
  }
}

TEST(Utf8ToUtf16, StopsAtTheFirstNulOrTheGivenSize) {
  EXPECT_EQ(Convert(std::string("ab\0cd", 5)), u"ab");
  char16_t out[kTextUnits];
  EXPECT_EQ(Utf8ToUtf16("abcdef", 3, out), 3u);
  EXPECT_EQ(std::u16string(out), u"abc");
  // A sequence cut by the end of its slot is malformed, and nothing after it is read.
  const char slot[4] = {'a', '\xE2', '\x82', '\xAC'};
  // The size ends one byte short of a complete U+20AC, so a read past it would give that character
  // instead of U+FFFD.
  EXPECT_EQ(Utf8ToUtf16(slot, 3, out), 2u);
  EXPECT_EQ(std::u16string(out), u"a\uFFFD");
  EXPECT_EQ(Utf8ToUtf16(nullptr, 10, out), 0u);
  EXPECT_EQ(out[0], 0);
}

TEST(Utf8ToUtf16, CutsAt255UnitsAndKeepsPairsWhole) {
  EXPECT_EQ(Convert(std::string(256, 'x')), std::u16string(255, u'x'));
  EXPECT_EQ(Convert(std::string(300, '\xFF')), std::u16string(255, u'\uFFFD'));

  // A pair that would need units 254 and 255 is left out rather than split.
  std::string text(254, 'x');
  text += "\xF0\x9F\x98\x80";
  size_t units = 0;
  EXPECT_EQ(Convert(text, &units), std::u16string(254, u'x'));
  EXPECT_EQ(units, 254u);

  // 253 units and a pair make exactly 255, so the pair fits and the y is dropped.
  text.assign(253, 'x');
  text += "\xF0\x9F\x98\x80" "y";
  EXPECT_EQ(Convert(text), std::u16string(253, u'x') + u"\U0001F600");
}

}  // namespace

TEST(Utf16ToUtf8, EncodesPairsAndReplacesLoneSurrogates) {
  std::string bytes;
  const char16_t text[] = {u'A', 0x00E9, 0x20AC, 0xD83C, 0xDFC1, 0xD800, u'B', 0xDC00, 0};
  AppendUtf8(bytes, text);
  // The literal is split before B, a hex digit that the escape would otherwise take in.
  EXPECT_EQ(bytes, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8F\x81\xEF\xBF\xBD" "B\xEF\xBF\xBD");
}
