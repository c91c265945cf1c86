// The user's settings: the acceptance rule of each stored value and the test for a
// stored window placement. The store itself (the registry) is in the Windows layer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/settings_values.h"

// The 32-bit values that LoadSettings reads, in the order it reads them.
enum StoredValue { kStoredColumns, kStoredAutoDelete, kStoredSuspendPeriod, kStoredRumbleThreshold,
                   kStoredFullspeedThreshold, kStoredHighlightBestTimes, kStoredKeepRaceLog, kStoredCompareWith, kStoredPaceBar,
                   kStoredKeepRaceTraces, kStoredPaceOverlay, kStoredOverlayLocked, kStoredOverlayElements,
                   kStoredOverlayOpacity, kStoredOverlayHotKey, kStoredOverlayLockHotKey, kStoredValueCount };

// The overlay's opacity, in percent: lower would leave it hard to find.
constexpr uint32_t kMinOverlayOpacity = 20;
// Their value names in the store.
extern const char16_t* const StoredValueNames[kStoredValueCount];

// Takes one stored value into `settings`. `bytes` null means the value is absent or could not
// be read; more than 4 bytes cannot be read either. 0 to 4 bytes replace the low-order bytes of
// the field's current value (little-endian), and the result is taken when its range allows.
void AcceptStoredValue(SettingsValues& settings, StoredValue which, const uint8_t* bytes, size_t size);

// The suspend period narrowed to what the multimedia timer supports (unsigned comparisons).
uint32_t ClampSuspendPeriod(uint32_t period, uint32_t minPeriod, uint32_t maxPeriod);

// The stored "WindowPlacement": the platform's 44-byte placement record, little-endian.
constexpr size_t kPlacementSize = 44;
struct PlacementRecord {
  uint32_t length;
  uint32_t flags;
  uint32_t showCmd;
  int32_t minX, minY;
  int32_t maxX, maxY;
  int32_t left, top, right, bottom;  // the restored (normal) rectangle
};

struct ScreenRect {
  int32_t left, top, right, bottom;
};

void EncodePlacement(const PlacementRecord& record, uint8_t (&bytes)[kPlacementSize]);

// True when both rectangles are non-empty and overlap in an area of positive width and height.
bool RectsOverlap(const ScreenRect& a, const ScreenRect& b);

// The virtual screen from its origin and size, as the system metrics give them.
ScreenRect VirtualScreenRect(int32_t x, int32_t y, int32_t width, int32_t height);

// A stored placement is applied only when it is exactly 44 bytes and its normal rectangle
// overlaps the virtual screen. Then `out` holds it with length 44 and the start-up show command.
bool AcceptStoredPlacement(const uint8_t* bytes, size_t size, uint32_t showCmd,
                           const ScreenRect& virtualScreen, PlacementRecord& out);

// The normal rectangle of a stored placement record: true when `bytes` are exactly 44 and the
// rectangle is not empty.
bool StoredPlacementRect(const uint8_t* bytes, size_t size, ScreenRect& rect);

// A hot key value as stored: 0 (none), or a virtual-key code 1 to 254 with modifier bits
// 0 to 15.
bool IsHotKeyValue(uint32_t value);
