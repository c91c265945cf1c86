#include "monitor/win32/pace_part.h"

#include <commctrl.h>

#include <cwchar>

PacePartSink PacePartView;

void PacePartSink::ShowPace(const char16_t* text) {
  std::wcsncpy(text_, reinterpret_cast<const wchar_t*>(text), kTextUnits - 1);
  text_[kTextUnits - 1] = 0;
  ShowAgain();
}

// Written only at checkpoints, starts and finishes, so it goes straight to the status bar.
void PacePartSink::ShowAgain() {
  if (!statusBar || SendMessageW(statusBar, SB_GETPARTS, 0, 0) <= kPacePart) return;
  SendMessageW(statusBar, SB_SETTIPTEXTW, kPacePart, reinterpret_cast<LPARAM>(text_));
  SendMessageW(statusBar, SB_SETTEXTW, kPacePart, reinterpret_cast<LPARAM>(text_));
}
