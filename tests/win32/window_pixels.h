// The pixels of a child window with its own children, as the screen holds them: read through
// its parent, since a control's own device context leaves its children out.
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
