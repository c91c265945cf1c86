#include "shell/win32/settings_store.h"

#include <cstdint>

#include "resource.h"
#include "shell/settings.h"
#include "shell/win32/program_module.h"

static_assert(sizeof(WINDOWPLACEMENT) == kPlacementSize, "the placement is stored byte for byte");

// The key's name is string 113; without it nothing is read or written.
static bool LoadRegistryKeyName(wchar_t (&name)[256]) {
  return LoadStringW(AppInstance, IDS_REGISTRY_KEY, name, 256) > 0;
}

static ScreenRect VirtualScreen() {
  return VirtualScreenRect(GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                           GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

static void ToWindowPlacement(const PlacementRecord& r, WINDOWPLACEMENT& p) {
  p.length = r.length;
  p.flags = r.flags;
  p.showCmd = r.showCmd;
  p.ptMinPosition = POINT{r.minX, r.minY};
  p.ptMaxPosition = POINT{r.maxX, r.maxY};
  p.rcNormalPosition = RECT{r.left, r.top, r.right, r.bottom};
}

static PlacementRecord FromWindowPlacement(const WINDOWPLACEMENT& p) {
  return PlacementRecord{p.length, p.flags, p.showCmd,
                         p.ptMinPosition.x, p.ptMinPosition.y, p.ptMaxPosition.x, p.ptMaxPosition.y,
                         p.rcNormalPosition.left, p.rcNormalPosition.top,
                         p.rcNormalPosition.right, p.rcNormalPosition.bottom};
}

bool LoadSettings(int showCmd, WINDOWPLACEMENT& placement) {
  wchar_t keyName[256];
  if (!LoadRegistryKeyName(keyName)) return false;
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;

  // Room for exactly 44 bytes: a longer value fails to read, a shorter one is not a placement.
  bool apply = false;
  uint8_t stored[kPlacementSize];
  DWORD size = sizeof stored;
  if (RegQueryValueExW(key, L"WindowPlacement", nullptr, nullptr, stored, &size) == ERROR_SUCCESS) {
    PlacementRecord record;
    if (AcceptStoredPlacement(stored, size, static_cast<uint32_t>(showCmd), VirtualScreen(), record)) {
      ToWindowPlacement(record, placement);
      apply = true;
    }
  }

  // Any registry type is taken by its bytes; room for 4, so a longer value fails to read.
  for (int i = 0; i < kStoredValueCount; ++i) {
    uint8_t bytes[4];
    DWORD count = sizeof bytes;
    if (RegQueryValueExW(key, reinterpret_cast<const wchar_t*>(StoredValueNames[i]), nullptr, nullptr, bytes,
                         &count) == ERROR_SUCCESS)
      AcceptStoredValue(Settings, StoredValue(i), bytes, count);
  }
  RegCloseKey(key);
  return apply;
}

void SaveSettings(HWND window) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(window, &placement);  // on failure the zeroed record is saved

  wchar_t keyName[256];
  if (!LoadRegistryKeyName(keyName)) return;
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  const DWORD autoDelete = Settings.AutoDelete;
  const DWORD columns = Settings.Columns;
  const DWORD highlightBestTimes = Settings.HighlightBestTimes;
  const DWORD keepRaceLog = Settings.KeepRaceLog;
  const DWORD compareWith = Settings.CompareWith;
  const DWORD paceBar = Settings.PaceBar;
  const DWORD keepRaceTraces = Settings.KeepRaceTraces;
  uint8_t record[kPlacementSize];
  EncodePlacement(FromWindowPlacement(placement), record);
  // Each write is tried whatever the one before did.
  RegSetValueExW(key, L"AutoDelete", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&autoDelete), sizeof autoDelete);
  RegSetValueExW(key, L"Columns", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&columns), sizeof columns);
  RegSetValueExW(key, L"WindowPlacement", 0, REG_BINARY, record, sizeof record);
  RegSetValueExW(key, L"HighlightBestTimes", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&highlightBestTimes),
                 sizeof highlightBestTimes);
  RegSetValueExW(key, L"KeepRaceLog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&keepRaceLog), sizeof keepRaceLog);
  RegSetValueExW(key, L"CompareWith", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&compareWith), sizeof compareWith);
  RegSetValueExW(key, L"PaceBar", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&paceBar), sizeof paceBar);
  RegSetValueExW(key, L"KeepRaceTraces", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&keepRaceTraces),
                 sizeof keepRaceTraces);
  RegCloseKey(key);
}

bool LoadChartPlacement(WINDOWPLACEMENT& placement) {
  wchar_t keyName[256];
  if (!LoadRegistryKeyName(keyName)) return false;
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  bool apply = false;
  uint8_t stored[kPlacementSize];
  DWORD size = sizeof stored;
  PlacementRecord record;
  if (RegQueryValueExW(key, L"ChartPlacement", nullptr, nullptr, stored, &size) == ERROR_SUCCESS &&
      AcceptStoredPlacement(stored, size, SW_SHOWNORMAL, VirtualScreen(), record)) {
    ToWindowPlacement(record, placement);
    // Maximized when it was left so; else as it was, never minimized.
    const uint32_t shown = stored[8] | uint32_t(stored[9]) << 8 | uint32_t(stored[10]) << 16 | uint32_t(stored[11]) << 24;
    placement.showCmd = shown == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    apply = true;
  }
  RegCloseKey(key);
  return apply;
}

void SaveChartPlacement(const WINDOWPLACEMENT& placement) {
  wchar_t keyName[256];
  if (!LoadRegistryKeyName(keyName)) return;
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  uint8_t record[kPlacementSize];
  EncodePlacement(FromWindowPlacement(placement), record);
  RegSetValueExW(key, L"ChartPlacement", 0, REG_BINARY, record, sizeof record);
  RegCloseKey(key);
}
