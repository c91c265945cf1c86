/*
 * Drives the text helpers of the monitor with fixed inputs and compares their output literally.
 * The formatting tests share one fixture buffer and check text and return value together, since a
 * cut or refused format still leaves readable text behind. The later tests stand alone and walk
 * tables of cases, covering race times, speeds, scaled division and the name of a settings area.
 * The speed test also writes the global MeasurementSystem, which it has to set back.
 */
#include "monitor/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

class FormatTextTest : public ::testing::Test {
 protected:
  // Checks the buffer's text and that the result counts it.
  void Expect(int result, const std::u16string& expected) {
    // Reads up to the first zero unit, so this comparison also depends on the terminator being
    // written.
    EXPECT_EQ(std::u16string(buffer), expected);
    EXPECT_EQ(result, static_cast<int>(expected.size()));
  }
  // Not initialised, and successive calls within a test overwrite it; a check that a call left it
  // alone needs a marker stored first.
  char16_t buffer[256];
};

TEST_F(FormatTextTest, FormatsOfTheProgram) {
  Expect(FormatText(buffer, 256, u"%02u-%02u-%02u", 2023u, 3u, 26u), u"2023-03-26");
  Expect(FormatText(buffer, 256, u"%02u:%02u:%02u", 7u, 0u, 59u), u"07:00:59");
  Expect(FormatText(buffer, 256, u"Sector %d", 3), u"Sector 3");
  Expect(FormatText(buffer, 256, u"CP %d", 125), u"CP 125");
  Expect(FormatText(buffer, 256, u"Speed CP%d", 3), u"Speed CP3");
  Expect(FormatText(buffer, 256, u"%d %%", 42), u"42 %");
  Expect(FormatText(buffer, 256, u"%d %%", -1), u"-1 %");
  Expect(FormatText(buffer, 256, u"%d", INT_MIN), u"-2147483648");
  Expect(FormatText(buffer, 256, u"%u", 4294967295u), u"4294967295");
  Expect(FormatText(buffer, 256, u"%d:%02d.%003d", 1, 23, 45), u"1:23.045");
  Expect(FormatText(buffer, 256, u"%d:%02d:%02d.%003d", 596, 31, 23, 647), u"596:31:23.647");
  Expect(FormatText(buffer, 256, u"\t%s", u"Canyon"), u"\tCanyon");
  Expect(FormatText(buffer, 256, u"Lap: %d/%d", 2, 3), u"Lap: 2/3");
  Expect(FormatText(buffer, 256, u"%.0f rpm", 6499.7), u"6500 rpm");
  // 45.6 rounds to 46 and is padded to width 3, so two spaces follow the colon.
  Expect(FormatText(buffer, 256, u"Steering: %3.0f %%", 45.6), u"Steering:  46 %");
  Expect(FormatText(buffer, 256, u"Throttle: %3.0f %%", 100.0), u"Throttle: 100 %");
  Expect(FormatText(buffer, 256, u"Rumble: %3.0f %%", -4.4), u"Rumble:  -4 %");
  Expect(FormatText(buffer, 255, u"Telemetry Interface Version: %u", 3u), u"Telemetry Interface Version: 3");
}

TEST_F(FormatTextTest, FlagsWidthAndPrecision) {
  Expect(FormatText(buffer, 256, u"%003d|%003d|%003d", 5, 45, 1234), u"005|045|1234");  // both zeros are flags
  Expect(FormatText(buffer, 256, u"%02u", 2023u), u"2023");  // a width is a minimum
  Expect(FormatText(buffer, 256, u"%-4d|%4d|%+d|% d", 7, -7, 7, 7), u"7   |  -7|+7| 7");
  // The minus flag overrides the zero flag, so 42 is padded on the right with spaces. A precision
  // on %d is a minimum digit count, which turns 7 into 007.
  Expect(FormatText(buffer, 256, u"%05d|%-05d|%.3d", -42, 42, 7), u"-0042|42   |007");
  // The # flag keeps the point after 3 even without decimals. Zero padding goes between sign and
  // digits: -3.14 has five units, so three zeros fill the width of 8.
  Expect(FormatText(buffer, 256, u"%#.0f|%08.2f|%+.1f", 3.0, -3.14159, 2.26), u"3.|-0003.14|+2.3");
  // Precision cuts before width pads: %4.1s takes x from xyz, then puts three spaces before it.
  Expect(FormatText(buffer, 256, u"[%5s][%-5s][%.2s][%4.1s]", u"ab", u"ab", u"abc", u"xyz"),
         u"[   ab][ab   ][ab][   x]");
  Expect(FormatText(buffer, 256, u"%s|%s", u"\u00E9\u20AC", static_cast<const char16_t*>(nullptr)),
         u"\u00E9\u20AC|(null)");
  Expect(FormatText(buffer, 256, u"%i%%", 9), u"9%");
}

