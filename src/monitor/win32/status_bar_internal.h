// Inside the status bar sink: included only by its own files (status_bar_*.cpp).
#pragma once
#include <windows.h>

#include <cstdint>

#include "monitor/status_sink.h"
#include "base/win32/gdi_objects.h"

// During a race the game publishes about a hundred updates a second, more than any screen
// shows, and under Wine nearly all of their cost was the controls' own drawing and the round
// trips to the wineserver that every new value costs a control (its update region, its theme,
// its visibility). So while racing the sink draws the read-outs itself and the controls get
// their values only when somebody else asks:
//
// - Each change is kept here and invalidates its part or gauge. The polling loop's frame pass
//   (live_frames.h), at most every 25 ms while changes come, draws the invalid parts and
//   gauges into a memory bitmap the size of the status bar, and exactly those pixels go onto
//   the screen in one copy. A write that changes nothing (the same text, the same position)
//   is dropped.
// - A part's text is drawn as the status bar draws it: the part as the status bar draws it
//   empty, then the text. How the text goes onto the empty part is found once for each
//   generation and size of the status bar, by drawing sample texts both ways and comparing the
//   pixels; where no way matches (or the size grip covers the part) the status bar draws the
//   part.
// - A gauge is drawn by the gauge itself, once for each state it shows (position and
//   selection), into a cache of pictures that later frames copy.
// - Nothing is drawn that cannot be seen: no frame while the window is minimized, no part or
//   gauge beyond the status bar's edge.
// - Texts and progress positions stay pending here. They are flushed to the controls when
//   anything but this sink sends a control a message that reads, draws or sets them (a paint
//   when uncovered or restored, SB_GETTEXTW from another program, a text another writer sets),
//   so every control answers and draws the latest values; the sink subclasses each control to
//   see those messages. Tips draw nothing until shown and are set at once; so are the
//   trackbar's values, which it takes without drawing. The tips and trackbar values the sink
//   set last are kept, so that a write that changes nothing asks the control nothing, until
//   anybody else sends the control a message that may set them. Anything else sent to them (a
//   new size, font, colour ...) starts a new generation: the layout, the text calibration and
//   the gauge pictures of the old one are not used again.
//
// Who owns what:
// - StatusBarSink (status_bar_sink.cpp) owns one StatusBarState: the controls it is bound to,
//   each part's and gauge's state, and the flush of pending values to the controls.
// - status_bar_subclass.cpp: the subclass in front of each bound control, and the one
//   classification of the messages others send them.
// - status_bar_frame.cpp: the frame's composition into the memory bitmap `back` and onto the
//   screen, and the layout cache.
// - status_bar_texts.cpp: the part-text painter and its calibration (`texts`).
// - status_bar_gauges.cpp: the gauge pictures (`pictures`).
// - gdi_objects.h: MemoryBitmap and Region, the owners of the GDI objects all of these draw
//   with.

class StatusBarSink;

constexpr int kGaugeCount = 3;

// The controls the sink is bound to: the status bar, then the gauges in Gauge order.
enum SinkControl { kBarControl, kSteeringControl, kThrottleControl, kRumbleControl, kControlCount };

// Longer than any text the read-outs write (255 units), so that a longer one held reads as
// different.
constexpr int kReadBackUnits = 258;

inline int GaugeIndex(Gauge gauge) { return static_cast<int>(gauge); }
inline int GaugeControl(int gauge) { return kSteeringControl + gauge; }

// One status part: the text wanted and whether the status bar holds it, the tip it holds.
struct PartState {
  wchar_t text[256] = {};  // the latest text; the status bar holds it unless `pending`
  bool pending = false;
  wchar_t tip[256] = {};   // the tip the status bar holds, when `tipKnown`
  bool tipKnown = false;   // (set by the sink since anybody else may have set one)
  bool invalid = false;    // the screen does not show the latest text yet
};

// A gauge's selection start, selection end and position (a progress bar has the position).
struct GaugeValue {
  int selStart = 0, selEnd = 0, position = 0;
  bool operator==(const GaugeValue& other) const {
    return selStart == other.selStart && selEnd == other.selEnd && position == other.position;
  }
};

// One gauge. A progress bar's latest position is pending until flushed; the trackbar takes its
// values at once, and the values it holds are kept.
struct GaugeState {
  GaugeValue value;        // progress bar: the latest position; trackbar: what it holds when `known`
  bool pending = false;    // progress bar: it does not hold `value` yet
  bool known = false;      // trackbar: `value` is what it holds (set or read by the sink since
                           // anybody else may have set it)
  bool invalid = false;    // the screen does not show the latest state yet
};

