// The live read-outs on the real status bar and its three gauges.
#pragma once
#include "monitor/status_sink.h"

class StatusBarSink : public StatusSink {
 public:
  void SetPartTexts(int part, const char16_t* tip, const char16_t* text) override;
  bool HasGauge(Gauge gauge) override;
  void SetSteering(int selStart, int selEnd, int position) override;
  void ClearSteering() override;
  void SetProgress(Gauge gauge, int position) override;
};

// The one status display of the program; the main window points Outputs.StatusBar at it.
extern StatusBarSink StatusBarView;
