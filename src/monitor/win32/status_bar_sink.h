// The live read-outs on the real status bar and its three gauges.
#pragma once
#include <windows.h>

#include <cstdint>

#include "monitor/status_sink.h"

// During a race the game publishes about a hundred updates a second, more than any screen
// shows, and under Wine nearly all of their cost was the controls' own drawing and the round
// trips to the wineserver that every new value costs a control (its update region, its theme,
// its visibility). So while racing the sink draws the read-outs itself and the controls learn
// their values only when somebody else asks:
//
// - Each change is kept here. A frame timer, armed by the first change and firing every 16 ms
//   while changes come, draws what changed since the last frame into a bitmap the size of the
//   status bar, and exactly those pixels go onto the screen in one copy. A write that changes
//   nothing (the same text, the same position) is dropped.
// - A part's text is drawn as the status bar draws it: the part as the status bar draws it
//   empty, then the text. How the text goes onto the empty part is found once for each size
//   and look of the status bar, by drawing sample texts both ways and comparing the pixels;
//   where no way matches (or the size grip covers the part) the status bar draws the part.
// - A gauge is drawn by the gauge itself, once for each state it shows (position and
//   selection), and that picture is kept and reused.
// - Nothing is drawn that cannot be seen: no frame while the window is minimized, no part or
//   gauge beyond the status bar's edge.
// - The values reach the controls when anything but this sink sends them a message that
//   reads, draws or sets them (a paint when uncovered, SB_GETTEXTW from another program, a
//   text another writer sets), so every control answers and draws the latest values. Tips
//   draw nothing until shown and are set at once; so are the trackbar's values, which it takes
//   without drawing. The tips and trackbar values the sink set last are kept, so that a write
//   that changes nothing asks the control nothing, until anybody else sends the control a
//   message that may set them. Anything else sent to them (a new size, font, colour ...)
//   makes the kept pictures be drawn anew.

// A 32-bit top-down bitmap selected into a memory device context, its pixels at hand.
struct Surface {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ before = nullptr;
  const uint32_t* bits = nullptr;
  int width = 0, height = 0;
};

class StatusBarSink : public StatusSink {
 public:
  // The controls written to; null ones are skipped (a gauge that could not be created).
  HWND statusBar = nullptr;
  HWND steering = nullptr;
  HWND throttle = nullptr;
  HWND rumble = nullptr;

  void SetPartTexts(int part, const char16_t* tip, const char16_t* text) override;
  bool HasGauge(Gauge gauge) override;
  void SetSteering(int selStart, int selEnd, int position) override;
  void ClearSteering() override;
  void SetProgress(Gauge gauge, int position) override;

  // Draws what changed since the last frame, now (the frame timer calls it). Nothing when
  // nothing waits.
  void DrawChanges();
  // Whether a change waits for its frame.
  bool ChangesPending() const { return changedParts_ != 0 || changedGauges_ != 0; }
  // Frames drawn so far, for those who watch the drawing.
  unsigned FrameCount() const { return frames_; }

  // Called by the watch on each control before any message that this sink did not send.
  void BeforeOtherMessage(int watched, UINT message);

 private:
  // A gauge's pictures, one per state it was asked to show, stacked in one bitmap.
  static constexpr int kMaxLooks = 256;
  struct GaugeLooks {
    Surface surface;
    unsigned look = 0;  // the look generation they were drawn in
    int width = 0, height = 0, slots = 0, used = 0, next = 0;
    int64_t keys[kMaxLooks] = {};
  };

  // Where the parts and shown gauges are in the status bar's client area.
  struct Layout {
    unsigned look = 0;  // the look generation they were asked in
    int partCount = 0;
    uint32_t shownParts = 0, shownGauges = 0;
    RECT parts[kStatusPartCount] = {};
    RECT gauges[3] = {};
  };

  HWND GaugeWindow(Gauge gauge) const;
  const Layout& CurrentLayout();
  bool DrawsText(const Layout& layout, int part) const;
  bool TipHolds(int part, const wchar_t* tip) const;
  bool TextHolds(int part, const wchar_t* text) const;
  void FollowControls();
  bool Minimized() const;
  void KnowSteering();
  void Changed(uint32_t parts, uint32_t gauges);
  void HandOver(uint32_t parts, uint32_t gauges);
  void HandOverHidden(uint32_t parts, uint32_t gauges);
  bool GaugeRect(HWND control, RECT& rect) const;
  bool TextsDrawable(int width, int height);
  bool TextsMatch(const Surface& drawn, int inset, int way);
  void SelectBarFont();
  void ForgetBarFont();
  void DrawPartText(int part, const RECT& rect);
  int GaugeLook(Gauge gauge, int width, int height);
  void ShowFrame(uint32_t parts, uint32_t gauges);

  HWND bound_[4] = {};          // the controls that the waiting changes and kept pictures belong to
  HWND timerOn_ = nullptr;      // the status bar whose frame timer runs, if any
  int sending_ = 0;             // above 0 while this sink sends a control a message
  unsigned look_ = 1;           // counts the messages that may have changed a control's look
  unsigned frames_ = 0;
  uint32_t changedParts_ = 0;   // parts and gauges the screen does not show yet
  uint32_t changedGauges_ = 0;
  uint32_t waitingParts_ = 0;   // parts and progress bars whose control does not hold its value yet
  uint32_t waitingGauges_ = 0;
  wchar_t partText_[kStatusPartCount][256] = {};  // the latest text of each waiting part
  uint32_t tipsKnown_ = 0;      // parts whose tip is known to be tipText_ (set by the sink since anyone else)
  wchar_t tipText_[kStatusPartCount][256] = {};
  bool steeringKnown_ = false;  // the trackbar holds steering_ (selection start, end, position)
  int steering_[3] = {};
  int progress_[3] = {};                          // the latest position of each waiting progress bar
  Surface back_;                // the status bar's pixels as the frames drew them
  Surface empty_;               // the status bar with every read-out part empty
  unsigned emptyLook_ = 0;      // the look generation and size that empty_ was taken for
  int emptyWidth_ = 0, emptyHeight_ = 0;
  int textInset_ = -1;          // how far inside a part its text is drawn; -1: the status bar draws it
  int textWay_ = 0;             // how the text is drawn there (DrawStatusPartText)
  int gripLeft_ = 0;            // where the size grip's corner begins
  uint32_t plainParts_ = 0;     // the parts that hold texts of drawing type 0 (the read-outs')
  HFONT barFont_ = nullptr;     // the status bar's font, selected into fontIn_ if that is the back buffer
  HDC fontIn_ = nullptr;
  HGDIOBJ fontBefore_ = nullptr;
  GaugeLooks looks_[3];
  Layout layout_;
};

// The one status display of the program; the main window binds it to its controls.
extern StatusBarSink StatusBarView;
