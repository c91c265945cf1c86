/*
 * Tests how raw stored bytes become settings and window placements, and what happens when they are
 * absent, too short, too long or out of range. For settings, a table of cases goes through
 * AcceptStoredValue into a fresh SettingsValues, and FieldValue reads the result back by the same
 * index. For placements, a record is built, encoded to its 44-byte form and offered to the
 * accepting functions, which must leave the output alone when they refuse. The rectangle helpers
 * behind the screen check are tested last, at their edges and at the limits of 32-bit numbers.
 */
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// An absent value (present is false) is passed as a null pointer, while a present value with no
// bytes is passed as a real pointer with size 0. The number of bytes is also the stored size under
// test.
struct StoredCase {
  const char* name;
  StoredValue which;
  bool present;
  std::vector<uint8_t> bytes;
  uint32_t expected;
};

// Reads a field by its stored index so that one loop can compare them all. The default branch
// answers for kStoredFullspeedThreshold, so a newly added stored value needs a case of its own.
uint32_t FieldValue(const SettingsValues& s, StoredValue which) {
  switch (which) {
    case kStoredColumns: return s.Columns;
    case kStoredAutoDelete: return s.AutoDelete;
    case kStoredSuspendPeriod: return s.SuspendPeriod;
    case kStoredRumbleThreshold: return s.RumbleIntensityThreshold;
    case kStoredHighlightBestTimes: return s.HighlightBestTimes;
    case kStoredKeepRaceLog: return s.KeepRaceLog;
    case kStoredCompareWith: return s.CompareWith;
    case kStoredPaceBar: return s.PaceBar;
    case kStoredKeepRaceTraces: return s.KeepRaceTraces;
    case kStoredPaceOverlay: return s.PaceOverlay;
    case kStoredOverlayLocked: return s.OverlayLocked;
    case kStoredOverlayElements: return s.OverlayElements;
    case kStoredOverlayOpacity: return s.OverlayOpacity;
    case kStoredOverlayHotKey: return s.OverlayHotKey;
    case kStoredOverlayLockHotKey: return s.OverlayLockHotKey;
    default: return s.FullspeedThreshold;
  }
}

// Lays a number out as four bytes, lowest first: 101 becomes 0x65, 0, 0, 0.
std::vector<uint8_t> LE(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

}  // namespace

TEST(Settings, DefaultsBeforeAnythingIsRead) {
  SettingsValues s;
  EXPECT_EQ(s.AutoDelete, 1u);
  EXPECT_EQ(s.Columns, 0x7DE0u);
  EXPECT_EQ(s.SuspendPeriod, 5u);
  EXPECT_EQ(s.RumbleIntensityThreshold, 1u);
  EXPECT_EQ(s.FullspeedThreshold, 85u);
  EXPECT_EQ(s.KeepRaceLog, 1u);
  EXPECT_EQ(s.CompareWith, uint32_t(kComparePersonalBest));
  EXPECT_EQ(s.PaceBar, 1u);
  EXPECT_EQ(s.KeepRaceTraces, 1u);
  EXPECT_EQ(s.PaceOverlay, 0u);
  EXPECT_EQ(s.OverlayLocked, 1u);
  EXPECT_EQ(s.OverlayElements, uint32_t(kOverlayCheckpointGap | kOverlayReference));
  EXPECT_EQ(s.OverlayOpacity, 80u);
  // The low byte is the key and the next byte holds the modifiers: 0x64F is key 0x4F, the letter
  // O, with modifiers 6 for Ctrl and Shift.
  EXPECT_EQ(s.OverlayHotKey, 0x64Fu);      // Ctrl+Shift+O
  EXPECT_EQ(s.OverlayLockHotKey, 0x64Cu);  // Ctrl+Shift+L
}

