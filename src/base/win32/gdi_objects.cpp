/*
 * Pairs a memory device context with a 32-bit DIB section, so that GDI calls and direct reads and
 * writes work on the same pixels. Fit builds the pair or leaves a matching one alone, and Release
 * takes it apart and returns to the empty state that Fit builds from.
 */
#include "base/win32/gdi_objects.h"

bool MemoryBitmap::Fit(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  if (dc_ && width_ == width && height_ == height) return true;
  // This drops the selected font too, so the caller selects its font again after a change of size.
  Release();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  dc_ = CreateCompatibleDC(nullptr);
  bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dc_ && bitmap_) bitmapBefore_ = SelectObject(dc_, bitmap_);
  // Still null if the context, the bitmap or the selection failed, so one test covers all three.
  if (!bitmapBefore_) {
    Release();
    return false;
  }
  bits_ = static_cast<uint32_t*>(bits);
  width_ = width;
  height_ = height;
  return true;
}

void MemoryBitmap::Release() {
  if (dc_) {
    // The context's own objects go back in before the deletions, because GDI objects must not be
    // deleted while selected.
    if (font_) SelectObject(dc_, fontBefore_);
    if (bitmapBefore_) SelectObject(dc_, bitmapBefore_);
    DeleteDC(dc_);
  }
  if (bitmap_) DeleteObject(bitmap_);
  dc_ = nullptr;
  bitmap_ = nullptr;
  bitmapBefore_ = nullptr;
  font_ = nullptr;
  fontBefore_ = nullptr;
  bits_ = nullptr;
  width_ = height_ = 0;
}

uint32_t MemoryBitmap::Pixel(int x, int y) const {
  if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  GdiFlush();
  return bits_[size_t(y) * size_t(width_) + size_t(x)] & 0xFFFFFF;
}

void MemoryBitmap::SelectFont(HFONT font) {
  if (!dc_ || font == font_) return;
  const HGDIOBJ previous = SelectObject(dc_, font ? static_cast<HGDIOBJ>(font) : fontBefore_);
  // Only a selection made over the context's own font returns that font; later ones return a
  // caller's.
  if (!font_) fontBefore_ = previous;
  font_ = font;
}