// Where the parts and the shown gauges are in the status bar's client area, for one
// generation (status_bar_frame.cpp).
struct Place {
  RECT rect = {};
  bool shown = false;  // inside the status bar's client area
};
struct Layout {
  unsigned generation = 0;
  int partCount = 0;
  Place parts[kStatusPartCount];
  Place gauges[kGaugeCount];
};

// How a part's text goes onto its empty look, found for one generation and size of the
// status bar (status_bar_texts.cpp).
struct PartTextPainter {
  MemoryBitmap empty;       // the status bar with every read-out part empty
  unsigned generation = 0;  // the generation and size `empty` was taken for
  int width = 0, height = 0;
  int inset = -1;           // how far inside a part its text is drawn; -1: the status bar draws it
  int way = 0;              // how the text is drawn there (DrawStatusPartText)
  int gripLeft = 0;         // where the size grip's corner begins
  bool plain[kStatusPartCount] = {};  // the part holds a text of drawing type 0 (the read-outs')
  HFONT font = nullptr;     // the status bar's font, kept selected into `back`
};

// A gauge's pictures, one for each state it was asked to show, stacked in one bitmap
// (status_bar_gauges.cpp).
struct GaugePictures {
  static constexpr int kMaxStates = 256;
  MemoryBitmap bitmap;
  unsigned generation = 0;  // the generation they were drawn in
  int width = 0, height = 0, slots = 0, used = 0, next = 0;
  int64_t keys[kMaxStates] = {};
};

struct StatusBarState {
  StatusBarSink* sink = nullptr;      // the owner, whose controls the state follows
  HWND controls[kControlCount] = {};  // the bound controls, subclassed
  PartState parts[kStatusPartCount];
  GaugeState gauges[kGaugeCount];
  int sending = 0;                    // above 0 while the sink sends a control a message
  unsigned generation = 1;            // counts the messages that may change how a control draws
  unsigned frames = 0;
  MemoryBitmap back;                  // the status bar's pixels as the frames drew them
  Layout layout;
  PartTextPainter texts;
  GaugePictures pictures[kGaugeCount];
};

// Marks the messages that the sink itself sends, so that its subclass lets them pass.
class Sending {
 public:
  explicit Sending(StatusBarState& s) : depth_(s.sending) { ++depth_; }
  ~Sending() { --depth_; }
  Sending(const Sending&) = delete;
  Sending& operator=(const Sending&) = delete;

 private:
  int& depth_;
};

// The status bar hidden for the moment by its style alone: values flushed meanwhile are not
// drawn by their controls (the frame draws them), and nothing is uncovered or repainted.
// (WM_SETREDRAW would also throw away what is already waiting to be painted.)
class StatusBarHidden {
 public:
  explicit StatusBarHidden(StatusBarState& s);
  ~StatusBarHidden();
  StatusBarHidden(const StatusBarHidden&) = delete;
  StatusBarHidden& operator=(const StatusBarHidden&) = delete;

 private:
  Sending sending_;
  HWND bar_;
  LONG_PTR style_;
};

// status_bar_sink.cpp
void FollowControls(StatusBarState& s);
bool AnyPending(const StatusBarState& s);
void FlushPart(StatusBarState& s, int part);
void FlushGauge(StatusBarState& s, int gauge);
void FlushAll(StatusBarState& s);
void FlushGaugeHidden(StatusBarState& s, int gauge);
void ReadSteering(StatusBarState& s);
void OnControlMessage(StatusBarState& s, int control, UINT message);

// status_bar_subclass.cpp
enum class MessageKind {
  Ignored,   // reads, draws and changes nothing a control shows (mouse moves, hit tests, timers)
  Reads,     // reads a value or paints: the control must hold the latest values first
  Sets,      // sets a value the sink writes (a text, tip, position): the kept values are stale
  Restyles,  // anything else (a new size, font, colour, theme, part layout, range ...)
};
MessageKind ClassifyMessage(int control, UINT message);
bool Subclass(StatusBarState& s, HWND window, int control);
void RemoveSubclass(HWND window);

// status_bar_frame.cpp
bool DrawFrame(StatusBarState& s);  // whether it drew
const Layout& CurrentLayout(StatusBarState& s);

// status_bar_texts.cpp
bool TextsDrawable(StatusBarState& s, int width, int height);
bool SinkDrawsText(const StatusBarState& s, const Layout& layout, int part);
void ForgetBarFont(StatusBarState& s);
void DrawPartText(StatusBarState& s, int part, const RECT& rect);

// status_bar_gauges.cpp
void PrintGauge(HWND control, HDC dc, const RECT& at);
int GaugePicture(StatusBarState& s, int gauge, int width, int height);
