// The live read-outs on the real status bar and its three gauges. How they are drawn while
// racing, and which file does what, is told in status_bar_internal.h.
#pragma once
#include <windows.h>

#include <memory>

#include "monitor/status_sink.h"

struct StatusBarState;

class StatusBarSink : public StatusSink {
 public:
  StatusBarSink();
  ~StatusBarSink() override;
  // It subclasses its controls and owns device contexts: there is one, never a copy.
  StatusBarSink(const StatusBarSink&) = delete;
  StatusBarSink& operator=(const StatusBarSink&) = delete;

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

  // Draws what changed since the last frame, now (the polling loop's frame pass calls it).
  // Nothing when no change is pending or the window is minimized; returns whether it drew.
  bool DrawChanges();
  // Whether a change waits for its frame.
  bool ChangesPending() const;
  // Whether a control does not hold the latest value written to it yet (it gets it before
  // anybody else reads or draws it).
  bool ValuesPending() const;
  // Frames drawn so far, for those who watch the drawing.
  unsigned FrameCount() const;
  // A part's latest text as written, without the status bar's alignment (its tip); empty
  // before any.
  const wchar_t* PartTip(int part) const;

 private:
  HWND GaugeWindow(Gauge gauge) const;

  std::unique_ptr<StatusBarState> state_;
};

// The one status display of the program; the main window binds it to its controls.
extern StatusBarSink StatusBarView;
