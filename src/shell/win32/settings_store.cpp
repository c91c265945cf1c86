/*
 * Moves the program's settings and window rectangles between memory and one key under
 * HKEY_CURRENT_USER. Each load or save opens that key itself, does its reads or writes, and closes
 * it again, so no handle outlives a call. Window placements travel as 44-byte binary records:
 * reading goes from bytes through a check to a PlacementRecord and then a WINDOWPLACEMENT, and
 * writing goes the other way. The plain settings are read through the StoredValueNames table into
 * the shared Settings object and written back as REG_DWORD values.
 */
#include "shell/win32/settings_store.h"

#include <cstdint>

#include "resource.h"
#include "shell/settings.h"
#include "shell/win32/program_module.h"

static_assert(sizeof(WINDOWPLACEMENT) == kPlacementSize, "the placement is stored byte for byte");

// The key's name is string 113; without it nothing is read or written.
static bool LoadRegistryKeyName(wchar_t (&name)[256]) {
  // LoadStringW returns the number of characters copied, so 0 covers both a missing and an empty
  // string.
  return LoadStringW(AppInstance, IDS_REGISTRY_KEY, name, 256) > 0;
}

// The bounds of all monitors together. The origin can be negative: a 1920-wide monitor to the left
// of the primary one gives x = -1920.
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

// The braces fill PlacementRecord by position, so this order has to follow the order of its
// fields.
static PlacementRecord FromWindowPlacement(const WINDOWPLACEMENT& p) {
  return PlacementRecord{p.length, p.flags, p.showCmd,
                         p.ptMinPosition.x, p.ptMinPosition.y, p.ptMaxPosition.x, p.ptMaxPosition.y,
                         p.rcNormalPosition.left, p.rcNormalPosition.top,
                         p.rcNormalPosition.right, p.rcNormalPosition.bottom};
}

// The program's key, opened to read or created to write; false when it cannot be.
static bool OpenSettingsKey(bool forWriting, HKEY& key) {
  // On true the caller owns the key and must close it; on false there is nothing to close.
  wchar_t keyName[256];
  if (!LoadRegistryKeyName(keyName)) return false;
  if (!forWriting) return RegOpenKeyExW(HKEY_CURRENT_USER, keyName, 0, KEY_READ, &key) == ERROR_SUCCESS;
  // Opens the key when it exists and creates it otherwise, so a first save needs no separate step.
  // KEY_WRITE gives no right to query values through this handle.
  return RegCreateKeyExW(HKEY_CURRENT_USER, keyName, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                         nullptr) == ERROR_SUCCESS;
}

// The placement stored as `name`, when it may be applied, to be shown with `showCmd`; and the
// show command it was stored with. Room for exactly 44 bytes: a longer value fails to read, a
// shorter one is not a placement.
static bool ReadPlacement(HKEY key, const wchar_t* name, uint32_t showCmd, WINDOWPLACEMENT& placement,
                          uint32_t& storedShowCmd) {
  uint8_t stored[kPlacementSize];
  // Goes in as the buffer's capacity and comes back as the number of bytes stored, which is how a
  // short value is recognised.
  DWORD size = sizeof stored;
  PlacementRecord record;
  // The check runs only after a successful query, so it never sees an unfilled buffer. The outputs
  // are set only once both have passed.
  if (RegQueryValueExW(key, name, nullptr, nullptr, stored, &size) != ERROR_SUCCESS ||
      !AcceptStoredPlacement(stored, size, showCmd, VirtualScreen(), record))
    return false;
  ToWindowPlacement(record, placement);
  // The show command follows two 4-byte fields, length and flags, so it sits at bytes 8 to 11,
  // lowest byte first: 03 00 00 00 gives 3, SW_SHOWMAXIMIZED. It is taken from the raw bytes
  // because the check is handed the caller's show command.
  storedShowCmd = stored[8] | uint32_t(stored[9]) << 8 | uint32_t(stored[10]) << 16 | uint32_t(stored[11]) << 24;
  return true;
}

static void WritePlacement(HKEY key, const wchar_t* name, const WINDOWPLACEMENT& placement) {
  uint8_t record[kPlacementSize];
  EncodePlacement(FromWindowPlacement(placement), record);
  RegSetValueExW(key, name, 0, REG_BINARY, record, sizeof record);
}

// The result speaks only of the placement: the other values are read into Settings even when it is
// false because the placement was refused.
bool LoadSettings(int showCmd, WINDOWPLACEMENT& placement) {
  HKEY key;
  if (!OpenSettingsKey(false, key)) return false;
  uint32_t storedShowCmd = 0;
  const bool apply = ReadPlacement(key, L"WindowPlacement", static_cast<uint32_t>(showCmd), placement, storedShowCmd);

  // Any registry type is taken by its bytes; room for 4, so a longer value fails to read.
  for (int i = 0; i < kStoredValueCount; ++i) {
    // Buffer and count are fresh in each turn, since the query overwrites the count with the size
    // it found; a count left at 1 would make the next 4-byte value fail.
    uint8_t bytes[4];
    DWORD count = sizeof bytes;
    if (RegQueryValueExW(key, reinterpret_cast<const wchar_t*>(StoredValueNames[i]), nullptr, nullptr, bytes,
                         &count) == ERROR_SUCCESS)
      AcceptStoredValue(Settings, StoredValue(i), bytes, count);
  }
  RegCloseKey(key);
  return apply;
}