// Each case starts from the defaults, so a refused value shows up as the default. The suspend
// period is kept from 1 to 100 and opacity from 20 to 100; -1 arrives as 0xFFFFFFFF and is too
// large. Switches turn any nonzero number into 1, and 0x01000000 proves that all four bytes count,
// not just the lowest. The comparison setting instead falls back to 1 for anything but 0 and 1.
TEST(Settings, StoredValueAcceptance) {
  // A value shorter than four bytes replaces only the low bytes of the current number: 0x01 over
  // 0x7DE0 gives 0x7D01. The range check comes after that, so a zero byte over period 5 makes 0
  // and falls back to 5. More than four bytes are refused outright. Unknown element bits are
  // masked off, 0xFFFFFF24 leaving 0x04, whereas a hot key with an unknown modifier, no key or key
  // 255 is rejected whole. A hot key of 0 is accepted.
  const StoredCase cases[] = {
      {"period absent", kStoredSuspendPeriod, false, {}, 5},
      {"period 0", kStoredSuspendPeriod, true, LE(0), 5},
      {"period 1", kStoredSuspendPeriod, true, LE(1), 1},
      {"period 100", kStoredSuspendPeriod, true, LE(100), 100},
      {"period 101", kStoredSuspendPeriod, true, LE(101), 5},
      {"period -1", kStoredSuspendPeriod, true, LE(0xFFFFFFFFu), 5},
      {"period one zero byte over 5", kStoredSuspendPeriod, true, {0x00}, 5},
      {"rumble 0", kStoredRumbleThreshold, true, LE(0), 0},
      {"rumble 100", kStoredRumbleThreshold, true, LE(100), 100},
      {"rumble 101", kStoredRumbleThreshold, true, LE(101), 1},
      {"rumble -1", kStoredRumbleThreshold, true, LE(0xFFFFFFFFu), 1},
      {"rumble 2 bytes", kStoredRumbleThreshold, true, {0x64, 0x00}, 100},
      {"fullspeed 0", kStoredFullspeedThreshold, true, LE(0), 0},
      {"fullspeed 90", kStoredFullspeedThreshold, true, LE(90), 90},
      {"fullspeed 101", kStoredFullspeedThreshold, true, LE(101), 85},
      {"fullspeed -1", kStoredFullspeedThreshold, true, LE(0xFFFFFFFFu), 85},
      {"autodelete 7", kStoredAutoDelete, true, LE(7), 1},
      {"autodelete 0", kStoredAutoDelete, true, LE(0), 0},
      {"autodelete high byte only", kStoredAutoDelete, true, LE(0x01000000u), 1},
      {"highlight 7", kStoredHighlightBestTimes, true, LE(7), 1},
      {"highlight 0", kStoredHighlightBestTimes, true, LE(0), 0},
      {"highlight absent", kStoredHighlightBestTimes, false, {}, 1},
      {"race log absent", kStoredKeepRaceLog, false, {}, 1},
      {"race log 0", kStoredKeepRaceLog, true, LE(0), 0},
      {"race log 7", kStoredKeepRaceLog, true, LE(7), 1},
      {"race log -1", kStoredKeepRaceLog, true, LE(0xFFFFFFFFu), 1},
      {"race log high byte only", kStoredKeepRaceLog, true, LE(0x01000000u), 1},
      {"race log 1 zero byte over 1", kStoredKeepRaceLog, true, {0x00}, 0},
      {"race log 0 bytes", kStoredKeepRaceLog, true, {}, 1},
      {"race log 5 bytes fail to read", kStoredKeepRaceLog, true, {0, 0, 0, 0, 0}, 1},
      {"compare absent", kStoredCompareWith, false, {}, 1},
      {"compare session best", kStoredCompareWith, true, LE(0), 0},
      {"compare personal best", kStoredCompareWith, true, LE(1), 1},
      {"compare 2", kStoredCompareWith, true, LE(2), 1},
      {"compare -1", kStoredCompareWith, true, LE(0xFFFFFFFFu), 1},
      {"compare high byte only", kStoredCompareWith, true, LE(0x01000000u), 1},
      {"compare 1 zero byte over 1", kStoredCompareWith, true, {0x00}, 0},
      {"compare 5 bytes fail to read", kStoredCompareWith, true, {0, 0, 0, 0, 0}, 1},
      {"pace bar absent", kStoredPaceBar, false, {}, 1},
      {"pace bar 0", kStoredPaceBar, true, LE(0), 0},
      {"pace bar 7", kStoredPaceBar, true, LE(7), 1},
      {"pace bar high byte only", kStoredPaceBar, true, LE(0x01000000u), 1},
      {"pace bar 1 zero byte over 1", kStoredPaceBar, true, {0x00}, 0},
      {"pace bar 5 bytes fail to read", kStoredPaceBar, true, {0, 0, 0, 0, 0}, 1},
      {"traces absent", kStoredKeepRaceTraces, false, {}, 1},
      {"traces 0", kStoredKeepRaceTraces, true, LE(0), 0},
      {"traces 7", kStoredKeepRaceTraces, true, LE(7), 1},
      {"traces -1", kStoredKeepRaceTraces, true, LE(0xFFFFFFFFu), 1},
      {"traces 1 zero byte over 1", kStoredKeepRaceTraces, true, {0x00}, 0},
      {"traces 5 bytes fail to read", kStoredKeepRaceTraces, true, {0, 0, 0, 0, 0}, 1},
      {"overlay absent", kStoredPaceOverlay, false, {}, 0},
      {"overlay 7", kStoredPaceOverlay, true, LE(7), 1},
      {"overlay high byte only", kStoredPaceOverlay, true, LE(0x01000000u), 1},
      {"overlay 5 bytes fail to read", kStoredPaceOverlay, true, {1, 0, 0, 0, 0}, 0},
      {"locked absent", kStoredOverlayLocked, false, {}, 1},
      {"locked 0", kStoredOverlayLocked, true, LE(0), 0},
      {"locked -1", kStoredOverlayLocked, true, LE(0xFFFFFFFFu), 1},
      {"elements all", kStoredOverlayElements, true, LE(0x1F), 0x1F},
      {"elements none", kStoredOverlayElements, true, LE(0), 0},
      {"elements unknown bits left out", kStoredOverlayElements, true, LE(0xFFFFFF24u), 0x04},
      {"elements 1 byte keeps upper bytes", kStoredOverlayElements, true, {0x18}, 0x18},
      {"opacity 20", kStoredOverlayOpacity, true, LE(20), 20},
      {"opacity 100", kStoredOverlayOpacity, true, LE(100), 100},
      {"opacity 19", kStoredOverlayOpacity, true, LE(19), 80},
      {"opacity 101", kStoredOverlayOpacity, true, LE(101), 80},
      {"opacity -1", kStoredOverlayOpacity, true, LE(0xFFFFFFFFu), 80},
      {"hot key none", kStoredOverlayHotKey, true, LE(0), 0},
      {"hot key Alt+F9", kStoredOverlayHotKey, true, LE(0x178), 0x178},
      {"hot key every modifier", kStoredOverlayHotKey, true, LE(0xF4F), 0xF4F},
      {"hot key modifier 16", kStoredOverlayHotKey, true, LE(0x104F), 0x64F},
      {"hot key without a key", kStoredOverlayHotKey, true, LE(0x600), 0x64F},
      {"hot key 255", kStoredOverlayHotKey, true, LE(0x6FF), 0x64F},
      {"hot key -1", kStoredOverlayHotKey, true, LE(0xFFFFFFFFu), 0x64F},
      {"lock key 1 byte keeps the modifiers", kStoredOverlayLockHotKey, true, {0x4B}, 0x64B},
      {"lock key 5 bytes fail to read", kStoredOverlayLockHotKey, true, {0x4B, 0, 0, 0, 0}, 0x64C},
      {"columns all", kStoredColumns, true, LE(0xFFFFFFFFu), 0xFFFFFFFFu},
      {"columns 0", kStoredColumns, true, LE(0), 0},
      {"columns 2 bytes", kStoredColumns, true, {0x21, 0x00}, 0x0021},
      {"columns 1 byte keeps upper bytes", kStoredColumns, true, {0x01}, 0x7D01},
      {"columns 3 bytes", kStoredColumns, true, {0x01, 0x02, 0x03}, 0x030201},
      {"columns 0 bytes", kStoredColumns, true, {}, 0x7DE0},
      {"columns 5 bytes fail to read", kStoredColumns, true, {1, 2, 3, 4, 5}, 0x7DE0},
      {"columns 12-byte text fails to read", kStoredColumns, true,
       {'1', 0, '2', 0, '3', 0, '4', 0, '5', 0, 0, 0}, 0x7DE0},
  };
  for (const StoredCase& c : cases) {
    SettingsValues s;
    // A 0-byte value still has a (non-null) buffer; only an absent value has none.
    static const uint8_t kNothing[1] = {0xEE};
    // The data pointer of an empty vector may be null, which would turn a 0-byte value into an
    // absent one. Pointing at kNothing keeps the two apart, and its 0xEE would show in the columns
    // case if it were read despite the size of 0.
    const uint8_t* bytes = c.present ? (c.bytes.empty() ? kNothing : c.bytes.data()) : nullptr;
    AcceptStoredValue(s, c.which, bytes, c.bytes.size());
    EXPECT_EQ(FieldValue(s, c.which), c.expected) << c.name;
    // No other field moves.
    SettingsValues untouched;
    // Compares the other fields with a fresh set of defaults, which catches a value written to the
    // wrong field.
    for (int other = 0; other < kStoredValueCount; ++other) {
      if (other == c.which) continue;
      EXPECT_EQ(FieldValue(s, StoredValue(other)), FieldValue(untouched, StoredValue(other))) << c.name;
    }
  }
}

