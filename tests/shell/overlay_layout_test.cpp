/*
 * Checks two pieces of overlay positioning on plain rectangles, with no real monitors needed. One
 * builds a name from the set of screens that must not depend on their order; the other moves a
 * rectangle that no screen shows onto the nearest one.
 */
#include "shell/overlay_layout.h"

#include <gtest/gtest.h>

namespace {

bool Same(const ScreenRect& a, const ScreenRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Spells out the four edges for failure messages, where a bare false from Same would not show what
// went wrong.
std::string Text(const ScreenRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

}  // namespace

TEST(OverlayLayout, OneNamePerLayoutWhateverOrderTheMonitorsComeIn) {
  const ScreenRect desk[] = {{1920, 0, 3840, 1080}, {0, 0, 1920, 1080}};
  const ScreenRect deskSwapped[] = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
  const ScreenRect laptop[] = {{0, 0, 1920, 1080}};
  const ScreenRect left[] = {{-1280, 0, 0, 1024}, {0, 0, 1920, 1080}};
  // The screens are listed from left to right here, although the right one comes first in the
  // array.
  EXPECT_EQ(OverlayPlacementName(desk, 2), "OverlayPlacement 0,0,1920,1080 1920,0,3840,1080");
  EXPECT_EQ(OverlayPlacementName(deskSwapped, 2), OverlayPlacementName(desk, 2));
  EXPECT_EQ(OverlayPlacementName(laptop, 1), "OverlayPlacement 0,0,1920,1080");
  EXPECT_EQ(OverlayPlacementName(left, 2), "OverlayPlacement -1280,0,0,1024 0,0,1920,1080");
  EXPECT_EQ(OverlayPlacementName(nullptr, 0), "OverlayPlacement");
}

TEST(OverlayLayout, APlacementOffEveryScreenComesOntoTheNearest) {
  // Two monitors side by side, the right one lower and smaller, and a gap below the left one.
  const ScreenRect screens[] = {{0, 0, 1920, 1080}, {1920, 200, 3200, 1224}};
  // A rectangle that overlaps a screen by even one pixel stays put; otherwise it moves just far
  // enough to fit. At 3400 to 3720 it is 320 wide, so its right edge goes to 3200 and its left to
  // 2880, with the top kept. One larger than the screen is cut to the screen's size. In the last
  // case the move from INT32_MIN to 0 is 2147483648, one more than a 32-bit int can hold.
  const struct {
    const char* name;
    ScreenRect placed, expected;
  } cases[] = {
      {"on the left screen", {100, 100, 420, 220}, {100, 100, 420, 220}},
      {"across both", {1800, 300, 2120, 420}, {1800, 300, 2120, 420}},
      {"one pixel on the right screen", {3199, 1223, 3519, 1343}, {3199, 1223, 3519, 1343}},
      {"where a third monitor was, right", {3400, 300, 3720, 420}, {2880, 300, 3200, 420}},
      {"far left", {-5000, 500, -4680, 620}, {0, 500, 320, 620}},
      {"above the left screen", {300, -400, 620, -280}, {300, 0, 620, 120}},
      {"below the left screen, nearer it than the right", {600, 1300, 920, 1420}, {600, 960, 920, 1080}},
      {"below the right screen", {2500, 1500, 2820, 1620}, {2500, 1104, 2820, 1224}},
      {"in the gap under the right screen's top, left of it", {1920, 1100, 2240, 1150}, {1920, 1100, 2240, 1150}},
      {"larger than the screen it comes onto", {-9000, -9000, -5000, -6000}, {0, 0, 1920, 1080}},
      {"at the far ends of the numbers", {INT32_MIN, INT32_MIN, INT32_MIN + 320, INT32_MIN + 120}, {0, 0, 320, 120}},
  };
  for (const auto& c : cases) {
    const ScreenRect placed = BringOntoNearestScreen(c.placed, screens, 2);
    EXPECT_TRUE(Same(placed, c.expected)) << c.name << ": " << Text(placed);
  }
}

TEST(OverlayLayout, WithoutAScreenItStaysWhereItWas) {
  const ScreenRect rect{5000, 5000, 5320, 5120};
  // A screen without area counts as no screen at all.
  const ScreenRect empty[] = {{0, 0, 0, 0}};
  EXPECT_TRUE(Same(BringOntoNearestScreen(rect, nullptr, 0), rect));
  EXPECT_TRUE(Same(BringOntoNearestScreen(rect, empty, 1), rect));
}
