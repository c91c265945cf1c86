// The pace overlay: a small window of its own over the game (which must run windowed or
// borderless), showing the pace that feeds the pace bar in the same colours and meaning: the
// live gap in large type, the bar below it, and the elements the player switched on (the gap
// at the last checkpoint, the reference's time, the best possible time, the race time, the
// speed).
//
// It never takes the focus or the foreground from the game: topmost, without caption, border
// or taskbar button, never activated by a click (WM_MOUSEACTIVATE answers MA_NOACTIVATE, and
// it is shown without activation). It is a layered window with one opacity for all of it:
// the drawing is the pace bar's own GDI drawing, which leaves no alpha of its own in the
// pixels, so a constant alpha keeps every text and edge as the bar draws it and lets a frame
// copy only the pieces that changed, as the bar's frames do. Locked, it is transparent to the
// mouse as well (WS_EX_TRANSPARENT): every click goes to the window beneath. Unlocked, it is
// dragged by any point and sized from its edges, and a right click asks the window it was
// given (the main window) for its menu (WM_CONTEXTMENU with the overlay as its wParam).
//
// It draws in the polling loop's frame passes (live_frames.h) like the pace bar: only what
// changed (the gap's text, the bar between its old and new ends, an element whose text
// changed), a live gap at most every 50 ms, and nothing while hidden. The race time and speed
// are the status bar's latest texts, read in each pass.
#pragma once
#include <windows.h>

#include <cstdint>

#include "base/win32/gdi_objects.h"
#include "monitor/pace.h"
#include "monitor/win32/pace_drawing.h"

// The texts the overlay draws: the gap (or the word for no reference), then the elements.
enum OverlayTextSlot { kOverlayGapSlot, kOverlayCheckpointSlot, kOverlayReferenceSlot, kOverlayPossibleSlot,
                       kOverlayRaceTimeSlot, kOverlaySpeedSlot, kOverlaySlotCount };

// A text the overlay drew: where it goes and the room it took (empty when not drawn).
struct OverlayText {
  wchar_t text[64] = L"";
  RECT place = {};
  SIZE extent = {};
};

// How the overlay is shown: the settings it follows.
struct OverlayLook {
  bool shown = false;
  bool locked = true;
  uint32_t elements = 0;  // OverlayElementBit
  uint32_t opacity = 100;  // percent
};

class PaceOverlay : public PaceSink {
 public:
  PaceOverlay() = default;
  // It owns its window and GDI objects: there is one, never a copy.
  PaceOverlay(const PaceOverlay&) = delete;
  PaceOverlay& operator=(const PaceOverlay&) = delete;

  // Makes its window, hidden and without a size until it is placed, at `dpi`; `owner` gets its
  // requests for a menu. Null when it cannot be made.
  HWND Create(HINSTANCE instance, HWND owner, int dpi);
  HWND Window() const { return window_; }
  void Destroy();
  // Shows or hides it, locks or unlocks it, and takes the elements and opacity.
  void Apply(const OverlayLook& look);
  // The density of the monitor it is on now.
  void SetDpi(int dpi);
  // The smallest size at which every element switched on is whole, at its density.
  SIZE MinimumSize() const;

  void ShowPaceReading(const PaceReading& reading) override;
  void ShowLiveGap(bool known, int32_t gapMs) override;

  // Draws what changed, now or, for a live gap, once 50 ms have passed since its last frame
  // (`now` is GetTickCount64's); returns whether it put anything on the screen.
  bool DrawChanges(ULONGLONG now);
  // Whether a change of the pace waits for its frame.
  bool ChangesPending() const { return framePending_; }
  // What the last drawing drew, for those who watch it.
  const OverlayText& Text(OverlayTextSlot slot) const { return texts_[slot]; }
  RECT Well() const { return well_.edge; }
  unsigned FrameCount() const { return frames_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HitTest(LPARAM lParam) const;
  void BeginDrag(WPARAM hit, LPARAM lParam);
  void DragTo(POINT at);
  void GrowToMinimum();
  void Stale();
  bool Seen() const;
  // Drawing (pace_overlay_drawing.cpp).
  void MakeFonts();
  void LiveTexts(wchar_t (&texts)[kOverlaySlotCount][64]) const;
  int Render(RECT (&changed)[kOverlaySlotCount + 1]);
  void Arrange(int width, int height);
  void DrawAll(const wchar_t (&texts)[kOverlaySlotCount][64]);
  void DrawSlot(OverlayTextSlot slot, const wchar_t* text);
  void Paint();

  HWND window_ = nullptr;
  HWND owner_ = nullptr;
  int dpi_ = 96;
  OverlayLook look_;
  GdiFont font_;     // the elements'
  GdiFont bigFont_;  // the gap's
  MemoryBitmap back_;
  PaceBarColours colours_ = {};

  // Unlocked, a press of the left button moves or sizes it until the button is let go: the
  // part pressed (a hit-test code, 0 while not dragging), where it was pressed, and where the
  // overlay was then.
  struct Drag {
    WPARAM hit = 0;
    POINT from = {};
    RECT start = {};
  } drag_;

  ShownPace pace_;
  bool allStale_ = true;
  bool framePending_ = false;
  GapPicture drawn_;
  ULONGLONG lastFrameTime_ = 0;
  unsigned frames_ = 0;

  // Measured with the fonts: the heights of a line of each, the width of an element's place
  // and of the gap's.
  int lineHeight_ = 0, bigLineHeight_ = 0, elementWidth_ = 0, gapWidth_ = 0;
  RECT slotPlaces_[kOverlaySlotCount] = {};
  PaceWell well_;
  OverlayText texts_[kOverlaySlotCount];
};

// The program's pace overlay; the shell makes its window.
extern PaceOverlay PaceOverlayView;
