// The program's registry key as the tests see it: removed before a test, read back after.
// Written only in a throw-away prefix (common/win32/in_throwaway_prefix.h).
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

#include "common/win32/in_throwaway_prefix.h"

inline const wchar_t* kSettingsKey = L"Software\\Quorvel\\Lapscope";

inline void DeleteSettingsKey() {
  RequireThrowAwayPrefix();
  RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
}

// Reads a stored value back with its type; false when it is missing.
inline bool ReadSetting(const wchar_t* name, DWORD& type, std::vector<uint8_t>& bytes) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  uint8_t buffer[256];
  DWORD size = sizeof buffer;
  const LONG result = RegQueryValueExW(key, name, nullptr, &type, buffer, &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return false;
  bytes.assign(buffer, buffer + size);
  return true;
}

// Stores a 32-bit value as the program would find it at start-up; false on failure.
inline bool WriteSetting(const wchar_t* name, DWORD value) {
  RequireThrowAwayPrefix();
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const LONG result = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}
