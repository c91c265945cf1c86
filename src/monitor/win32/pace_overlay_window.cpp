// The pace overlay's window: its styles, showing, locking, its messages and where the mouse
// may move and size it.
#include "monitor/win32/pace_overlay.h"

#include <algorithm>

#include "table/win32/best_time_drawing.h"

PaceOverlay PaceOverlayView;

namespace {

constexpr wchar_t kClassName[] = L"LapscopePaceOverlay";
constexpr DWORD kStyles = WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
// Unlocked, the band along its edges that sizes it, at 96 dpi; the rest moves it.
constexpr int kSizingBand96 = 6;

BYTE AlphaOf(uint32_t percent) { return BYTE(MulDiv(int(std::min<uint32_t>(percent, 100)), 255, 100)); }

}  // namespace

HWND PaceOverlay::Create(HINSTANCE instance, HWND owner, int dpi) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_OWNDC;  // a frame takes it without the shared cache's round trips
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_SIZEALL);
  windowClass.lpszClassName = kClassName;
  RegisterClassExW(&windowClass);  // fails harmlessly once it is registered

  owner_ = owner;
  dpi_ = dpi > 0 ? dpi : 96;
  look_ = OverlayLook{};
  pace_ = ShownPace{};
  for (OverlayText& text : texts_) text = OverlayText{};
  Stale();
  MakeFonts();
  // No owner: an owned window would hide with the main window when that is minimized.
  CreateWindowExW(kStyles | WS_EX_TRANSPARENT, kClassName, L"Pace Overlay", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                  instance, this);
  if (!window_) return nullptr;
  SetLayeredWindowAttributes(window_, 0, AlphaOf(look_.opacity), LWA_ALPHA);
  return window_;
}

void PaceOverlay::Destroy() {
  if (window_) DestroyWindow(window_);
}

void PaceOverlay::Apply(const OverlayLook& look) {
  if (!window_) return;
  const OverlayLook before = look_;
  look_ = look;
  if (look.locked != before.locked || !look.locked) {
    const LONG_PTR exStyle = GetWindowLongPtrW(window_, GWL_EXSTYLE);
    const LONG_PTR wanted = look.locked ? exStyle | WS_EX_TRANSPARENT : exStyle & ~LONG_PTR(WS_EX_TRANSPARENT);
    if (wanted != exStyle) SetWindowLongPtrW(window_, GWL_EXSTYLE, wanted);
  }
  if (look.opacity != before.opacity) SetLayeredWindowAttributes(window_, 0, AlphaOf(look.opacity), LWA_ALPHA);
  if (look.elements != before.elements) {
    GrowToMinimum();  // every element now switched on shown whole
    Stale();
    InvalidateRect(window_, nullptr, FALSE);
  }
  const bool visible = (GetWindowLongPtrW(window_, GWL_STYLE) & WS_VISIBLE) != 0;
  if (look.shown && !visible) {
    Stale();
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(window_, SW_SHOWNOACTIVATE);
  } else if (!look.shown && visible) {
    ShowWindow(window_, SW_HIDE);
  }
}

void PaceOverlay::SetDpi(int dpi) {
  if (dpi <= 0 || dpi == dpi_) return;
  dpi_ = dpi;
  MakeFonts();
  Stale();
  if (window_) InvalidateRect(window_, nullptr, FALSE);
}

void PaceOverlay::ShowPaceReading(const PaceReading& reading) {
  if (!pace_.TakeReading(reading)) return;
  allStale_ = true;
  framePending_ = true;
}

void PaceOverlay::ShowLiveGap(bool known, int32_t gapMs) {
  if (pace_.TakeLiveGap(known, gapMs)) framePending_ = true;
}

