/*
 * Converts between stored bytes and the values the program works with: single 32-bit settings and
 * whole window placements. For a setting, AcceptStoredValue finds the field through FieldOf, lays
 * the stored bytes over its current value and applies that setting's own rule. For a placement,
 * DecodePlacement mirrors EncodePlacement, and the rectangle tests decide whether the result is
 * handed out. Input that is refused leaves the caller's field, record or rectangle untouched, so
 * defaults can be put there beforehand.
 */
#include "shell/settings.h"

#include <cstring>

// The position of a name is its StoredValue number, so both lists must change together. The
// array's size comes from the enum: a name forgotten at the end still compiles and leaves a null
// pointer there.
const char16_t* const StoredValueNames[kStoredValueCount] = {
    u"Columns", u"AutoDelete", u"SuspendPeriod", u"RumbleIntensityThreshold", u"FullspeedThreshold",
    u"HighlightBestTimes", u"KeepRaceLog", u"CompareWith", u"PaceBar",
    u"KeepRaceTraces", u"PaceOverlay", u"OverlayLocked", u"OverlayElements", u"OverlayOpacity",
    u"OverlayHotKey", u"OverlayLockHotKey"};

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: 2C 01 00 00
// gives 300. Each byte is widened before its shift, since a high byte of 0x80 or more would not
// fit a signed int.
static uint32_t ReadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

static void WriteLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

static uint32_t* FieldOf(SettingsValues& settings, StoredValue which) {
  switch (which) {
    case kStoredColumns: return &settings.Columns;
    case kStoredAutoDelete: return &settings.AutoDelete;
    case kStoredSuspendPeriod: return &settings.SuspendPeriod;
    case kStoredRumbleThreshold: return &settings.RumbleIntensityThreshold;
    case kStoredFullspeedThreshold: return &settings.FullspeedThreshold;
    case kStoredHighlightBestTimes: return &settings.HighlightBestTimes;
    case kStoredKeepRaceLog: return &settings.KeepRaceLog;
    case kStoredCompareWith: return &settings.CompareWith;
    case kStoredPaceBar: return &settings.PaceBar;
    case kStoredKeepRaceTraces: return &settings.KeepRaceTraces;
    case kStoredPaceOverlay: return &settings.PaceOverlay;
    case kStoredOverlayLocked: return &settings.OverlayLocked;
    case kStoredOverlayElements: return &settings.OverlayElements;
    case kStoredOverlayOpacity: return &settings.OverlayOpacity;
    case kStoredOverlayHotKey: return &settings.OverlayHotKey;
    case kStoredOverlayLockHotKey: return &settings.OverlayLockHotKey;
    default: return nullptr;
  }
}

void AcceptStoredValue(SettingsValues& settings, StoredValue which, const uint8_t* bytes, size_t size) {
  uint32_t* field = FieldOf(settings, which);
  // The size limit must come before the copy, which would otherwise run past the four-byte buffer.
  if (!field || !bytes || size > 4) return;
  // The registry query writes only the bytes it has over a buffer holding the current value.
  uint8_t buffer[4];
  // Starting from the current value is what lets a short value replace only the low bytes: over
  // 300 (2C 01 00 00), the single byte 05 gives 05 01 00 00, which is 261. With size 0 the current
  // value itself goes through the rule below.
  WriteLE32(buffer, *field);
  std::memcpy(buffer, bytes, size);
  const uint32_t v = ReadLE32(buffer);
  switch (which) {
    case kStoredColumns: *field = v; break;
    // Flags are held as exactly 0 or 1, so a stored 2 becomes 1.
    case kStoredAutoDelete: *field = v != 0 ? 1 : 0; break;
    case kStoredHighlightBestTimes: *field = v != 0 ? 1 : 0; break;
    case kStoredKeepRaceLog: *field = v != 0 ? 1 : 0; break;
    case kStoredPaceBar: *field = v != 0 ? 1 : 0; break;
    case kStoredKeepRaceTraces: *field = v != 0 ? 1 : 0; break;
    case kStoredPaceOverlay: *field = v != 0 ? 1 : 0; break;
    case kStoredOverlayLocked: *field = v != 0 ? 1 : 0; break;
    // Elements a later version may add are left out.
    case kStoredOverlayElements: *field = v & kOverlayAllElements; break;
    // Out of range means ignored, not clamped: 19 and 101 leave the field as it was, 20 and 100
    // are taken.
    case kStoredOverlayOpacity: if (v >= kMinOverlayOpacity && v <= 100) *field = v; break;
    case kStoredOverlayHotKey:
    case kStoredOverlayLockHotKey: if (IsHotKeyValue(v)) *field = v; break;
    // Unlike the range checks, an unknown number here does not keep the current choice but selects
    // the personal best.
    case kStoredCompareWith: *field = v == kCompareSessionBest ? kCompareSessionBest : kComparePersonalBest; break;
    case kStoredSuspendPeriod: if (v >= 1 && v <= 100) *field = v; break;
    case kStoredRumbleThreshold:
    case kStoredFullspeedThreshold: if (v <= 100) *field = v; break;
    default: break;
  }
}

