// Stored settings as the registry may hand them over: for each value name (the 32-bit values
// and the window placement) present or absent, of any type and any size, with any
// bytes, against any virtual screen. The placement's bytes are also read as the pace overlay's,
// and brought onto the virtual screen and a screen beside it.
//
// Input: the virtual screen (origin and size, four 32-bit numbers), the start-up show
// command, then per value in the order they are read: a byte whose bit 0 says the value is
// present (the other bits are its registry type, which the store does not look at), a size
// byte (0-255; the placement's doubled, to reach past 44) and that many bytes.
#include <cstdint>
#include <cstring>

#include "fuzz_input.h"
#include "shell/overlay_layout.h"
#include "shell/settings.h"

namespace {

struct StoredBytes {
  bool present = false;
  std::string bytes;
};

StoredBytes ReadValue(FuzzInput& in, size_t stretch) {
  StoredBytes value;
  value.present = (in.Byte() & 1) != 0;
  value.bytes = in.Bytes(in.Byte() * stretch);
  return value;
}

uint32_t Field(const SettingsValues& s, StoredValue which) {
  switch (which) {
    case kStoredColumns: return s.Columns;
    case kStoredAutoDelete: return s.AutoDelete;
    case kStoredSuspendPeriod: return s.SuspendPeriod;
    case kStoredRumbleThreshold: return s.RumbleIntensityThreshold;
    case kStoredFullspeedThreshold: return s.FullspeedThreshold;
    case kStoredHighlightBestTimes: return s.HighlightBestTimes;
    case kStoredKeepRaceLog: return s.KeepRaceLog;
    case kStoredCompareWith: return s.CompareWith;
    case kStoredPaceBar: return s.PaceBar;
    case kStoredKeepRaceTraces: return s.KeepRaceTraces;
    case kStoredPaceOverlay: return s.PaceOverlay;
    case kStoredOverlayLocked: return s.OverlayLocked;
    case kStoredOverlayElements: return s.OverlayElements;
    case kStoredOverlayOpacity: return s.OverlayOpacity;
    case kStoredOverlayHotKey: return s.OverlayHotKey;
    case kStoredOverlayLockHotKey: return s.OverlayLockHotKey;
    default: return 0;
  }
}

// The registry query gives the bytes only when they fit its 4-byte buffer.
void Load(SettingsValues& settings, StoredValue which, const StoredBytes& value) {
  const bool readable = value.present && value.bytes.size() <= 4;
  AcceptStoredValue(settings, which, readable ? reinterpret_cast<const uint8_t*>(value.bytes.data()) : nullptr,
                    value.bytes.size());
}

uint32_t LittleEndian(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void CheckValues(const StoredBytes (&values)[kStoredValueCount]) {
  const SettingsValues defaults;
  SettingsValues loaded;
  for (int i = 0; i < kStoredValueCount; ++i) Load(loaded, StoredValue(i), values[i]);

  // Whatever was stored, every value is one the program can run with.
  FUZZ_CHECK(loaded.AutoDelete == 0 || loaded.AutoDelete == 1);
  FUZZ_CHECK(loaded.HighlightBestTimes == 0 || loaded.HighlightBestTimes == 1);
  FUZZ_CHECK(loaded.KeepRaceLog == 0 || loaded.KeepRaceLog == 1);
  FUZZ_CHECK(loaded.PaceBar == 0 || loaded.PaceBar == 1);
  FUZZ_CHECK(loaded.KeepRaceTraces == 0 || loaded.KeepRaceTraces == 1);
  FUZZ_CHECK(loaded.CompareWith == kCompareSessionBest || loaded.CompareWith == kComparePersonalBest);
  FUZZ_CHECK(loaded.SuspendPeriod >= 1 && loaded.SuspendPeriod <= 100);
  FUZZ_CHECK(loaded.RumbleIntensityThreshold <= 100);
  FUZZ_CHECK(loaded.FullspeedThreshold <= 100);
  FUZZ_CHECK(loaded.PaceOverlay == 0 || loaded.PaceOverlay == 1);
  FUZZ_CHECK(loaded.OverlayLocked == 0 || loaded.OverlayLocked == 1);
  FUZZ_CHECK((loaded.OverlayElements & ~uint32_t(kOverlayAllElements)) == 0);
  FUZZ_CHECK(loaded.OverlayOpacity >= kMinOverlayOpacity && loaded.OverlayOpacity <= 100);
  FUZZ_CHECK(IsHotKeyValue(loaded.OverlayHotKey) && IsHotKeyValue(loaded.OverlayLockHotKey));

  for (int i = 0; i < kStoredValueCount; ++i) {
    const StoredValue which = StoredValue(i);
    const StoredBytes& value = values[i];
    // A value that cannot be read leaves the default.
    if (!value.present || value.bytes.size() > 4) FUZZ_CHECK(Field(loaded, which) == Field(defaults, which));
    // A whole 32-bit value that its range allows is taken as it stands.
    if (value.present && value.bytes.size() == 4) {
      const uint32_t v = LittleEndian(reinterpret_cast<const uint8_t*>(value.bytes.data()));
      const bool flag = which == kStoredAutoDelete || which == kStoredHighlightBestTimes || which == kStoredKeepRaceLog ||
                        which == kStoredPaceBar || which == kStoredKeepRaceTraces || which == kStoredPaceOverlay ||
                        which == kStoredOverlayLocked;
      const bool choice = which == kStoredCompareWith;
      bool inRange = which == kStoredColumns || flag ||
                     (choice ? v <= 1 : which == kStoredSuspendPeriod ? v >= 1 && v <= 100 : v <= 100);
      if (which == kStoredOverlayElements) inRange = v <= kOverlayAllElements;
      if (which == kStoredOverlayOpacity) inRange = v >= kMinOverlayOpacity && v <= 100;
      if (which == kStoredOverlayHotKey || which == kStoredOverlayLockHotKey) inRange = IsHotKeyValue(v);
      // Elements a later version may add are left out; the ones known are taken.
      if (which == kStoredOverlayElements) FUZZ_CHECK(Field(loaded, which) == (v & kOverlayAllElements));
      // Out of its range a value keeps its default.
      if (!inRange && (which == kStoredOverlayOpacity || which == kStoredOverlayHotKey ||
                       which == kStoredOverlayLockHotKey))
        FUZZ_CHECK(Field(loaded, which) == Field(defaults, which));
      if (inRange && !flag) FUZZ_CHECK(Field(loaded, which) == v);
      if (flag) FUZZ_CHECK(Field(loaded, which) == (v != 0 ? 1u : 0u));
      if (choice && !inRange) FUZZ_CHECK(Field(loaded, which) == Field(defaults, which));
    }
  }

  // What the program goes on with survives being stored and read back.
  SettingsValues again;
  for (int i = 0; i < kStoredValueCount; ++i) {
    const uint32_t v = Field(loaded, StoredValue(i));
    const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    AcceptStoredValue(again, StoredValue(i), bytes, 4);
  }
  for (int i = 0; i < kStoredValueCount; ++i) FUZZ_CHECK(Field(again, StoredValue(i)) == Field(loaded, StoredValue(i)));
}

// Overlap in positive width and height, worked out in 64 bits.
bool Overlaps(int64_t l1, int64_t t1, int64_t r1, int64_t b1, const ScreenRect& s) {
  if (r1 <= l1 || b1 <= t1 || s.right <= s.left || s.bottom <= s.top) return false;
  const int64_t l = l1 > s.left ? l1 : s.left, r = r1 < s.right ? r1 : s.right;
  const int64_t t = t1 > s.top ? t1 : s.top, b = b1 < s.bottom ? b1 : s.bottom;
  return l < r && t < b;
}

void CheckPlacement(const StoredBytes& value, uint32_t showCmd, const ScreenRect& screen) {
  const uint8_t* bytes = value.present ? reinterpret_cast<const uint8_t*>(value.bytes.data()) : nullptr;
  PlacementRecord out;
  std::memset(&out, 0xA5, sizeof out);
  PlacementRecord untouched = out;
  const bool accepted = AcceptStoredPlacement(bytes, value.bytes.size(), showCmd, screen, out);

  bool expected = value.present && value.bytes.size() == kPlacementSize;
  if (expected) {
    const uint8_t* p = bytes;
    expected = Overlaps(int32_t(LittleEndian(p + 28)), int32_t(LittleEndian(p + 32)), int32_t(LittleEndian(p + 36)),
                        int32_t(LittleEndian(p + 40)), screen);
  }
  FUZZ_CHECK(accepted == expected);
  if (!accepted) {
    FUZZ_CHECK(std::memcmp(&out, &untouched, sizeof out) == 0);
    return;
  }
  // The record is the stored one with its length and the start-up show command put in.
  FUZZ_CHECK(out.length == kPlacementSize && out.showCmd == showCmd);
  uint8_t encoded[kPlacementSize];
  EncodePlacement(out, encoded);
  FUZZ_CHECK(std::memcmp(encoded + 4, bytes + 4, 4) == 0);
  FUZZ_CHECK(std::memcmp(encoded + 12, bytes + 12, kPlacementSize - 12) == 0);
}

// The overlay's placement: taken whole whatever it lies on, then onto a screen when it lies
// off every one, at most as large as that screen.
void CheckOverlayPlacement(const StoredBytes& value, const ScreenRect& screen) {
  const uint8_t* bytes = value.present ? reinterpret_cast<const uint8_t*>(value.bytes.data()) : nullptr;
  ScreenRect rect{7, 7, 7, 7};
  if (!StoredPlacementRect(bytes, value.bytes.size(), rect)) {
    FUZZ_CHECK(rect.left == 7 && rect.right == 7);
    return;
  }
  FUZZ_CHECK(value.present && value.bytes.size() == kPlacementSize);
  FUZZ_CHECK(rect.right > rect.left && rect.bottom > rect.top);
  const ScreenRect beside = VirtualScreenRect(screen.right, screen.top, 1280, 1024);
  const ScreenRect screens[] = {screen, beside};
  const ScreenRect placed = BringOntoNearestScreen(rect, screens, 2);
  const bool anyScreen = RectsOverlap(screen, screen) || RectsOverlap(beside, beside);
  if (RectsOverlap(rect, screen) || RectsOverlap(rect, beside) || !anyScreen) {
    FUZZ_CHECK(std::memcmp(&placed, &rect, sizeof rect) == 0);
    return;
  }
  FUZZ_CHECK(RectsOverlap(placed, screen) || RectsOverlap(placed, beside));
  FUZZ_CHECK(placed.right > placed.left && placed.bottom > placed.top);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int32_t x = int32_t(in.U32()), y = int32_t(in.U32()), width = int32_t(in.U32()), height = int32_t(in.U32());
  const ScreenRect screen = VirtualScreenRect(x, y, width, height);
  // The screen's far edges never wrap around its origin.
  FUZZ_CHECK(screen.left == x && screen.top == y);
  FUZZ_CHECK(width >= 0 ? screen.right >= x : screen.right <= x);
  FUZZ_CHECK(height >= 0 ? screen.bottom >= y : screen.bottom <= y);
  const uint32_t showCmd = in.U32();

  StoredBytes values[kStoredValueCount];
  for (StoredBytes& value : values) value = ReadValue(in, 1);
  const StoredBytes placement = ReadValue(in, 2);

  CheckValues(values);
  CheckPlacement(placement, showCmd, screen);
  CheckOverlayPlacement(placement, screen);
  return 0;
}