TEST(Settings, PartialValueMergesOverTheCurrentValueNotTheDefault) {
  SettingsValues s;
  // Four bytes replace the whole number, so the next call starts from 40.
  AcceptStoredValue(s, kStoredSuspendPeriod, LE(40).data(), 4);
  const uint8_t low[1] = {0x02};
  AcceptStoredValue(s, kStoredSuspendPeriod, low, 1);  // 40 = 0x28 -> low byte replaced: 0x02
  EXPECT_EQ(s.SuspendPeriod, 2u);
}

TEST(Settings, ValueNamesInReadingOrder) {
  // The order must match the StoredValue indices, because the names are looked up by the same
  // number that selects the field.
  const char16_t* expected[] = {u"Columns", u"AutoDelete", u"SuspendPeriod",
                                u"RumbleIntensityThreshold", u"FullspeedThreshold", u"HighlightBestTimes",
                                u"KeepRaceLog", u"CompareWith", u"PaceBar",
                                u"KeepRaceTraces", u"PaceOverlay", u"OverlayLocked", u"OverlayElements",
                                u"OverlayOpacity", u"OverlayHotKey", u"OverlayLockHotKey"};
  // This has to stop the test on a mismatch: the loop runs to kStoredValueCount and would read
  // past the end of expected if that were larger.
  ASSERT_EQ(sizeof expected / sizeof expected[0], size_t(kStoredValueCount));
  for (int i = 0; i < kStoredValueCount; ++i)
    EXPECT_EQ(std::u16string(StoredValueNames[i]), std::u16string(expected[i]));
}

