// The chart as an image: on the clipboard as a device-independent bitmap (CF_DIB), and as a
// PNG file made by the system's image encoder (WIC).
#pragma once
#include <windows.h>

#include <string>

#include "chart/win32/chart_drawing.h"

// Puts the bitmap on the clipboard as CF_DIB (24 bits a pixel, bottom-up), replacing what
// was there. False when the clipboard could not be had or the memory not allocated.
bool CopyChartToClipboard(HWND owner, const MemoryBitmap& bitmap);

// The bitmap encoded as a PNG file's bytes (24 bits a pixel); false when the encoder failed.
bool EncodeChartPng(const MemoryBitmap& bitmap, std::string& bytes);

// Writes the PNG to `path`: into a new file beside it first, which then takes the old one's
// place, so a failure leaves an existing file as it was. ERROR_SUCCESS or the system's error.
DWORD SaveChartPng(const MemoryBitmap& bitmap, const wchar_t* path);
