/*
 * Joins the settings, the overlay window, its stored placement and its hot keys. Opening creates,
 * places and dresses the window and registers the keys; later changes apply a look built afresh
 * from the settings; closing gives up the keys and destroys the window.
 */
#include "shell/win32/pace_overlay_shell.h"

#include <string>

#include "base/settings_values.h"
#include "monitor/win32/pace_overlay.h"
#include "shell/win32/main_window.h"
#include "shell/win32/overlay_hot_key.h"
#include "shell/win32/overlay_placement.h"
#include "table/win32/balloon_note.h"

namespace {

BalloonNote HotKeyNote;

OverlayLook LookOfSettings() {
  OverlayLook look;
  look.shown = Settings.PaceOverlay != 0;
  look.locked = Settings.OverlayLocked != 0;
  look.elements = Settings.OverlayElements;
  look.opacity = Settings.OverlayOpacity;
  return look;
}

}  // namespace

void OpenPaceOverlay(HWND mainWindow, HINSTANCE instance, int dpi) {
  if (HWND overlay = PaceOverlayView.Create(instance, mainWindow, dpi)) {
    // The look goes in hidden first, so that the minimum size is asked for after the chosen
    // elements are set and the window is moved before it can show.
    OverlayLook hidden = LookOfSettings();
    hidden.shown = false;
    PaceOverlayView.Apply(hidden);
    const RECT place = OverlayPlacement(PaceOverlayView.MinimumSize(), dpi);
    SetWindowPos(overlay, HWND_TOPMOST, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_NOACTIVATE);
    PaceOverlayView.Apply(LookOfSettings());
  }
  // Runs even when the overlay could not be created.
  const std::wstring taken = RegisterOverlayHotKeys(mainWindow);
  HotKeyNote = BalloonNote{};
  if (!taken.empty()) {
    HotKeyNote.anchor = StatusBar;
    HotKeyNote.title = L"Pace overlay keys";
    ShowBalloonNote(HotKeyNote, taken);
  }
}

void ApplyPaceOverlay() { PaceOverlayView.Apply(LookOfSettings()); }

void ClosePaceOverlay(HWND mainWindow, bool keepPlacement) {
  UnregisterOverlayHotKeys(mainWindow);
  // Must come before Destroy, since the rectangle is read from the live window; a null window is
  // passed over.
  if (keepPlacement) KeepOverlayPlacement(PaceOverlayView.Window());
  PaceOverlayView.Destroy();
}

std::wstring PaceOverlayKeyNote() { return BalloonNoteShown(HotKeyNote); }
