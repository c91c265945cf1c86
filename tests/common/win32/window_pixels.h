// The pixels of a child window with its own children, as the screen holds them: read through
// its parent, since a control's own device context leaves its children out. And how they
// compare with a full redraw of the control.
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

inline std::vector<uint32_t> PixelsOf(HWND child) {
  RECT r;
  GetClientRect(child, &r);
  POINT origin{0, 0};
  MapWindowPoints(child, GetParent(child), &origin, 1);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = r.right;
  info.bmiHeader.biHeight = -r.bottom;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC window = GetDCEx(GetParent(child), nullptr, DCX_CACHE);
  HDC memory = CreateCompatibleDC(window);
  HBITMAP bitmap = CreateDIBSection(window, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::vector<uint32_t> pixels;
  if (bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, r.right, r.bottom, window, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    const uint32_t* p = static_cast<const uint32_t*>(bits);
    pixels.assign(p, p + size_t(r.right) * size_t(r.bottom));
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(GetParent(child), window);
  return pixels;
}

// Handles every message that waits, paints included.
inline void PumpPaints() {
  MSG message;
  for (int pass = 0; pass < 3; ++pass) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(5);
  }
}

// Where the screen differs from a full redraw of a control: how many pixels, and the first.
struct RedrawDifference {
  size_t pixels = 0;
  POINT first{};
  uint32_t shown = 0, redrawn = 0;  // the first one's colours
};

// Once the paints that wait are done, the control's pixels against those it draws when all
// of it, children included, is drawn again.
inline RedrawDifference DifferenceFromFullRedraw(HWND child) {
  PumpPaints();
  const std::vector<uint32_t> shown = PixelsOf(child);
  RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  const std::vector<uint32_t> redrawn = PixelsOf(child);
  RECT r;
  GetClientRect(child, &r);
  RedrawDifference difference;
  if (shown.empty() || shown.size() != redrawn.size()) {
    difference.pixels = redrawn.empty() ? 1 : redrawn.size();  // nothing to compare: all of it differs
    return difference;
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == redrawn[i]) continue;
    if (difference.pixels++ == 0) {
      difference.first = POINT{LONG(i % size_t(r.right)), LONG(i / size_t(r.right))};
      difference.shown = shown[i];
      difference.redrawn = redrawn[i];
    }
  }
  return difference;
}
