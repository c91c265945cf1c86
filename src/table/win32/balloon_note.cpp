/*
 * Shows a text in a tracking balloon tooltip near an anchor window and hides it by timer.
 * ShowBalloonNote creates the tooltip when there is none and otherwise reuses it with the new text
 * and position. NoteTool builds the same window and id pair for showing and for reading back,
 * because the tooltip control finds its tool by that pair.
 */
#include "table/win32/balloon_note.h"

#include <commctrl.h>

// How long a note stays up.
constexpr UINT kNoteMilliseconds = 30000;
constexpr UINT_PTR kHideTimer = 1;

static TOOLINFOW NoteTool(HWND anchor, wchar_t* text) {
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_TRACK | TTF_IDISHWND;
  tool.hwnd = GetAncestor(anchor, GA_ROOT);
  tool.uId = reinterpret_cast<UINT_PTR>(anchor);
  tool.lpszText = text;
  return tool;
}

// The balloon's own timer: the balloon has one tool, the one it tracks.
static void CALLBACK HideBalloonNote(HWND tip, UINT, UINT_PTR timer, DWORD) {
  // A window timer repeats until it is killed, so the first tick ends it.
  KillTimer(tip, timer);
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  if (SendMessageW(tip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&tool)))
    SendMessageW(tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
}

void ShowBalloonNote(BalloonNote& note, const std::wstring& text) {
  note.text = text;
  if (!note.anchor || !IsWindow(note.anchor)) return;
  TOOLINFOW tool = NoteTool(note.anchor, const_cast<wchar_t*>(note.text.c_str()));
  // An owned popup is destroyed with its owner, so a stale handle means making the balloon anew.
  if (!note.tip || !IsWindow(note.tip)) {
    note.tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_BALLOON | TTS_NOPREFIX | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, tool.hwnd, nullptr, nullptr,
                               nullptr);
    if (!note.tip) return;
    SendMessageW(note.tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // Setting a maximum width is also what lets the tooltip break long texts into several lines.
    SendMessageW(note.tip, TTM_SETMAXTIPWIDTH, 0, 420);
    SendMessageW(note.tip, TTM_SETTITLEW, TTI_WARNING, reinterpret_cast<LPARAM>(note.title));
  }
  SendMessageW(note.tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  RECT bar{};
  GetWindowRect(note.anchor, &bar);
  SendMessageW(note.tip, TTM_TRACKPOSITION, 0, MAKELPARAM(bar.left + 24, bar.top + 4));
  SendMessageW(note.tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
  // Setting the same timer id again restarts it, so a newer note gets its full 30 seconds.
  SetTimer(note.tip, kHideTimer, kNoteMilliseconds, HideBalloonNote);
}

std::wstring BalloonNoteShown(const BalloonNote& note) {
  if (!note.tip || !IsWindow(note.tip) || !IsWindowVisible(note.tip)) return L"";
  wchar_t text[1024] = L"";
  TOOLINFOW tool = NoteTool(note.anchor, text);
  SendMessageW(note.tip, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&tool));
  return text;
}
