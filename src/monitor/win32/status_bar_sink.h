// The live read-outs on the real status bar and its three gauges.
#pragma once
#include <windows.h>

#include <cstdint>

#include "monitor/status_sink.h"

// During a race the game publishes about a hundred updates a second, more than any screen
// shows, and under Wine most of their cost was drawing: each status text and progress
// position drew its control at once, through several round trips to the wineserver. So the
// sink gathers an update's changes and hands them to the controls once a frame: the first
// change after a frame arms a timer for the next frame, at least a screen's frame after the
// last one, and when it fires every part and gauge changed since takes its latest value.
// Nothing is held longer than that frame, and a write that changes nothing (the same text,
// the same position) is dropped. Tips, which draw nothing until
// shown, and the trackbar, which is told not to redraw, are set at once.
//
// The frame itself keeps the controls from drawing themselves: they take their values while
// the status bar is hidden, then draw what changed into a bitmap held here (the status bar's
// changed parts and the changed gauges, each through its own window procedure), and that
// bitmap goes onto the screen in one copy. A control's own paint costs round trips for its
// update and visible regions; the copy costs none.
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

  // Hands what changed since the last frame to the controls and draws it, now (the frame
  // timer calls it). Nothing when nothing waits.
  void DrawChanges();
  // Whether a change waits for its frame.
  bool ChangesPending() const { return changedParts_ != 0 || changedGauges_ != 0; }

 private:
  HWND GaugeWindow(Gauge gauge) const;
  bool TipHolds(int part, const wchar_t* tip) const;
  bool TextHolds(int part, const wchar_t* text) const;
  void FollowStatusBar();
  void Changed(uint32_t parts, uint32_t gauges);
  void HandOver(uint32_t parts, uint32_t gauges);
  bool BackBufferFits(int width, int height);
  void ReleaseBackBuffer();
  bool GaugeRect(HWND control, RECT& rect) const;
  void ShowFrame(uint32_t parts, uint32_t gauges);

  HWND boundTo_ = nullptr;      // the status bar that the waiting changes belong to
  HWND timerOn_ = nullptr;      // the status bar whose frame timer runs, if any
  ULONGLONG lastFrameMs_ = 0;   // when the last frame was drawn (GetTickCount64)
  uint32_t changedParts_ = 0;   // one bit per status part
  uint32_t changedGauges_ = 0;  // one bit per Gauge
  wchar_t partText_[kStatusPartCount][256] = {};  // the text each changed part is to show
  int progress_[3] = {};                          // the position each changed progress bar is to show
  // The status bar's pixels as the last frames drew them; only the changed pieces are valid.
  HDC backBuffer_ = nullptr;
  HBITMAP backBitmap_ = nullptr;
  HGDIOBJ backBitmapBefore_ = nullptr;
  int backWidth_ = 0, backHeight_ = 0;
};

// The one status display of the program; the main window binds it to its controls.
extern StatusBarSink StatusBarView;
