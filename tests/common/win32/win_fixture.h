// A hidden main window with its real controls, built the way the program builds it, and a
// clean registry key for each test.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "common/settings_key.h"
#include "base/settings_values.h"
#include "monitor/monitor.h"
#include "monitor/race_stats.h"
#include "monitor/win32/live_frames.h"
#include "monitor/win32/pace_bar.h"
#include "monitor/win32/status_bar_sink.h"
#include "shell/win32/app.h"
#include "shell/win32/main_window.h"
#include "shell/win32/race_keeper.h"
#include "table/export.h"
#include "table/race_table.h"
#include "table/table_state.h"
#include "table/win32/file_work.h"

// Lapscope's own folder (the race store, the race log) for the test under way: a new one for
// each test, below a folder made for this process below the temporary folder, never the
// user's, so that no test sees another's races.
inline std::wstring NewTestDataFolder() {
  static const std::wstring tests = [] {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    const std::wstring made = std::wstring(base) + L"lapscope-tests-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(made.c_str(), nullptr);
    return made;
  }();
  static unsigned count = 0;
  const std::wstring folder = tests + std::to_wstring(++count) + L"\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

// What the program would tell at its end, instead of a message box.
inline std::wstring& ToldAtExit() {
  static std::wstring told;
  return told;
}

// Every test starts from the program's state at process start and an empty registry key.
inline void ResetProgramState() {
  DeleteSettingsKey();
  ResetBaseState();
  ResetTableState();
  ResetMonitorState();
  ResetShellState();
  AppInstance = GetModuleHandleW(nullptr);
  DataFolderForTests = NewTestDataFolder();
  ToldAtExit().clear();
  TellAtExit = [](const wchar_t* text) { ToldAtExit() = text; };
}

// Registers the class once per process, like the program's start-up.
inline void PrepareWindowClass() {
  static bool registered = false;
  if (registered) return;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  LoadWindowStrings(GetModuleHandleW(nullptr));
  registered = RegisterMainWindowClass(GetModuleHandleW(nullptr)) != 0;
}

// Creates the main window hidden; returns it (the race table's parent) or null.
inline HWND CreateHiddenMainWindow() {
  PrepareWindowClass();
  if (!CreateMainWindow(GetModuleHandleW(nullptr), SW_HIDE)) return nullptr;
  return GetParent(RaceTable);
}

// Drops the messages that destroying a window leaves behind (the quit message among them).
// Returns the quit code, or -1 when no quit message was posted.
inline int DrainMessages() {
  int quitCode = -1;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) quitCode = int(message.wParam);
    else DispatchMessageW(&message);
  }
  return quitCode;
}

// One turn of the program's polling loop without its poll: handles the waiting messages, then
// draws the read-outs' frames that are due. False when a quit message came (it is posted again).
inline bool RunLoopTurn() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(int(message.wParam));
      return false;
    }
    DispatchMessageW(&message);
  }
  DrawDueFrames();
  return true;
}

// Lets the status display's frame come: turns the loop until no read-out waits to be drawn.
// False when that takes longer than any frame may.
inline bool DrawStatusFrame(DWORD timeoutMs = 2000) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (StatusBarView.ChangesPending()) {
    if (GetTickCount64() > end || !RunLoopTurn()) return false;
    if (StatusBarView.ChangesPending()) Sleep(1);
  }
  return true;
}

inline std::wstring StatusText(int part) {
  wchar_t text[512] = L"";
  const LRESULT length = SendMessageW(StatusBar, SB_GETTEXTLENGTHW, part, 0);
  if (LOWORD(length) >= 512) return L"<too long>";
  SendMessageW(StatusBar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text));
  return text;
}

// The pace bar's text (its window text and tooltip): the pace read-out.
inline std::wstring PaceBarWindowText() {
  wchar_t text[512] = L"";
  SendMessageW(PaceBarView.Window(), WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
  return text;
}

inline std::wstring StatusTip(int part) {
  wchar_t text[512] = L"";
  SendMessageW(StatusBar, SB_GETTIPTEXTW, MAKEWPARAM(part, 511), reinterpret_cast<LPARAM>(text));
  return text;
}