TEST_F(FormatTextTest, CutsAtCapacityAndAlwaysTerminates) {
  // A 255-unit map name after a tab keeps the tab and 254 units of the name.
  const std::u16string name(255, u'm');
  // Tab and name make 256 units, but only 255 fit beside the terminator.
  EXPECT_EQ(FormatText(buffer, 256, u"\t%s", name.c_str()), -1);
  EXPECT_EQ(std::u16string(buffer), u"\t" + std::u16string(254, u'm'));

  // Exactly capacity - 1 units fit.
  Expect(FormatText(buffer, 4, u"abc"), u"abc");
  EXPECT_EQ(FormatText(buffer, 4, u"abcd"), -1);
  EXPECT_EQ(std::u16string(buffer), u"abc");
  // Numbers are cut between digits as well, so the -1 is the only sign that 123 is not the whole
  // value.
  EXPECT_EQ(FormatText(buffer, 4, u"%d", 123456), -1);
  EXPECT_EQ(std::u16string(buffer), u"123");
  // The padding comes first and uses up all three units, so the x itself is lost.
  EXPECT_EQ(FormatText(buffer, 4, u"%5s", u"x"), -1);
  EXPECT_EQ(std::u16string(buffer), u"   ");
  EXPECT_EQ(FormatText(buffer, 1, u"abc"), -1);
  EXPECT_EQ(buffer[0], 0);

  // The About box passes 255 for its 256-unit buffer.
  buffer[255] = u'#';
  // The full text would be 299 spaces and a 1. Capacity 255 keeps 254 spaces and puts the
  // terminator at index 254, so the marker at index 255 must survive.
  EXPECT_EQ(FormatText(buffer, 255, u"%300d", 1), -1);
  EXPECT_EQ(std::u16string(buffer), std::u16string(254, u' '));
  EXPECT_EQ(buffer[255], u'#');

  // Very wide fields are cut like any other text.
  EXPECT_EQ(FormatText(buffer, 256, u"%.400f", 1.0), -1);
  EXPECT_EQ(std::u16string(buffer), u"1." + std::u16string(253, u'0'));
}

TEST_F(FormatTextTest, FailuresLeaveATerminatedBuffer) {
  buffer[0] = u'#';
  EXPECT_EQ(FormatText(buffer, 0, u"abc"), -1);  // no room even for the terminator
  EXPECT_EQ(buffer[0], u'#');
  EXPECT_EQ(FormatText(nullptr, 256, u"abc"), -1);

  // Text before the refused conversion stays in the buffer. Widths and precisions of 9999999 are
  // refused outright, whereas %300d and %.400f above are produced and cut.
  const struct {
    const char16_t* format;
    std::u16string kept;
  } failures[] = {
      {u"ab%x", u"ab"},  {u"ab%", u"ab"},     {u"%ld", u""},
      {u"%*d", u""},     {u"%9999999d", u""}, {u"%.9999999f", u""},
  };
  for (const auto& f : failures) {
    EXPECT_EQ(FormatText(buffer, 256, f.format, 1, 2), -1);
    EXPECT_EQ(std::u16string(buffer), f.kept);
  }
  EXPECT_EQ(FormatText(buffer, 256, nullptr), -1);
  EXPECT_EQ(buffer[0], 0);
}