TEST(Settings, SuspendPeriodClampedToTimerRange) {
  EXPECT_EQ(ClampSuspendPeriod(5, 1, 1000000), 5u);
  EXPECT_EQ(ClampSuspendPeriod(1, 10, 1000), 10u);
  EXPECT_EQ(ClampSuspendPeriod(100, 1, 16), 16u);
  // The largest unsigned maximum must not be taken as -1, or it would win over the period of 5.
  EXPECT_EQ(ClampSuspendPeriod(5, 0, 0xFFFFFFFFu), 5u);
  // A timer that reports min above max: the maximum wins, as min(max, max(min, period)).
  EXPECT_EQ(ClampSuspendPeriod(5, 20, 10), 10u);
}

namespace {

// Builds a sample record around the given rectangle. The length and show command are values that
// accepting must replace, while the flags and the minimised and maximised positions must come
// through unchanged.
PlacementRecord Placement(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  PlacementRecord r{};
  r.length = 12345;  // replaced on reading
  r.flags = 2;
  r.showCmd = 3;     // SW_SHOWMAXIMIZED when saved; replaced by the start-up show command
  r.minX = -1; r.minY = -1; r.maxX = -8; r.maxY = -31;
  r.left = left; r.top = top; r.right = right; r.bottom = bottom;
  return r;
}

// The right and bottom edges are exclusive, so the last pixel of this screen is at 1599, 999.
const ScreenRect kScreen{0, 0, 1600, 1000};

// Encodes the record and offers it with whatever size the test claims, using 1 as the start-up
// show command. Returns whether it was accepted.
bool Accept(const PlacementRecord& stored, size_t size, PlacementRecord& out,
            const ScreenRect& screen = kScreen) {
  // The eight spare bytes keep a claimed size of 48 inside the buffer, so that refusing it is a
  // matter of the size alone.
  uint8_t bytes[kPlacementSize + 8] = {};
  uint8_t record[kPlacementSize];
  EncodePlacement(stored, record);
  std::memcpy(bytes, record, kPlacementSize);
  return AcceptStoredPlacement(bytes, size, 1, screen, out);
}

}  // namespace

