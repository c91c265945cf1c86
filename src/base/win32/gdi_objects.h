// Owners of the GDI objects that the status bar's and the pace bar's frames and the race chart
// draw with: each frees its object when it goes, and none can be copied.
#pragma once
#include <windows.h>

#include <cstdint>

// A 32-bit top-down bitmap selected into a memory device context, its pixels at hand.
class MemoryBitmap {
 public:
  MemoryBitmap() = default;
  ~MemoryBitmap() { Release(); }
  MemoryBitmap(const MemoryBitmap&) = delete;
  MemoryBitmap& operator=(const MemoryBitmap&) = delete;

  // Makes the bitmap the given size, anew when its size changed; false when it cannot be
  // made. Its bits are committed only where drawn.
  bool Fit(int width, int height);
  void Release();
  // Keeps `font` selected into the device context until another is asked for (null: the
  // context's own font again). Under Wine each selection of a font reads the X resource
  // files again, so the same font asked for again is left as it is.
  void SelectFont(HFONT font);

  HDC Dc() const { return dc_; }
  // The pixels, row 0 first, as 0x00RRGGBB; GDI's drawing reaches them after GdiFlush.
  const uint32_t* Bits() const { return bits_; }
  uint32_t* Bits() { return bits_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The pixel at (x, y), GDI's drawing flushed first; 0 outside the bitmap.
  uint32_t Pixel(int x, int y) const;

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ bitmapBefore_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ fontBefore_ = nullptr;
  uint32_t* bits_ = nullptr;
  int width_ = 0, height_ = 0;
};

// A rectangular region, empty until set; null when it could not be made.
class Region {
 public:
  Region() : region_(CreateRectRgn(0, 0, 0, 0)) {}
  explicit Region(const RECT& rect) : region_(CreateRectRgnIndirect(&rect)) {}
  ~Region() {
    if (region_) DeleteObject(region_);
  }
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;

  HRGN Handle() const { return region_; }

 private:
  HRGN region_;
};

// A font made for drawing, freed when it goes or is replaced. It must not be selected into a
// device context then.
class GdiFont {
 public:
  GdiFont() = default;
  ~GdiFont() { Reset(nullptr); }
  GdiFont(const GdiFont&) = delete;
  GdiFont& operator=(const GdiFont&) = delete;

  void Reset(HFONT font) {
    if (font_) DeleteObject(font_);
    font_ = font;
  }
  HFONT Handle() const { return font_; }

 private:
  HFONT font_ = nullptr;
};
