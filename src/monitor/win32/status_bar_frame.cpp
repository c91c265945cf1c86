// A frame: the invalid parts and gauges drawn into the memory bitmap, then exactly those
// pixels copied onto the screen; and where the parts and gauges are.
#include "monitor/win32/status_bar_internal.h"

#include <commctrl.h>

namespace {

// What one frame draws: the parts and gauges invalid when it began.
struct FrameContent {
  bool parts[kStatusPartCount] = {};
  bool gauges[kGaugeCount] = {};
  bool anyPart = false;
  bool anyGauge = false;
};

FrameContent TakeInvalid(StatusBarState& s) {
  FrameContent frame;
  for (int part = 0; part < kStatusPartCount; ++part) {
    frame.parts[part] = s.parts[part].invalid;
    frame.anyPart = frame.anyPart || frame.parts[part];
    s.parts[part].invalid = false;
  }
  for (int gauge = 0; gauge < kGaugeCount; ++gauge) {
    frame.gauges[gauge] = s.gauges[gauge].invalid;
    frame.anyGauge = frame.anyGauge || frame.gauges[gauge];
    s.gauges[gauge].invalid = false;
  }
  return frame;
}

// A shown gauge's place in the status bar's client area. (The gauge's own style is asked:
// IsWindowVisible would cost a round trip for every frame.)
bool GaugeRect(HWND control, HWND bar, RECT& rect) {
  if (!control || !(GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) || !GetClientRect(control, &rect))
    return false;
  MapWindowPoints(control, bar, reinterpret_cast<POINT*>(&rect), 2);
  return rect.right > rect.left && rect.bottom > rect.top;
}

void AddRect(HRGN region, HRGN piece, const RECT& rect, int mode) {
  SetRectRgn(piece, rect.left, rect.top, rect.right, rect.bottom);
  CombineRgn(region, region, piece, mode);
}

// Draws the frame's parts and gauges into the memory bitmap, then copies exactly those pieces
// to the screen. Every other pixel of the bitmap may be stale and is never copied.
void ShowFrame(StatusBarState& s, const FrameContent& content) {
  HWND bar = s.controls[kBarControl];
  Region frame, slow, piece;
  if (!frame.Handle() || !slow.Handle() || !piece.Handle()) {
    FlushAll(s);
    RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return;
  }
  Sending own(s);
  const Layout& layout = CurrentLayout(s);
  const HDC back = s.back.Dc();
  if (content.anyPart) {
    const bool drawsTexts = TextsDrawable(s, s.back.Width(), s.back.Height());
    // The parts whose changes the status bar draws itself.
    bool slowParts[kStatusPartCount] = {};
    bool anySlow = false, slowPending = false;
    for (int part = 0; part < kStatusPartCount; ++part) {
      if (!content.parts[part] || !layout.parts[part].shown) continue;
      const RECT& rect = layout.parts[part].rect;
      AddRect(frame.Handle(), piece.Handle(), rect, RGN_OR);
      // A pending text is the sink's, of drawing type 0.
      const bool plainText = s.parts[part].pending || HIWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, part, 0)) == 0;
      if (drawsTexts && SinkDrawsText(s, layout, part) && plainText) {
        DrawPartText(s, part, rect);
      } else {
        slowParts[part] = anySlow = true;
        slowPending = slowPending || s.parts[part].pending;
        AddRect(slow.Handle(), piece.Handle(), rect, RGN_OR);
      }
    }
    if (anySlow) {
      if (slowPending) {
        StatusBarHidden hidden(s);
        for (int part = 0; part < kStatusPartCount; ++part) {
          if (slowParts[part]) FlushPart(s, part);
        }
      }
      SelectClipRgn(back, slow.Handle());
      SendMessageW(bar, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(back), PRF_CLIENT);
      SelectClipRgn(back, nullptr);
    }
  }
  // The status bar never draws under its gauges.
  for (const Place& gauge : layout.gauges) {
    if (gauge.shown) AddRect(frame.Handle(), piece.Handle(), gauge.rect, RGN_DIFF);
  }
  for (int gauge = 0; gauge < kGaugeCount; ++gauge) {
    if (!content.gauges[gauge] || !layout.gauges[gauge].shown) continue;
    const RECT& rect = layout.gauges[gauge].rect;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    const int slot = GaugePicture(s, gauge, width, height);
    if (slot >= 0) {
      BitBlt(back, rect.left, rect.top, width, height, s.pictures[gauge].bitmap.Dc(), 0, slot * height, SRCCOPY);
    } else {
      FlushGaugeHidden(s, gauge);
      PrintGauge(s.controls[GaugeControl(gauge)], back, rect);
    }
    AddRect(frame.Handle(), piece.Handle(), rect, RGN_OR);
  }
  RECT box;
  if (GetRgnBox(frame.Handle(), &box) != NULLREGION) {
    // Without DCX_CLIPCHILDREN, so that the copy reaches the gauges' pixels too. The device
    // context keeps its attributes when released (its clip region is taken back here): under
    // Wine, resetting them selects the default font, which reads the X resource files again.
    HDC screen = GetDCEx(bar, nullptr, DCX_CACHE | DCX_NORESETATTRS);
    if (screen) {
      SelectClipRgn(screen, frame.Handle());
      BitBlt(screen, box.left, box.top, box.right - box.left, box.bottom - box.top, back, box.left, box.top, SRCCOPY);
      SelectClipRgn(screen, nullptr);
      ReleaseDC(bar, screen);
    }
  }
}

