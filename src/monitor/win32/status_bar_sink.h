// The live read-outs on the real status bar and its three gauges.
#pragma once
#include <windows.h>

#include "monitor/status_sink.h"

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

 private:
  HWND GaugeWindow(Gauge gauge) const;
};

// The one status display of the program; the main window binds it to its controls.
extern StatusBarSink StatusBarView;
