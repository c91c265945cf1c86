/*
 * Names a monitor layout by its sorted rectangles, and moves a rectangle that overlaps no screen
 * onto the closest one. The two functions are independent and keep no state. The move first picks
 * a screen by squared distance, then fits size and position to it, in 64 bits so that differences
 * of 32-bit edges cannot overflow.
 */
#include "shell/overlay_layout.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

bool Empty(const ScreenRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// How far apart two intervals lie; 0 when they touch or overlap.
int64_t Apart(int64_t low1, int64_t high1, int64_t low2, int64_t high2) {
  // 0..100 and 150..300 lie 50 apart.
  if (high1 < low2) return low2 - high1;
  if (high2 < low1) return low1 - high2;
  return 0;
}

// The start of an interval `length` long moved as little as it must to lie within low..high
// (at `low` when it is longer).
int64_t Within(int64_t start, int64_t length, int64_t low, int64_t high) {
  // The low end is applied last and so wins: length 2000 in 0..1920 gives -80 here, then 0.
  if (start + length > high) start = high - length;
  return std::max(start, low);
}

}  // namespace

std::string OverlayPlacementName(const ScreenRect* screens, size_t count) {
  std::vector<ScreenRect> sorted(screens, screens + count);
  // All four edges are compared, so only identical rectangles tie and the name cannot depend on
  // the input order.
  std::sort(sorted.begin(), sorted.end(), [](const ScreenRect& a, const ScreenRect& b) {
    if (a.left != b.left) return a.left < b.left;
    if (a.top != b.top) return a.top < b.top;
    if (a.right != b.right) return a.right < b.right;
    return a.bottom < b.bottom;
  });
  std::string name = "OverlayPlacement";
  for (const ScreenRect& s : sorted) {
    name += ' ';
    name += std::to_string(s.left) + ',' + std::to_string(s.top) + ',' + std::to_string(s.right) + ',' +
            std::to_string(s.bottom);
  }
  return name;
}

ScreenRect BringOntoNearestScreen(const ScreenRect& rect, const ScreenRect* screens, size_t count) {
  const ScreenRect* nearest = nullptr;
  double nearestDistance = 0;
  for (size_t i = 0; i < count; ++i) {
    const ScreenRect& s = screens[i];
    if (Empty(s)) continue;
    // Any overlapping screen ends the search, even after a nearer candidate was noted.
    if (RectsOverlap(rect, s)) return rect;
    const int64_t dx = Apart(rect.left, rect.right, s.left, s.right);
    const int64_t dy = Apart(rect.top, rect.bottom, s.top, s.bottom);
    // Squared in double, as the square of a 32-bit span can exceed int64_t.
    const double distance = double(dx) * double(dx) + double(dy) * double(dy);
    if (!nearest || distance < nearestDistance) {
      nearest = &s;
      nearestDistance = distance;
    }
  }
  if (!nearest) return rect;
  const ScreenRect& s = *nearest;
  // At least 1 and at most the screen's width. A rectangle at 2000..2300 beside a screen 0..1920
  // keeps its 300 and lands at 1620..1920.
  const int64_t width = std::min(std::max(int64_t(rect.right) - rect.left, int64_t(1)), int64_t(s.right) - s.left);
  const int64_t height = std::min(std::max(int64_t(rect.bottom) - rect.top, int64_t(1)), int64_t(s.bottom) - s.top);
  const int64_t left = Within(rect.left, width, s.left, s.right);
  const int64_t top = Within(rect.top, height, s.top, s.bottom);
  return ScreenRect{int32_t(left), int32_t(top), int32_t(left + width), int32_t(top + height)};
}