uint32_t ClampSuspendPeriod(uint32_t period, uint32_t minPeriod, uint32_t maxPeriod) {
  // The minimum is applied first, so the maximum wins if the two conflict: period 5 with minimum
  // 10 and maximum 8 gives 8.
  const uint32_t atLeastMin = period > minPeriod ? period : minPeriod;
  return atLeastMin < maxPeriod ? atLeastMin : maxPeriod;
}

// Eleven fields of four bytes fill the 44 exactly, and their order must match the offsets in
// DecodePlacement. Negative coordinates keep their bit pattern: -8 is written as F8 FF FF FF.
void EncodePlacement(const PlacementRecord& r, uint8_t (&bytes)[kPlacementSize]) {
  const uint32_t fields[11] = {r.length, r.flags, r.showCmd,
                               uint32_t(r.minX), uint32_t(r.minY), uint32_t(r.maxX), uint32_t(r.maxY),
                               uint32_t(r.left), uint32_t(r.top), uint32_t(r.right), uint32_t(r.bottom)};
  for (size_t i = 0; i < 11; ++i) WriteLE32(bytes + 4 * i, fields[i]);
}

// Reads all 44 bytes without a check of its own; callers test the size first.
static PlacementRecord DecodePlacement(const uint8_t* b) {
  PlacementRecord r;
  r.length = ReadLE32(b);
  r.flags = ReadLE32(b + 4);
  r.showCmd = ReadLE32(b + 8);
  r.minX = int32_t(ReadLE32(b + 12));
  r.minY = int32_t(ReadLE32(b + 16));
  r.maxX = int32_t(ReadLE32(b + 20));
  r.maxY = int32_t(ReadLE32(b + 24));
  r.left = int32_t(ReadLE32(b + 28));
  r.top = int32_t(ReadLE32(b + 32));
  r.right = int32_t(ReadLE32(b + 36));
  r.bottom = int32_t(ReadLE32(b + 40));
  return r;
}

// Edges are compared, not subtracted, so extreme coordinates cannot overflow. An inverted
// rectangle counts as empty.
static bool IsEmptyRect(const ScreenRect& r) { return r.right <= r.left || r.bottom <= r.top; }

bool RectsOverlap(const ScreenRect& a, const ScreenRect& b) {
  if (IsEmptyRect(a) || IsEmptyRect(b)) return false;
  // The intersection takes the larger left and top and the smaller right and bottom. Spans 0 to
  // 100 and 100 to 200 give left 100 and right 100, so rectangles that merely touch do not
  // overlap.
  const ScreenRect both{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                        a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  return !IsEmptyRect(both);
}

ScreenRect VirtualScreenRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  // Summed in 64 bits and held to the 32-bit range, so odd metrics cannot wrap around.
  auto edge = [](int64_t v) {
    return int32_t(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
  };
  // An origin of -1920 with width 3840 gives a right edge of 1920. A zero or negative size gives
  // an empty rectangle, with which no placement overlaps.
  return ScreenRect{x, y, edge(int64_t(x) + width), edge(int64_t(y) + height)};
}

bool AcceptStoredPlacement(const uint8_t* bytes, size_t size, uint32_t showCmd,
                           const ScreenRect& virtualScreen, PlacementRecord& out) {
  if (!bytes || size != kPlacementSize) return false;
  PlacementRecord r = DecodePlacement(bytes);
  r.length = kPlacementSize;
  r.showCmd = showCmd;
  if (!RectsOverlap(ScreenRect{r.left, r.top, r.right, r.bottom}, virtualScreen)) return false;
  out = r;
  return true;
}

// Does not ask whether the rectangle lies on the screen, so one left on a removed monitor is still
// returned.
bool StoredPlacementRect(const uint8_t* bytes, size_t size, ScreenRect& rect) {
  if (!bytes || size != kPlacementSize) return false;
  const PlacementRecord r = DecodePlacement(bytes);
  const ScreenRect stored{r.left, r.top, r.right, r.bottom};
  if (IsEmptyRect(stored)) return false;
  rect = stored;
  return true;
}

bool IsHotKeyValue(uint32_t value) {
  if (value == 0) return true;
  const uint32_t key = value & 0xFF;
  // The shift keeps all the upper 24 bits, so stray high bits fail too. 0x0341 passes with key 65
  // and modifiers 3; 0x1041 fails with 16, and 0x0100 fails because it has no key.
  return key >= 1 && key <= 254 && value >> 8 <= 15;
}