TEST(Settings, PlacementRecordIsLittleEndianAtTheDocumentedOffsets) {
  uint8_t bytes[kPlacementSize];
  // Each of the eleven fields takes four bytes, lowest first, which puts left at 28, top at 32 and
  // right at 36. Negative numbers are in two's complement, so -8 begins with 0xF8 and ends with
  // 0xFF. 300 is 0x012C, stored as 0x2C and then 0x01.
  EncodePlacement(Placement(0x11223344, -2, 300, 400), bytes);
  EXPECT_EQ(bytes[0], 0x39);  // 12345 = 0x3039
  EXPECT_EQ(bytes[1], 0x30);
  EXPECT_EQ(bytes[4], 2);
  EXPECT_EQ(bytes[8], 3);
  EXPECT_EQ(bytes[20], 0xF8);  // -8
  EXPECT_EQ(bytes[23], 0xFF);
  EXPECT_EQ(bytes[28], 0x44);
  EXPECT_EQ(bytes[31], 0x11);
  EXPECT_EQ(bytes[32], 0xFE);  // -2
  EXPECT_EQ(bytes[36], 0x2C);  // 300
  EXPECT_EQ(bytes[37], 0x01);
}

TEST(Settings, StoredPlacementTakenWithLength44AndStartShowCommand) {
  PlacementRecord out{};
  // The checks below mean nothing if the record was refused, so the test stops here in that case.
  ASSERT_TRUE(Accept(Placement(100, 50, 900, 650), kPlacementSize, out));
  // Length goes from 12345 to 44 and the show command from 3 to 1, so neither stored number is
  // used.
  EXPECT_EQ(out.length, 44u);
  EXPECT_EQ(out.showCmd, 1u);
  EXPECT_EQ(out.flags, 2u);
  EXPECT_EQ(out.minX, -1);
  EXPECT_EQ(out.maxY, -31);
  EXPECT_EQ(out.left, 100);
  EXPECT_EQ(out.top, 50);
  EXPECT_EQ(out.right, 900);
  EXPECT_EQ(out.bottom, 650);
}

TEST(Settings, StoredPlacementRejected) {
  // Only a size of exactly 44 is taken, and the rectangle must share some area with the screen. A
  // left edge at 1600 merely touches the screen's right edge, which is not enough. Empty and
  // inverted rectangles have no area to share.
  struct Case {
    const char* name;
    PlacementRecord record;
    size_t size;
  } cases[] = {
      {"40 bytes", Placement(100, 50, 900, 650), 40},
      {"48 bytes", Placement(100, 50, 900, 650), 48},
      {"0 bytes", Placement(100, 50, 900, 650), 0},
      {"wholly right of the screen", Placement(1700, 50, 2500, 650), kPlacementSize},
      {"wholly above the screen", Placement(100, -700, 900, -100), kPlacementSize},
      {"touches the right edge only", Placement(1600, 50, 2400, 650), kPlacementSize},
      {"touches the top edge only", Placement(100, -600, 900, 0), kPlacementSize},
      {"empty width", Placement(100, 50, 100, 650), kPlacementSize},
      {"inverted horizontally", Placement(900, 50, 100, 650), kPlacementSize},
      {"inverted vertically", Placement(100, 650, 900, 50), kPlacementSize},
  };
  for (const Case& c : cases) {
    // Starts from recognisable numbers, so a refusal that still wrote to the output would be
    // noticed.
    PlacementRecord out = Placement(1, 2, 3, 4);
    EXPECT_FALSE(Accept(c.record, c.size, out)) << c.name;
    EXPECT_EQ(out.left, 1) << c.name;  // untouched
  }
  PlacementRecord out{};
  EXPECT_FALSE(AcceptStoredPlacement(nullptr, kPlacementSize, 1, kScreen, out));
}