TEST(FormatRaceTime, Texts) {
  // Negative times read as zero, and the hour field appears only from 3600000 ms on. 83045 splits
  // into 60000 + 23000 + 45, giving 1:23.045.
  const struct {
    int32_t ms;
    std::u16string text;
  } cases[] = {
      {0, u"0:00.000"},         {-1, u"0:00.000"},          {INT_MIN, u"0:00.000"},
      {1, u"0:00.001"},         {5, u"0:00.005"},           {59999, u"0:59.999"},
      {60000, u"1:00.000"},     {83045, u"1:23.045"},       {3599999, u"59:59.999"},
      {3600000, u"1:00:00.000"}, {3723004, u"1:02:03.004"}, {INT_MAX, u"596:31:23.647"},
  };
  for (const auto& c : cases) {
    char16_t buffer[256];
    EXPECT_TRUE(FormatRaceTime(buffer, c.ms));
    EXPECT_EQ(std::u16string(buffer), c.text) << c.ms;
  }
  EXPECT_FALSE(FormatRaceTime(nullptr, 1000));
}

TEST(FormatSpeed, FollowsTheMeasurementSystem) {
  // Miles are rounded to the nearest whole number: 2 km/h is about 1.24 mph and 1 km/h about 0.62,
  // so both show 1 mph.
  const struct {
    uint32_t system;
    int32_t kmh;
    std::u16string text;
  } cases[] = {
      {0, 100, u"100 km/h"}, {0, -5, u"-5 km/h"}, {0, INT_MIN, u"-2147483648 km/h"},
      {1, 100, u"62 mph"},   {1, 300, u"186 mph"}, {1, 2, u"1 mph"},  {1, 1, u"1 mph"},
      {1, 0, u"0 mph"},      {1, -5, u"-3 mph"},   {2, 100, u"62 mph"},  // any nonzero value is U.S.
      {1, INT_MAX, u"1334384474 mph"},
  };
  for (const auto& c : cases) {
    MeasurementSystem = c.system;
    char16_t buffer[256];
    FormatSpeed(buffer, c.kmh);
    EXPECT_EQ(std::u16string(buffer), c.text) << c.system << " " << c.kmh;
  }
  // The setting is global and would carry over into later tests. EXPECT checks don't end the test,
  // so a mismatch above still reaches this line.
  MeasurementSystem = 0;
}

TEST(MulDiv, RoundsHalvesAwayFromZero) {
  // A zero divisor or a result outside 32 bits gives -1, as with INT_MIN * -1. The product itself
  // may exceed 32 bits: INT_MAX * 2 / 2 returns INT_MAX. Halves move away from zero, so 5 / 2
  // gives 3 and -5 / 2 gives -3.
  const struct {
    int32_t a, b, c, result;
  } cases[] = {
      {100, 1, 200, 1},         {100, 5, 0, -1},          {0, 0, 0, -1},
      {5, 1, 2, 3},             {-5, 1, 2, -3},           {5, -1, 2, -3},
      {5, 1, -2, -3},           {-5, 1, -2, 3},           {100, 299, 600, 50},
      {100, 1, 3, 33},          {100, 2, 3, 67},          {100, 50000, 60000, 83},
      {INT_MAX, 2, 2, INT_MAX}, {INT_MAX, 2, 1, -1},      {INT_MIN, 1, 1, INT_MIN},
      {INT_MIN, -1, 1, -1},     {INT_MIN, 1, -1, -1},     {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
      {125, 120, 96, 156},      {1, 1, INT_MIN, 0},       {3, 5, 1, 15},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << " * " << c.b << " / " << c.c;
  }
}

TEST(IsIntlSettingChange, OnlyTheExactAreaText) {
  EXPECT_TRUE(IsIntlSettingChange(u"intl"));
  // Covers other letter case, a trailing space, a longer text, a mere prefix and the empty text,
  // so neither a prefix match nor a case-blind comparison would pass.
  for (const char16_t* other : {u"Intl", u"INTL", u"intl ", u"intl2", u"int", u"", u"Policy"}) {
    EXPECT_FALSE(IsIntlSettingChange(other));
  }
  EXPECT_FALSE(IsIntlSettingChange(nullptr));
}

}  // namespace
