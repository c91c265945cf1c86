/*
 * Packs the chart's 32-bit bitmap into 24-bit rows for use outside the program. The clipboard path
 * packs them bottom-up straight into a movable global block, behind a bitmap header. The PNG path
 * packs them top-down into a vector, encodes that into a stream in memory and copies the bytes
 * out, which SaveChartPng hands on to be written to disk. Nothing here draws, so the bitmap must
 * already hold the finished picture.
 */
#include "chart/win32/chart_image.h"

#include <objbase.h>
#include <wincodec.h>

#include <cstring>
#include <vector>

#include "table/win32/file_work.h"

// The bitmap's rows as 24-bit BGR, each padded to four bytes, top row first.
static size_t PackedStride(int width) { return (size_t(width) * 3 + 3) & ~size_t(3); }
// `out` must hold stride times height bytes. A row 5 pixels wide has 15 bytes of colour and takes
// 16; bottom-up, source row 0 of a bitmap 3 high lands in output row 2.
static void PackRows(const MemoryBitmap& bitmap, bool bottomUp, uint8_t* out) {
  // GDI may still hold batched drawing, which has to reach the pixels before they are read
  // directly.
  GdiFlush();
  const size_t stride = PackedStride(bitmap.Width());
  for (int y = 0; y < bitmap.Height(); ++y) {
    const uint32_t* source = bitmap.Bits() + size_t(y) * size_t(bitmap.Width());
    uint8_t* row = out + size_t(bottomUp ? bitmap.Height() - 1 - y : y) * stride;
    // Sets the padding bytes too, which the loop below does not reach.
    std::memset(row, 0, stride);
    for (int x = 0; x < bitmap.Width(); ++x) {
      row[3 * x] = uint8_t(source[x]);
      row[3 * x + 1] = uint8_t(source[x] >> 8);
      row[3 * x + 2] = uint8_t(source[x] >> 16);
    }
  }
}

bool CopyChartToClipboard(HWND owner, const MemoryBitmap& bitmap) {
  if (!bitmap.Bits()) return false;
  const size_t imageSize = PackedStride(bitmap.Width()) * size_t(bitmap.Height());
  // SetClipboardData wants a block allocated as movable, with the header and the pixels in one
  // piece.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + imageSize);
  if (!memory) return false;
  auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(memory));
  if (!header) {
    GlobalFree(memory);
    return false;
  }
  *header = BITMAPINFOHEADER{};
  header->biSize = sizeof *header;
  header->biWidth = bitmap.Width();
  header->biHeight = bitmap.Height();  // bottom-up, as every reader of CF_DIB expects
  header->biPlanes = 1;
  header->biBitCount = 24;
  header->biCompression = BI_RGB;
  header->biSizeImage = DWORD(imageSize);
  PackRows(bitmap, true, reinterpret_cast<uint8_t*>(header + 1));
  GlobalUnlock(memory);
  if (!OpenClipboard(owner)) {
    GlobalFree(memory);
    return false;
  }
  EmptyClipboard();
  const bool placed = SetClipboardData(CF_DIB, memory) != nullptr;
  CloseClipboard();
  if (!placed) GlobalFree(memory);  // the clipboard owns it only once placed
  return placed;
}

// Releases a COM interface when it goes out of scope.
template <typename T>
struct ComRef {
  T* p = nullptr;
  ~ComRef() {
    if (p) p->Release();
  }
  // Meant for a pointer that is still empty: a reference already held would be overwritten without
  // its release.
  T** operator&() { return &p; }
  T* operator->() { return p; }
};

bool EncodeChartPng(const MemoryBitmap& bitmap, std::string& bytes) {
  bytes.clear();
  if (!bitmap.Bits()) return false;
  // COM for this thread, if nobody started it yet; a thread that has it keeps it as it is.
  const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool encoded = false;
  {
    // The inner scope releases the interfaces before CoUninitialize runs below.
    ComRef<IWICImagingFactory> factory;
    ComRef<IStream> stream;
    ComRef<IWICBitmapEncoder> encoder;
    ComRef<IWICBitmapFrameEncode> frame;
    ComRef<IPropertyBag2> options;
    const UINT stride = UINT(PackedStride(bitmap.Width()));
    std::vector<uint8_t> rows(size_t(stride) * size_t(bitmap.Height()));
    PackRows(bitmap, false, rows.data());
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    HGLOBAL memory = nullptr;
    // The steps stop at the first failure and stand in the order the encoder needs. SetPixelFormat
    // may put another format in `format`, so it is compared again: the rows are packed as BGR and
    // would be misread as anything else.
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                   reinterpret_cast<void**>(&factory))) &&
        SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
        SUCCEEDED(encoder->Initialize(stream.p, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(&frame, &options)) && SUCCEEDED(frame->Initialize(options.p)) &&
        SUCCEEDED(frame->SetSize(UINT(bitmap.Width()), UINT(bitmap.Height()))) &&
        SUCCEEDED(frame->SetPixelFormat(&format)) && IsEqualGUID(format, GUID_WICPixelFormat24bppBGR) &&
        SUCCEEDED(frame->WritePixels(UINT(bitmap.Height()), stride, UINT(rows.size()), rows.data())) &&
        SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit()) &&
        SUCCEEDED(GetHGlobalFromStream(stream.p, &memory))) {
      STATSTG stat = {};
      const void* data = GlobalLock(memory);
      if (data && SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME))) {
        // The length comes from the stream, since the global block behind it can be larger than
        // what was written.
        bytes.assign(static_cast<const char*>(data), size_t(stat.cbSize.QuadPart));
        encoded = !bytes.empty();
      }
      if (data) GlobalUnlock(memory);
    }
  }
  // S_FALSE, for a thread that had COM already, counts as success and needs its matching call too;
  // a failed start needs none.
  if (SUCCEEDED(started)) CoUninitialize();
  return encoded;
}

DWORD SaveChartPng(const MemoryBitmap& bitmap, const wchar_t* path) {
  std::string bytes;
  if (!EncodeChartPng(bitmap, bytes)) return ERROR_INVALID_DATA;
  return ReplaceFileWithBytes(path, bytes);
}
