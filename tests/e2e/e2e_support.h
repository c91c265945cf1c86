// Black-box helpers: start the real Lapscope.exe and the telemetry player under the same
// Wine prefix, find the program's controls, and read what it shows from outside, the way
// accessibility tools do (memory in the other process, control messages, its memory read back).
#pragma once
#include <windows.h>

#include "common/settings_key.h"

#include <functional>
#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// A small generator of its own, so that a seed gives the same run everywhere.
struct Random {
  uint32_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  int Below(int n) { return int(Next() % uint32_t(n)); }
};

// The Windows build folder from LAPSCOPE_BIN (a Linux path under Wine becomes Z:\...).
std::wstring BinDir();
// The player's bundled scenarios (tools/scenarios) from LAPSCOPE_SCENARIOS, the same way.
std::wstring ScenarioDir();
// A fresh folder for a test's files (scenarios, flags, exports), ending in a backslash.
std::wstring TempDir();
// Writes UTF-8 text to a file; false on failure.
bool WriteTextFile(const std::wstring& path, const std::string& utf8);
// Creates an empty file, e.g. the flag a scenario's `wait-for` waits for.
bool TouchFile(const std::wstring& path);

// Polls `condition` every 50 ms until it holds or `timeoutMs` pass.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs = 20000);

// A process this test started; ended (by its handle) when still running at destruction.
class Process {
 public:
  Process() = default;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();
  bool Start(const std::wstring& exe, const std::wstring& arguments = L"", const std::wstring& folder = L"");
  // The same, with the process's standard output on a pipe whose reading end `output`
  // receives (the caller closes it).
  bool StartWithOutput(const std::wstring& exe, const std::wstring& arguments, const std::wstring& folder,
                       HANDLE& output);
  bool Running() const;
  // Waits for the process to end; its exit code, or -1 on timeout.
  long WaitForExit(DWORD timeoutMs = 20000);
  void Kill();
  HANDLE handle() const { return info_.hProcess; }
  DWORD id() const { return info_.dwProcessId; }
  DWORD startError() const { return startError_; }  // GetLastError of a failed start

 private:
  PROCESS_INFORMATION info_{};
  DWORD startError_ = 0;
};

// One line of a pipe (without its line end); false once the pipe is closed and empty.
bool ReadLine(HANDLE pipe, std::string& line);

// UTF-16 text as UTF-8, for test messages and files the program writes in UTF-8.
std::string Utf8(const std::wstring& text);

// A speed cell or read-out as the program writes it: km/h, or mph where the user's
// measurement system (which the tests share with the program) is U.S.
std::wstring SpeedText(int kmh);

// A whole file (at most about 1 MB); empty when it cannot be read.
std::string ReadWholeFile(const std::wstring& path);
// Wine shows Linux's /proc on drive Z:. The folder (Z:\proc\PID\) of the Linux process of
// this Wine prefix whose command line holds `commandLineText`; empty when there is none.
std::wstring FindLinuxProcess(const char* commandLineText);

// Starts Lapscope.exe from BinDir().
bool StartLapscope(Process& lapscope, const wchar_t* program = L"Lapscope.exe");
// Starts lapscope-player.exe with `arguments` (e.g. L"--hold Z:\\...\\scenario.scn").
bool StartPlayer(Process& player, const std::wstring& arguments);

// Plays a bundled scenario (a file of ScenarioDir() that names no other file) with the
// player's `options`, stopping at each of its `echo` lines: a copy of it in a fresh folder
// waits there (`wait-for`) until `atStop`, given the echoed text, has returned. So a test
// looks at the program at a known point of the scenario instead of racing the player past
// it. The player's exit code; -1 when it did not start or end.
long PlayStoppingAtEchoes(const std::wstring& scenario, const std::wstring& options,
                          const std::function<void(const std::string& echo)>& atStop);
// The same with a scenario's text (one that names no other file).
long PlayTextStoppingAtEchoes(const std::string& text, const std::wstring& options,
                              const std::function<void(const std::string& echo)>& atStop);

// The program's main window (class "LAPSCOPE") of a process once it is shown with its
// controls, waiting up to `timeoutMs`.
HWND WaitForMainWindow(DWORD processId, DWORD timeoutMs = 30000);

