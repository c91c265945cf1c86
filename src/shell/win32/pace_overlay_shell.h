// The shell's side of the pace overlay: made with the main window, shown, locked and dressed
// as the settings say, placed where it was left on these monitors, and its keys.
#pragma once
#include <windows.h>

#include <string>

// Makes the overlay for `mainWindow` at `dpi`, places it, shows it when the setting says so,
// and registers its keys; a key another program holds is told once, in a note over the status
// bar. Without its window the pace is shown in the pace bar alone.
void OpenPaceOverlay(HWND mainWindow, HINSTANCE instance, int dpi);
// Follows the settings once a command changed them.
void ApplyPaceOverlay();
// With the main window's end: keeps the overlay's placement, gives up its keys and closes it.
void ClosePaceOverlay(HWND mainWindow, bool keepPlacement);
// The note about keys another program holds while it shows; empty when none shows.
std::wstring PaceOverlayKeyNote();
