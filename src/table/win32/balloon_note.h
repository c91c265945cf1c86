// A note over the status bar as a balloon tooltip: it never takes the focus or waits for an
// answer, so races go on being recorded while it shows. It hides itself after a while.
#pragma once
#include <windows.h>

#include <string>

struct BalloonNote {
  HWND anchor = nullptr;      // the status bar: without it no note is shown
  HWND tip = nullptr;         // the balloon, made when first needed
  const wchar_t* title = L"";
  std::wstring text;          // the text shown last
};

// Shows `text` in the balloon for half a minute.
void ShowBalloonNote(BalloonNote& note, const std::wstring& text);

// The text the balloon shows now; empty when it shows none.
std::wstring BalloonNoteShown(const BalloonNote& note);