// Never smaller than its elements need: sized again as it is, which WM_WINDOWPOSCHANGING
// holds at the least.
void PaceOverlay::GrowToMinimum() {
  RECT r{};
  GetWindowRect(window_, &r);
  SetWindowPos(window_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The whole overlay is drawn again at the next frame or paint.
void PaceOverlay::Stale() {
  allStale_ = true;
  framePending_ = true;
}

// Its own style is asked: IsWindowVisible would cost a round trip to the wineserver.
bool PaceOverlay::Seen() const { return window_ && (GetWindowLongPtrW(window_, GWL_STYLE) & WS_VISIBLE); }

// Locked, the mouse passes through (WS_EX_TRANSPARENT sends it to other programs' windows;
// HTTRANSPARENT to this program's own). Unlocked, the edges size it and any other point
// moves it.
LRESULT PaceOverlay::HitTest(LPARAM lParam) const {
  if (look_.locked) return HTTRANSPARENT;
  RECT r{};
  GetWindowRect(window_, &r);
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  const int band = ScaledFrom96(kSizingBand96, dpi_);
  const bool left = x < r.left + band, right = x >= r.right - band;
  const bool top = y < r.top + band, bottom = y >= r.bottom - band;
  if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
  if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  return HTCAPTION;
}

// The system's own moving and sizing would activate the window: the overlay follows the mouse
// itself, with the mouse captured, from the part pressed.
void PaceOverlay::BeginDrag(WPARAM hit, LPARAM lParam) {
  drag_.hit = hit;
  drag_.from = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  GetWindowRect(window_, &drag_.start);
  SetCapture(window_);
}

void PaceOverlay::DragTo(POINT at) {
  const int dx = at.x - drag_.from.x, dy = at.y - drag_.from.y;
  const SIZE least = MinimumSize();
  RECT r = drag_.start;
  const WPARAM hit = drag_.hit;
  if (hit == HTCAPTION) {
    OffsetRect(&r, dx, dy);
  } else {
    // The edges pressed follow the mouse; the opposite ones stay.
    if (hit == HTLEFT || hit == HTTOPLEFT || hit == HTBOTTOMLEFT) r.left = std::min<LONG>(r.left + dx, r.right - least.cx);
    if (hit == HTRIGHT || hit == HTTOPRIGHT || hit == HTBOTTOMRIGHT) r.right = std::max<LONG>(r.right + dx, r.left + least.cx);
    if (hit == HTTOP || hit == HTTOPLEFT || hit == HTTOPRIGHT) r.top = std::min<LONG>(r.top + dy, r.bottom - least.cy);
    if (hit == HTBOTTOM || hit == HTBOTTOMLEFT || hit == HTBOTTOMRIGHT) r.bottom = std::max<LONG>(r.bottom + dy, r.top + least.cy);
  }
  SetWindowPos(window_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK PaceOverlay::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* overlay = static_cast<PaceOverlay*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    overlay->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(overlay));
  }
  auto* overlay = reinterpret_cast<PaceOverlay*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!overlay) return DefWindowProcW(window, message, wParam, lParam);
  return overlay->Handle(message, wParam, lParam);
}

LRESULT PaceOverlay::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;  // the game keeps the focus and the foreground
    case WM_NCHITTEST:
      return HitTest(lParam);
    case WM_WINDOWPOSCHANGING: {
      // Never smaller than its elements need, whoever sizes it.
      auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
      if (!(position->flags & SWP_NOSIZE)) {
        const SIZE least = MinimumSize();
        position->cx = std::max<int>(position->cx, least.cx);
        position->cy = std::max<int>(position->cy, least.cy);
      }
      return 0;
    }
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:  // a second press soon after the first moves it as well
      if (look_.locked || wParam == HTNOWHERE) break;
      BeginDrag(wParam, lParam);
      return 0;
    case WM_MOUSEMOVE:
      if (drag_.hit && GetCapture() == window_) {
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ClientToScreen(window_, &at);
        DragTo(at);
      }
      return 0;
    case WM_LBUTTONUP:
      if (drag_.hit) ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:
      drag_.hit = 0;
      return 0;
    case WM_CONTEXTMENU:
      // The menu is the program's; its owner shows it.
      if (owner_ && !look_.locked) SendMessageW(owner_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window_), lParam);
      return 0;
    case WM_SIZE:
      Stale();
      return 0;
    case WM_DPICHANGED: {
      SetDpi(LOWORD(wParam));
      // Where the system suggests, never smaller than its elements need at the new density.
      if (const RECT* suggested = reinterpret_cast<const RECT*>(lParam))
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
      else
        GrowToMinimum();
      return 0;
    }
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
    case WM_THEMECHANGED:
      Stale();
      InvalidateRect(window_, nullptr, FALSE);
      return 0;
    case WM_NCDESTROY: {
      HWND window = window_;
      window_ = nullptr;
      back_.Release();
      Stale();
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return DefWindowProcW(window, message, wParam, lParam);
    }
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}
