/*
 * Works out the overlay's rectangle from a stored one or a default, and stores the window's
 * present one. Loading and saving both build the entry's name from a fresh enumeration of the
 * monitors, so they meet at the same entry while the layout is unchanged. Stored and default
 * rectangles alike are brought onto a screen at the end.
 */
#include "shell/win32/overlay_placement.h"

#include <algorithm>
#include <string>
#include <vector>

#include "shell/overlay_layout.h"
#include "shell/win32/settings_store.h"

namespace {

constexpr int kDefaultWidth96 = 320;
constexpr int kDefaultTop96 = 48;  // below a game's own read-outs along its top edge

BOOL CALLBACK AddScreen(HMONITOR, HDC, LPRECT rect, LPARAM screens) {
  reinterpret_cast<std::vector<ScreenRect>*>(screens)->push_back(
      ScreenRect{rect->left, rect->top, rect->right, rect->bottom});
  return TRUE;
}

std::vector<ScreenRect> Screens() {
  std::vector<ScreenRect> screens;
  EnumDisplayMonitors(nullptr, nullptr, AddScreen, reinterpret_cast<LPARAM>(&screens));
  return screens;
}

std::wstring PlacementName(const std::vector<ScreenRect>& screens) {
  const std::string name = OverlayPlacementName(screens.data(), screens.size());
  return std::wstring(name.begin(), name.end());  // ASCII
}

}  // namespace

RECT OverlayPlacement(SIZE least, int dpi) {
  const std::vector<ScreenRect> screens = Screens();
  ScreenRect rect{};
  if (LoadOverlayPlacement(PlacementName(screens).c_str(), rect)) {
    // Growth goes right and down, so the stored top left corner stays; a larger stored size is
    // kept.
    rect.right = std::max<int32_t>(rect.right, rect.left + least.cx);
    rect.bottom = std::max<int32_t>(rect.bottom, rect.top + least.cy);
  } else {
    // The whole primary screen stands in if the work area can't be read.
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // At 144 dpi 320 becomes 480; on a work area from 0 to 1920, left is then (1920 - 480) / 2 =
    // 720.
    const int width = std::max<int>(least.cx, MulDiv(kDefaultWidth96, dpi, 96));
    const int left = (work.left + work.right - width) / 2;
    const int top = work.top + MulDiv(kDefaultTop96, dpi, 96);
    rect = ScreenRect{left, top, left + width, top + least.cy};
  }
  rect = BringOntoNearestScreen(rect, screens.data(), screens.size());
  return RECT{rect.left, rect.top, rect.right, rect.bottom};
}

void KeepOverlayPlacement(HWND overlay) {
  RECT rect{};
  // Without a window or with an empty rectangle, the stored placement stays as it was.
  if (!overlay || !GetWindowRect(overlay, &rect) || IsRectEmpty(&rect)) return;
  SaveOverlayPlacement(PlacementName(Screens()).c_str(), rect);
}
