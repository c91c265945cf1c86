// A PNG file decoded by the system's image decoder (WIC), as 0x00RRGGBB pixels, top row first.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include <cstdint>
#include <vector>

// Each WIC step feeds the next: factory, decoder, first frame, converter, then one copy into
// `pixels`. On failure it returns false with `pixels` empty, and `width` and `height` may be
// unchanged, so check the result first.
inline bool ReadPng(const wchar_t* path, int& width, int& height, std::vector<uint32_t>& pixels) {
  pixels.clear();
  const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool read = false;
  IWICImagingFactory* factory = nullptr;
  IWICBitmapDecoder* decoder = nullptr;
  IWICBitmapFrameDecode* frame = nullptr;
  IWICFormatConverter* converter = nullptr;
  UINT w = 0, h = 0;
  // The && chain stops at the first failure, so no call uses a pointer that an earlier step left
  // null.
  if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                 reinterpret_cast<void**>(&factory))) &&
      SUCCEEDED(factory->CreateDecoderFromFilename(path, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                                   &decoder)) &&
      SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&w, &h)) &&
      SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
      SUCCEEDED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr, 0,
                                      WICBitmapPaletteTypeCustom))) {
    pixels.resize(size_t(w) * h);
    // Rows are packed without padding: 3 pixels wide gives a stride of 12 bytes.
    read = SUCCEEDED(converter->CopyPixels(nullptr, w * 4, UINT(pixels.size() * 4),
                                           reinterpret_cast<BYTE*>(pixels.data())));
    // The format's fourth byte carries no colour; clearing it turns 0xFF102030 into 0x00102030.
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    width = int(w);
    height = int(h);
  }
  if (converter) converter->Release();
  if (frame) frame->Release();
  if (decoder) decoder->Release();
  if (factory) factory->Release();
  // Only a successful CoInitializeEx, S_FALSE included, is balanced, and only after the interfaces
  // are released.
  if (SUCCEEDED(started)) CoUninitialize();
  if (!read) pixels.clear();
  return read;
}
