// The pace bar: a strip across the main window that shows the gap to the reference race in
// large type, a bar from the centre whose length shows the gap (PaceBarShare: left and green
// when ahead, right and red when behind), and beside them the reference's race time, the
// optimal, the best possible time and the sum of best as they are known. With no reference it
// says so and draws no bar. Its tooltip and its window text (WM_GETTEXT) are the pace as text
// (FormatPace).
//
// Live gaps come with every processed update, about a hundred a second, more than any screen
// shows: the bar keeps the latest and draws it in the polling loop's frame passes
// (live_frames.h), at most every 50 ms while changes come and not at all while the window is
// minimized or the bar hidden. It draws into a memory bitmap and copies onto the screen only
// the pixels that changed: during a race the gap's text when it reads otherwise, and the
// stretch of the bar between its old and new ends. A frame in which neither changed copies
// nothing. Its colours are the system's; under high contrast the bar takes the link colour
// when ahead and the text colour when behind, told apart by its side and the sign as well.
#pragma once
#include <windows.h>

#include "base/win32/gdi_objects.h"
#include "monitor/pace.h"
#include "monitor/win32/pace_drawing.h"

// A text the bar drew: where it was meant to go and the room it took (empty when not drawn).
struct PaceBarText {
  wchar_t text[64] = L"";
  RECT place = {};
  SIZE extent = {};
};

// The texts in the order of PaceBar::Text: the gap, the word for no reference, and the four
// figures (reference and possible on the first line, optimal and sum of best on the second).
enum PaceBarTextSlot { kGapText, kNoReferenceText, kReferenceText, kPossibleText, kOptimalText, kSumOfBestText,
                       kPaceBarTextCount };

class PaceBar : public PaceSink {
 public:
  PaceBar() = default;
  // It owns its window's drawing and GDI objects: there is one, never a copy.
  PaceBar(const PaceBar&) = delete;
  PaceBar& operator=(const PaceBar&) = delete;

  // Makes the bar's window, a child of `parent` with control id `id`, visible when asked; its
  // sizes follow `dpi` and its texts the font it is sent (WM_SETFONT). Null when it cannot be
  // made. It goes with its parent.
  HWND Create(HWND parent, HINSTANCE instance, int id, int dpi, bool visible);
  HWND Window() const { return window_; }
  // The density of the monitor the window is on now.
  void SetDpi(int dpi);

  void ShowPaceReading(const PaceReading& reading) override;
  void ShowLiveGap(bool known, int32_t gapMs) override;

  // The pace as text (the tooltip and the window text) into 256 units; the word for no
  // reference when nothing is known.
  void TipText(wchar_t* text) const;
  // What the last drawing drew, for those who watch it.
  const PaceBarText& Text(PaceBarTextSlot slot) const { return texts_[slot]; }
  RECT Well() const { return well_.edge; }  // the bar's well; its centre column is the zero
  unsigned FrameCount() const { return frames_; }
  // Draws what changed, now or, for a live gap, once 50 ms have passed since the last frame
  // (`now` is GetTickCount64's); returns whether it put anything on the screen.
  bool DrawChanges(ULONGLONG now);
  // Whether a change waits for its frame.
  bool ChangesPending() const { return framePending_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  bool Seen() const;
  void Changed(bool all);
  int Render(RECT changed[2]);
  void Paint();
  void SetFont(HFONT font);
  HFONT GapFont() const;
  void Arrange(int width, int height);
  void DrawAll();
  void DrawGapText(const wchar_t* text);
  void PutText(PaceBarTextSlot slot, const wchar_t* text, const RECT& place, UINT align);

  HWND window_ = nullptr;
  HWND tooltip_ = nullptr;
  int dpi_ = 96;
  HFONT font_ = nullptr;  // the font it was sent; not its own
  GdiFont bigFont_;       // the gap's: twice as large, bold
  MemoryBitmap back_;     // the bar as drawn last
  PaceBarColours colours_ = {};
  wchar_t tip_[256] = L"";  // the tooltip's text while it shows

  ShownPace pace_;

  bool allStale_ = true;        // the back bitmap must be drawn whole (size, font, colours, reading)
  GapPicture drawn_;            // the gap as the back bitmap shows it
  bool framePending_ = false;   // a change waits for the next frame
  ULONGLONG lastFrameTime_ = 0;
  unsigned frames_ = 0;

  // Where things go, for the size of the back bitmap.
  RECT gapPlace_ = {};
  PaceWell well_;
  RECT messagePlace_ = {};
  RECT figurePlaces_[4] = {};
  PaceBarText texts_[kPaceBarTextCount];
};

// The program's pace bar; the main window makes its window.
extern PaceBar PaceBarView;
