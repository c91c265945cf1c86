// The pace overlay's system-wide keys, which work while the game has the focus: one shows and
// hides the overlay, one locks and unlocks it (the settings OverlayHotKey and
// OverlayLockHotKey). They are registered for the main window, which gets WM_HOTKEY.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

// Registers both keys that are set; returns a note naming those another program holds (empty
// when every key could be had). A key not had is no fault: the menus still do the same.
std::wstring RegisterOverlayHotKeys(HWND window);
void UnregisterOverlayHotKeys(HWND window);
// The command a WM_HOTKEY's id stands for; 0 for any other id.
unsigned OverlayHotKeyCommand(WPARAM id);
// A key as the user reads it: "Ctrl+Shift+O".
std::wstring HotKeyText(uint32_t value);
