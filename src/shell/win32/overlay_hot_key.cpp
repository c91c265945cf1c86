/*
 * Turns the two hot-key settings into system-wide keys of one window, a WM_HOTKEY id back into a
 * menu command, and a key value into readable text. One table ties id, command and setting
 * together, so registering, unregistering and lookup agree on the ids.
 */
#include "shell/win32/overlay_hot_key.h"

#include "base/settings_values.h"
#include "resource.h"

namespace {

const struct {
  int id;
  unsigned command;
  uint32_t SettingsValues::*setting;
  const wchar_t* what;
  const wchar_t* valueName;
} kOverlayKeys[] = {
    {1, IDM_PACE_OVERLAY, &SettingsValues::OverlayHotKey, L"show and hide the pace overlay", L"OverlayHotKey"},
    {2, IDM_OVERLAY_LOCK, &SettingsValues::OverlayLockHotKey, L"lock and unlock it", L"OverlayLockHotKey"},
};

}  // namespace

std::wstring RegisterOverlayHotKeys(HWND window) {
  std::wstring note;
  for (const auto& key : kOverlayKeys) {
    // The low byte is the virtual key and the bits above it the modifiers: 0x064F splits into 6
    // (Ctrl and Shift) and 0x4F, the letter O.
    const uint32_t value = Settings.*key.setting;
    if (value == 0) continue;  // switched off
    // Held down, a key toggles once.
    if (RegisterHotKey(window, key.id, (value >> 8) | MOD_NOREPEAT, value & 0xFF)) continue;
    if (!note.empty()) note += L"\n";
    note += HotKeyText(value) + L" is taken by another program: it does not " + key.what +
            L". Choose another key in the registry value " + key.valueName + L" and start Lapscope again.";
  }
  return note;
}

void UnregisterOverlayHotKeys(HWND window) {
  // An id whose key was switched off or refused is not registered; the call for it then just
  // fails.
  for (const auto& key : kOverlayKeys) UnregisterHotKey(window, key.id);
}

unsigned OverlayHotKeyCommand(WPARAM id) {
  for (const auto& key : kOverlayKeys) {
    if (WPARAM(key.id) == id) return key.command;
  }
  return 0;
}

std::wstring HotKeyText(uint32_t value) {
  std::wstring text;
  const uint32_t modifiers = value >> 8;
  if (modifiers & kHotKeyWindows) text += L"Win+";
  if (modifiers & kHotKeyControl) text += L"Ctrl+";
  if (modifiers & kHotKeyAlt) text += L"Alt+";
  if (modifiers & kHotKeyShift) text += L"Shift+";
  const unsigned key = value & 0xFF;
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return text + wchar_t(key);
  if (key >= VK_F1 && key <= VK_F24) return text + L"F" + std::to_wstring(key - VK_F1 + 1);
  wchar_t name[64] = L"";
  // GetKeyNameTextW wants the scan code from bit 16 up, hence the shift; a key without a code or a
  // name falls through to its number.
  const LONG scanCode = LONG(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  if (scanCode && GetKeyNameTextW(scanCode << 16, name, 64) > 0) return text + name;
  return text + L"key " + std::to_wstring(key);
}
