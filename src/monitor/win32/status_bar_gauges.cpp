// The gauge pictures: each gauge drawn by itself once for each state it shows, kept and
// copied by later frames.
#include "monitor/win32/status_bar_internal.h"

#include <commctrl.h>

#include <algorithm>

namespace {

// A gauge's pictures stay below this many bytes (at high pixel densities fewer states are
// kept; the oldest picture makes room).
constexpr int kPicturesBytes = 4 << 20;

// The state a gauge's picture shows: position, selection start and end for the trackbar; the
// latest position for a progress bar (the bar itself holds it unless it is pending).
int64_t StateKey(StatusBarState& s, int gauge) {
  if (gauge == GaugeIndex(Gauge::Steering)) {
    // The values the sink set stand for the state they put the trackbar in.
    ReadSteering(s);
    const GaugeValue& v = s.gauges[gauge].value;
    const int64_t from = v.selStart, to = v.selEnd, pos = v.position;
    return (pos & 0x1FFFFF) << 42 | (from & 0x1FFFFF) << 21 | (to & 0x1FFFFF);
  }
  const GaugeState& g = s.gauges[gauge];
  if (g.pending) return g.value.position;
  return static_cast<int32_t>(SendMessageW(s.controls[GaugeControl(gauge)], PBM_GETPOS, 0, 0));
}

}  // namespace

// The gauge draws itself into `dc`, its client area placed on `at` and clipped to it.
void PrintGauge(HWND control, HDC dc, const RECT& at) {
  const Region piece(at);
  SelectClipRgn(dc, piece.Handle());
  POINT origin;
  SetViewportOrgEx(dc, at.left, at.top, &origin);
  SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
  SelectClipRgn(dc, nullptr);
}

// The picture of the gauge in the state it is to show, drawn by the gauge now unless the cache
// has it: its slot in the gauge's pictures, or -1 when no picture can be kept.
int GaugePicture(StatusBarState& s, int gauge, int width, int height) {
  GaugePictures& pictures = s.pictures[gauge];
  Sending own(s);
  if (pictures.generation != s.generation || pictures.width != width || pictures.height != height) {
    const int slots = std::min(GaugePictures::kMaxStates, std::max(1, kPicturesBytes / (width * height * 4)));
    pictures.generation = s.generation;
    pictures.width = width;
    pictures.height = height;
    pictures.used = pictures.next = 0;
    if (!pictures.bitmap.Fit(width, height * slots)) {
      pictures.slots = 0;
      return -1;
    }
    pictures.slots = slots;
  }
  if (pictures.slots == 0) return -1;
  const int64_t key = StateKey(s, gauge);
  for (int slot = 0; slot < pictures.used; ++slot) {
    if (pictures.keys[slot] == key) return slot;
  }
  const int slot = pictures.used < pictures.slots ? pictures.used++ : pictures.next;
  pictures.next = (slot + 1) % pictures.slots;
  pictures.keys[slot] = key;
  FlushGaugeHidden(s, gauge);
  PrintGauge(s.controls[GaugeControl(gauge)], pictures.bitmap.Dc(), RECT{0, slot * height, width, slot * height + height});
  return slot;
}