// The window must still exist, as its placement is asked for here.
void SaveSettings(HWND window) {
  WINDOWPLACEMENT placement{};
  // GetWindowPlacement requires the length to be set beforehand.
  placement.length = sizeof placement;
  GetWindowPlacement(window, &placement);  // on failure the zeroed record is saved

  HKEY key;
  if (!OpenSettingsKey(true, key)) return;
  // Copied into DWORDs because RegSetValueExW reads exactly four bytes from the address given,
  // whatever the width of the member in Settings.
  const DWORD autoDelete = Settings.AutoDelete;
  const DWORD columns = Settings.Columns;
  const DWORD highlightBestTimes = Settings.HighlightBestTimes;
  const DWORD keepRaceLog = Settings.KeepRaceLog;
  const DWORD compareWith = Settings.CompareWith;
  const DWORD paceBar = Settings.PaceBar;
  const DWORD keepRaceTraces = Settings.KeepRaceTraces;
  const struct {
    const wchar_t* name;
    DWORD value;
  } overlayValues[] = {
      {L"PaceOverlay", Settings.PaceOverlay},       {L"OverlayLocked", Settings.OverlayLocked},
      {L"OverlayElements", Settings.OverlayElements}, {L"OverlayOpacity", Settings.OverlayOpacity},
      {L"OverlayHotKey", Settings.OverlayHotKey},   {L"OverlayLockHotKey", Settings.OverlayLockHotKey},
  };
  // Each write is tried whatever the one before did.
  RegSetValueExW(key, L"AutoDelete", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&autoDelete), sizeof autoDelete);
  RegSetValueExW(key, L"Columns", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&columns), sizeof columns);
  WritePlacement(key, L"WindowPlacement", placement);
  RegSetValueExW(key, L"HighlightBestTimes", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&highlightBestTimes),
                 sizeof highlightBestTimes);
  RegSetValueExW(key, L"KeepRaceLog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&keepRaceLog), sizeof keepRaceLog);
  RegSetValueExW(key, L"CompareWith", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&compareWith), sizeof compareWith);
  RegSetValueExW(key, L"PaceBar", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&paceBar), sizeof paceBar);
  RegSetValueExW(key, L"KeepRaceTraces", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&keepRaceTraces),
                 sizeof keepRaceTraces);
  for (const auto& v : overlayValues)
    RegSetValueExW(key, v.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v.value), sizeof v.value);
  RegCloseKey(key);
}

bool LoadChartPlacement(WINDOWPLACEMENT& placement) {
  HKEY key;
  if (!OpenSettingsKey(false, key)) return false;
  uint32_t storedShowCmd = 0;
  // SW_SHOWNORMAL only serves the check; the stored command decides below. A chart stored
  // minimized (2) comes back normal (1).
  const bool apply = ReadPlacement(key, L"ChartPlacement", SW_SHOWNORMAL, placement, storedShowCmd);
  // Maximized when it was left so; else as it was, never minimized.
  if (apply) placement.showCmd = storedShowCmd == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  RegCloseKey(key);
  return apply;
}

void SaveChartPlacement(const WINDOWPLACEMENT& placement) {
  HKEY key;
  if (!OpenSettingsKey(true, key)) return;
  WritePlacement(key, L"ChartPlacement", placement);
  RegCloseKey(key);
}

bool LoadOverlayPlacement(const wchar_t* name, ScreenRect& rect) {
  HKEY key;
  if (!OpenSettingsKey(false, key)) return false;
  uint8_t stored[kPlacementSize];
  DWORD size = sizeof stored;
  // Only the record's rectangle is taken; its show command is not used and the virtual screen is
  // not consulted.
  const bool read = RegQueryValueExW(key, name, nullptr, nullptr, stored, &size) == ERROR_SUCCESS &&
                    StoredPlacementRect(stored, size, rect);
  RegCloseKey(key);
  return read;
}

void SaveOverlayPlacement(const wchar_t* name, const RECT& rect) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  placement.showCmd = SW_SHOWNOACTIVATE;
  // Screen coordinates, whereas Windows counts this field from the work area for ordinary
  // top-level windows. The record is therefore meant for LoadOverlayPlacement, not for
  // SetWindowPlacement.
  placement.rcNormalPosition = rect;
  HKEY key;
  if (!OpenSettingsKey(true, key)) return;
  WritePlacement(key, name, placement);
  RegCloseKey(key);
}