TEST(Settings, StoredPlacementOverlappingAnyPartOfTheVirtualScreen) {
  PlacementRecord out{};
  // One pixel inside the bottom-right corner.
  EXPECT_TRUE(Accept(Placement(1599, 999, 2500, 1800), kPlacementSize, out));
  // A monitor left of the primary one gives the virtual screen a negative origin.
  const ScreenRect twoMonitors = VirtualScreenRect(-1280, 0, 2880, 1000);
  // The arguments are an origin and a size, so the two monitors span -1280 to 1600 and contain
  // this window. On kScreen the same window ends at -200, left of the screen, and is refused
  // below.
  EXPECT_TRUE(Accept(Placement(-1000, 100, -200, 700), kPlacementSize, out, twoMonitors));
  EXPECT_FALSE(Accept(Placement(-1000, 100, -200, 700), kPlacementSize, out, kScreen));
}

// The overlay's placement is taken by its rectangle alone, wherever that lies.
TEST(Settings, StoredPlacementRectOfExactly44BytesWithASize) {
  // Four spare bytes leave room for the claimed size of 48 further down.
  uint8_t bytes[kPlacementSize + 4] = {};
  uint8_t record[kPlacementSize];
  EncodePlacement(Placement(-5000, 70, -4700, 190), record);
  std::memcpy(bytes, record, kPlacementSize);
  ScreenRect rect{1, 2, 3, 4};
  ASSERT_TRUE(StoredPlacementRect(bytes, kPlacementSize, rect));
  // No screen is passed in, so a rectangle far to the left is still taken.
  EXPECT_EQ(rect.left, -5000);
  EXPECT_EQ(rect.top, 70);
  EXPECT_EQ(rect.right, -4700);
  EXPECT_EQ(rect.bottom, 190);
  // Both one byte too few and four too many are refused, as is an empty value.
  for (size_t size : {size_t(0), size_t(43), kPlacementSize + 4}) EXPECT_FALSE(StoredPlacementRect(bytes, size, rect));
  EXPECT_FALSE(StoredPlacementRect(nullptr, kPlacementSize, rect));
  EncodePlacement(Placement(100, 50, 100, 650), record);  // no width
  EXPECT_FALSE(StoredPlacementRect(record, kPlacementSize, rect));
  // The rectangle still holds the first, accepted result after all the refusals.
  EXPECT_EQ(rect.left, -5000) << "untouched";
}

TEST(Settings, RectOverlapNeedsPositiveArea) {
  // These share one pixel, from 9 to 10 in both directions, which is the smallest overlap that
  // counts.
  EXPECT_TRUE(RectsOverlap({0, 0, 10, 10}, {9, 9, 20, 20}));
  EXPECT_FALSE(RectsOverlap({0, 0, 10, 10}, {10, 0, 20, 10}));
  EXPECT_FALSE(RectsOverlap({0, 0, 10, 10}, {0, 10, 10, 20}));
  EXPECT_FALSE(RectsOverlap({5, 5, 5, 5}, {0, 0, 10, 10}));   // empty inside the other
  EXPECT_FALSE(RectsOverlap({0, 0, 10, 10}, {8, 8, 2, 2}));   // inverted across it
  // The width of the first rectangle does not fit in 32 bits, so the overlap has to be found
  // without overflowing on it.
  EXPECT_TRUE(RectsOverlap({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 1, 1}));
}

TEST(Settings, VirtualScreenFromMetrics) {
  // The last two arguments are a width and a height: -1280 + 2880 gives the right edge 1600, and
  // -200 + 1400 the bottom 1200.
  const ScreenRect r = VirtualScreenRect(-1280, -200, 2880, 1400);
  EXPECT_EQ(r.left, -1280);
  EXPECT_EQ(r.top, -200);
  EXPECT_EQ(r.right, 1600);
  EXPECT_EQ(r.bottom, 1200);
  // Adding 100 to INT32_MAX - 5 would overflow; the edge must stop at INT32_MAX instead of
  // wrapping to a negative number, which would turn the screen inside out.
  EXPECT_EQ(VirtualScreenRect(INT32_MAX - 5, 0, 100, 10).right, INT32_MAX);
}
