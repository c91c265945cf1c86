// Where the pace overlay goes on the monitors as they are now, and keeping where it went:
// one placement for each layout of the monitors (shell/overlay_layout.h), in the registry.
#pragma once
#include <windows.h>

// The stored rectangle for the present layout, at least `least` large and brought onto a
// screen when it lies off every one; without one, `least` wide (320 pixels at 96 dpi at the
// least) across the top of the primary monitor's work area, centred.
RECT OverlayPlacement(SIZE least, int dpi);
// Stores the overlay's rectangle for the present layout.
void KeepOverlayPlacement(HWND overlay);