// The controls of a main window, by their ids.
struct LapscopeWindow {
  HWND main = nullptr;
  HWND raceTable = nullptr;
  HWND statusBar = nullptr;
  HWND steering = nullptr;
  HWND throttle = nullptr;
  HWND rumble = nullptr;
  HWND paceBar = nullptr;
};
LapscopeWindow FindControls(HWND main);

// A window's text as it answers WM_GETTEXT (a static control's, the pace bar's pace read-out);
// empty when it does not answer.
std::wstring WindowText(HWND window);
inline std::wstring PaceBarText(HWND paceBar) { return WindowText(paceBar); }

// Closes a main window as its close box does.
void CloseWindowFromOutside(HWND main);

// Memory in another process for reading texts out of its controls.
class RemoteReader {
 public:
  explicit RemoteReader(DWORD processId);
  ~RemoteReader();
  RemoteReader(const RemoteReader&) = delete;
  RemoteReader& operator=(const RemoteReader&) = delete;
  bool ok() const { return buffer_ != nullptr; }

  // Text and tip text of a status part; false when the program did not answer.
  bool StatusText(HWND statusBar, int part, std::wstring& text);
  bool StatusTip(HWND statusBar, int part, std::wstring& text);
  // Rows and columns of a list view.
  int RowCount(HWND listView);
  int ColumnCount(HWND listView);
  // A column title and a cell (subitem) of a list view.
  bool ColumnTitle(HWND listView, int column, std::wstring& title);
  bool CellText(HWND listView, int row, int column, std::wstring& text);
  // Every cell of a list view, row by row.
  std::vector<std::vector<std::wstring>> Cells(HWND listView);
  std::vector<std::wstring> ColumnTitles(HWND listView);
  // Header format bits (HDF_SORTUP, HDF_SORTDOWN, ...) of a list view's column.
  bool HeaderFormat(HWND listView, int column, int& format);
  // A row's rectangle (LVIR_BOUNDS) and a header item's rectangle, in the control's client
  // coordinates.
  bool RowRect(HWND listView, int row, RECT& rect);
  bool HeaderItemRect(HWND listView, int column, RECT& rect);
  // The right edges of a status bar's parts, and a part's rectangle in the status bar's client
  // coordinates.
  std::vector<int> StatusPartEdges(HWND statusBar);
  bool StatusPartRect(HWND statusBar, int part, RECT& rect);
  // Sends a message whose lParam points to a rectangle (WM_DPICHANGED), the rectangle being
  // copied into the other process first.
  bool SendWithRect(HWND window, UINT message, WPARAM wParam, const RECT& rect, LRESULT& result);
  // A message that fills a text buffer given in lParam (wParam as given), e.g. CDM_GETFOLDERPATH.
  bool TextByMessage(HWND window, UINT message, WPARAM wParam, std::wstring& text);

 private:
  bool Send(HWND window, UINT message, WPARAM wParam, LRESULT& result);
  bool ReadRect(HWND window, UINT message, WPARAM wParam, const RECT& in, RECT& out);
  bool ReadText(size_t offset, std::wstring& text);
  HANDLE process_ = nullptr;
  uint8_t* buffer_ = nullptr;  // in the other process
};

// A status part's text once it equals `expected`, polling; the last text seen otherwise.
bool WaitForStatusText(RemoteReader& reader, HWND statusBar, int part, const std::wstring& expected,
                       DWORD timeoutMs = 20000);

// Real input, as a user gives it. The program must be the foreground window first.
bool BringToForeground(HWND window);
// A key with optional Ctrl, Shift or Alt held.
void PressKey(WORD virtualKey, bool ctrl = false, bool shift = false, bool alt = false);
// Text typed as characters (VK_PACKET).
void TypeText(const std::wstring& text);
// A left or right click at a point in a window's client coordinates.
void ClickAt(HWND window, int x, int y, bool right = false);
// The mouse moved to a point in a window's client coordinates, as a hand moves it.
void MoveMouseTo(HWND window, int x, int y);

// A visible top-level window of the process with this window class (e.g. L"#32770" for a dialog,
// L"#32768" for a pop-up menu) and, when given, this caption; null when none shows within the time.
HWND WaitForTopWindow(DWORD processId, const wchar_t* className, const wchar_t* caption = nullptr,
                      DWORD timeoutMs = 10000);
// Whether such a window is shown now.
bool TopWindowShown(DWORD processId, const wchar_t* className, const wchar_t* caption = nullptr);
// The texts of a window's children, one per line.
std::wstring ChildTexts(HWND window);

}  // namespace e2e
