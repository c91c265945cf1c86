// The pace read-out in its own status part, after the fifteen others.
#pragma once
#include <windows.h>

#include "base/utf8.h"
#include "monitor/pace.h"

class PacePartSink : public PaceSink {
 public:
  HWND statusBar = nullptr;
  // Keeps the text and shows it while the status bar has the pace part.
  void ShowPace(const char16_t* text) override;
  // Shows the text kept, after the pace part came back.
  void ShowAgain();

 private:
  wchar_t text_[kTextUnits] = L"";
};

extern PacePartSink PacePartView;
