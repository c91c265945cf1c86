// The subclass in front of the status bar and its gauges, and what the messages others send
// them may do.
#include "monitor/win32/status_bar_internal.h"

#include <commctrl.h>

namespace {

// The subclassed controls and the window procedures the subclass stands in front of. The sink
// replaces each control's window procedure itself: the common controls' SetWindowSubclass
// looks its chain up in a window property for every message, a round trip under Wine.
struct SubclassedControl {
  HWND window;
  WNDPROC next;
  StatusBarState* state;  // null once the subclass only passes messages on
  int control;
};
SubclassedControl Subclassed[16];

LRESULT CALLBACK SinkSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  for (SubclassedControl& c : Subclassed) {
    if (c.window != window) continue;
    const WNDPROC next = c.next;
    if (c.state) OnControlMessage(*c.state, c.control, message);
    if (message == WM_NCDESTROY) {
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(next));
      c = SubclassedControl{};
    }
    return CallWindowProcW(next, window, message, wParam, lParam);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// Puts the subclass in front of a control's window procedure; false when no place is left.
bool Subclass(StatusBarState& s, HWND window, int control) {
  for (SubclassedControl& c : Subclassed) {
    if (c.window) continue;
    c.window = window;
    c.state = &s;
    c.control = control;
    c.next = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SinkSubclassProc)));
    if (!c.next) c = SubclassedControl{};
    return c.window != nullptr;
  }
  return false;
}

// Takes the subclass away where it is still in front; a control that somebody subclassed
// since keeps it (it passes everything on) until it is destroyed.
void RemoveSubclass(HWND window) {
  for (SubclassedControl& c : Subclassed) {
    if (c.window != window) continue;
    if (GetWindowLongPtrW(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(SinkSubclassProc)) {
      c.state = nullptr;
      return;
    }
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(c.next));
    c = SubclassedControl{};
  }
}

// Reads, paints and the setting of the values the sink writes leave a control drawing a given
// state as before; anything else (a new size, font, colour, theme, part layout, range ...)
// restyles it. The controls' own messages share their numbers, so each is asked about its own.
MessageKind ClassifyMessage(int control, UINT message) {
  if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) return MessageKind::Ignored;
  if (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) return MessageKind::Ignored;
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) return MessageKind::Reads;
  switch (message) {
    case WM_NCHITTEST:
    case WM_SETCURSOR:
    case WM_MOUSEHOVER:
    case WM_MOUSELEAVE:
    case WM_NCMOUSEHOVER:
    case WM_NCMOUSELEAVE:
    case WM_TIMER:
    case WM_NOTIFY:
    case WM_GETMINMAXINFO:
    case WM_WINDOWPOSCHANGING:
    case WM_MOVE:
      return MessageKind::Ignored;
    case WM_PAINT:
    case WM_NCPAINT:
    case WM_ERASEBKGND:
    case WM_PRINT:
    case WM_PRINTCLIENT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    case WM_GETFONT:
    case WM_GETOBJECT:
    case WM_GETDLGCODE:
    case WM_SHOWWINDOW:
    case WM_CAPTURECHANGED:
    case WM_DESTROY:
    case WM_NCDESTROY:
      return MessageKind::Reads;
  }
  if (control == kBarControl) {
    switch (message) {
      case SB_GETTEXTA:
      case SB_GETTEXTW:
      case SB_GETTEXTLENGTHA:
      case SB_GETTEXTLENGTHW:
      case SB_GETPARTS:
      case SB_GETBORDERS:
      case SB_GETRECT:
      case SB_ISSIMPLE:
      case SB_GETTIPTEXTA:
      case SB_GETTIPTEXTW:
        return MessageKind::Reads;
      case SB_SETTIPTEXTA:
      case SB_SETTIPTEXTW:
      case SB_SETTEXTA:
      case SB_SETTEXTW:
        return MessageKind::Sets;
    }
  } else if (control == kSteeringControl) {
    switch (message) {
      case TBM_GETPOS:
      case TBM_GETRANGEMIN:
      case TBM_GETRANGEMAX:
      case TBM_GETSELSTART:
      case TBM_GETSELEND:
      case TBM_GETTHUMBRECT:
      case TBM_GETCHANNELRECT:
      case TBM_GETTHUMBLENGTH:
        return MessageKind::Reads;
      case TBM_SETPOS:
      case TBM_SETSELSTART:
      case TBM_SETSELEND:
      case TBM_SETSEL:
      case TBM_CLEARSEL:
        return MessageKind::Sets;
    }
  } else {
    switch (message) {
      case PBM_GETPOS:
      case PBM_GETRANGE:
        return MessageKind::Reads;
      case PBM_SETPOS:
      case PBM_DELTAPOS:
      case PBM_STEPIT:
        return MessageKind::Sets;
    }
  }
  return MessageKind::Restyles;
}