// Whether the window that holds the status bar is minimized. Nothing of it is seen then, and
// restoring it repaints all of it, each control drawing its latest values (flushed before its
// paint). Its style is asked: GetAncestor would ask the wineserver for the parents.
bool Minimized(HWND statusBar) {
  HWND window = statusBar;
  while (window && (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD)) window = GetParent(window);
  return window && (GetWindowLongPtrW(window, GWL_STYLE) & WS_MINIMIZE);
}

}  // namespace

bool DrawFrame(StatusBarState& s) {
  FollowControls(s);
  const FrameContent content = TakeInvalid(s);
  HWND bar = s.controls[kBarControl];
  // Minimized, the changes are dropped: the values stay pending for the controls' own paint.
  if ((!content.anyPart && !content.anyGauge) || Minimized(bar)) return false;
  ++s.frames;
  if (!bar) return true;
  RECT client{};
  GetClientRect(bar, &client);
  if (!s.back.Fit(client.right, client.bottom)) {
    // No bitmap to compose in: each control takes its values and draws itself.
    FlushAll(s);
    HWND trackbar = s.controls[kSteeringControl];
    if (content.gauges[GaugeIndex(Gauge::Steering)] && trackbar)
      RedrawWindow(trackbar, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return true;
  }
  ShowFrame(s, content);
  return true;
}

// Where the parts and the gauges are, asked again in each new generation (a status bar or
// gauge moved, resized or given other parts starts one). A part or gauge beyond the status
// bar's edge (a narrow window) is not shown: frames leave it alone, and it gets its value when
// a wider status bar paints it.
const Layout& CurrentLayout(StatusBarState& s) {
  Layout& layout = s.layout;
  if (layout.generation == s.generation) return layout;
  layout = Layout{};
  layout.generation = s.generation;
  HWND bar = s.controls[kBarControl];
  RECT client{}, seen;
  GetClientRect(bar, &client);
  layout.partCount = static_cast<int>(SendMessageW(bar, SB_GETPARTS, 0, 0));
  for (int part = 0; part < kStatusPartCount && part < layout.partCount; ++part) {
    Place& place = layout.parts[part];
    place.shown = SendMessageW(bar, SB_GETRECT, part, reinterpret_cast<LPARAM>(&place.rect)) &&
                  IntersectRect(&seen, &place.rect, &client);
  }
  for (int gauge = 0; gauge < kGaugeCount; ++gauge) {
    Place& place = layout.gauges[gauge];
    place.shown = GaugeRect(s.controls[GaugeControl(gauge)], bar, place.rect) && IntersectRect(&seen, &place.rect, &client);
  }
  return layout;
}
