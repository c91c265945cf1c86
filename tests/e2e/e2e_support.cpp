/*
 * Drives the program under test from another process and reports what it shows. Processes are
 * started through a handle-owning object that ends them on destruction, and polling through
 * WaitUntil stands between starting one and looking for its windows. Window handles found that way
 * are passed to a reader that owns one block of memory inside the other process; its calls share
 * that block, so each fills it, sends a message and copies the answer out before the next begins.
 * Scenario playback edits a script so that the player halts after each echoed line until the
 * test's callback is done. Keyboard and mouse helpers inject system-wide input, which goes to
 * whichever window has the focus or lies under the cursor.
 */
#include "e2e/e2e_support.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/win32/in_throwaway_prefix.h"

namespace e2e {

namespace {

// The block holds a message's record at its start and text from byte 512. The text room ends at
// 512 + 1024 * 2 = 2560, within 4096; a record must stay under 512 bytes or it would run into the
// text.
constexpr size_t kRemoteSize = 4096;
constexpr size_t kTextOffset = 512;        // where texts land in the remote buffer
constexpr int kTextUnits = 1024;           // room for them there
constexpr UINT kAnswerTimeoutMs = 5000;

std::wstring Widen(const char* text) {
  std::wstring out;
  if (!text) return out;
  // With length -1 the count includes the terminator: "abc" gives 4 and the string is sized to 3,
  // while an empty text gives 1 and a failed conversion 0. The second call writes its terminator
  // onto the string's own.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (n <= 1) return out;
  out.resize(size_t(n) - 1);
  MultiByteToWideChar(CP_UTF8, 0, text, -1, &out[0], n);
  return out;
}

}  // namespace

namespace {
// A folder named by an environment variable; a Linux path under Wine becomes Z:\...
std::wstring FolderFromEnvironment(const char* name) {
  std::wstring dir = Widen(std::getenv(name));
  // An unset variable comes through Widen as an empty string. Leaving here also keeps dir[0] and
  // dir.back() below valid.
  if (dir.empty()) return L".\\";
  // This has to come before the slashes are turned, since it recognises a Linux path by its
  // leading '/'. For example /opt/bin becomes Z:/opt/bin, then Z:\opt\bin and last Z:\opt\bin\.
  if (dir[0] == L'/') dir = L"Z:" + dir;
  for (wchar_t& c : dir)
    if (c == L'/') c = L'\\';
  if (dir.back() != L'\\') dir += L'\\';
  return dir;
}
}  // namespace

std::wstring BinDir() { return FolderFromEnvironment("LAPSCOPE_BIN"); }

std::wstring ScenarioDir() { return FolderFromEnvironment("LAPSCOPE_SCENARIOS"); }

std::wstring TempDir() {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  static unsigned counter = 0;
  // The process id keeps test programs running side by side apart, and the counter keeps calls
  // within one program apart: process 40 gets lapscope-e2e-40-1, then lapscope-e2e-40-2.
  std::wstring dir = std::wstring(base) + L"lapscope-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                     std::to_wstring(++counter);
  CreateDirectoryW(dir.c_str(), nullptr);
  return dir + L"\\";
}

bool WriteTextFile(const std::wstring& path, const std::string& utf8) {
  // An existing file is emptied first. Share mode 0 keeps other programs from opening the file
  // until the handle is closed.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, utf8.data(), DWORD(utf8.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == utf8.size();
}

bool TouchFile(const std::wstring& path) { return WriteTextFile(path, ""); }

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  // The 64-bit tick count does not wrap after 49.7 days as the 32-bit one does.
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    // The condition is tested before the clock, so it runs at least once even with a timeout of 0.
    // Its own running time is not cut short, so a slow condition can carry the wait past the
    // limit.
    if (condition()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(50);
  }
}

Process::~Process() {
  // Kill works through the process handle, so it has to come before the handles are closed.
  Kill();
  if (info_.hThread) CloseHandle(info_.hThread);
  if (info_.hProcess) CloseHandle(info_.hProcess);
}

// Every program these helpers start is Lapscope, which writes its settings and folders, or the
// player, which publishes the game's telemetry for any Lapscope to record.
bool Process::Start(const std::wstring& exe, const std::wstring& arguments, const std::wstring& folder) {
  RequireThrowAwayPrefix();
  // The quotes keep a path with spaces together as the first argument. CreateProcessW may write
  // into the command line, which is why it gets a modifiable string.
  std::wstring commandLine = L"\"" + exe + L"\"";
  if (!arguments.empty()) commandLine += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // Under a heavily loaded Wine a start has been seen to fail once in a long run of them;
  // a second try a moment later tells such a hiccup from a program that cannot start.
  for (int tries = 0; tries < 3; ++tries) {
    // The first try runs at once and the next two wait half a second each, so a program that
    // cannot start is reported after about a second of waiting.
    if (tries) Sleep(500);
    // An empty folder is passed as null, which starts the program in this process's current
    // directory.
    if (CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &startup, &info_))
      return true;
    // Holds the error of the latest failed try and is not reset by a later success, so it says
    // something only when Start returned false.
    startError_ = GetLastError();
  }
  return false;
}

// The output parameter is set only on success; when the start fails both pipe ends are closed here
// and the caller has nothing to release.
bool Process::StartWithOutput(const std::wstring& exe, const std::wstring& arguments, const std::wstring& folder,
                              HANDLE& output) {
  RequireThrowAwayPrefix();
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
  // The pipe's attributes make both ends inheritable. Taking that from the reading end keeps the
  // child from holding a copy of it, which would keep the pipe open for writing after the reader
  // here has closed its own.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  std::wstring commandLine = L"\"" + exe + L"\"";
  if (!arguments.empty()) commandLine += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  // Handle inheritance must be on here, unlike in Start, or the child could not use the writing
  // end given as its standard output.
  const bool started = CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                      folder.empty() ? nullptr : folder.c_str(), &startup, &info_) != 0;
  // Only the child keeps the writing end, so the pipe closes when the child ends.
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return false;
  }
  output = readEnd;
  return true;
}

// Reads one byte at a time so that nothing beyond the line end is taken from the pipe and the next
// call starts at the next line. It blocks while the writer is silent. For "a\r\n\r\nb" the calls
// give "a", an empty line, "b" and then false; the last line counts without a line end unless it
// is empty.
bool ReadLine(HANDLE pipe, std::string& line) {
  line.clear();
  char c;
  DWORD got = 0;
  while (ReadFile(pipe, &c, 1, &got, nullptr) && got == 1) {
    if (c == '\n') return true;
    if (c != '\r') line += c;
  }
  return !line.empty();
}

std::string ReadWholeFile(const std::wstring& path) {
  // Sharing for writing lets a file be read while another program still has it open for output.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  // Reads until no bytes come instead of asking for the size, because files under /proc report a
  // size of 0. The limit is tested before a chunk is appended: with full chunks it stops at 256 *
  // 4096 = 1048576 bytes.
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0 && bytes.size() < (1u << 20))
    bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

std::wstring FindLinuxProcess(const char* commandLineText) {
  char prefix[1024] = "";
  if (!GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix)) return std::wstring();
  // Entries in /proc/PID/environ end in a zero byte. Including it makes the match exact at the
  // end, so prefix /tmp/a does not match a process running with /tmp/ab.
  const std::string ownPrefix = std::string("WINEPREFIX=") + prefix + '\0';
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &entry);
  if (search == INVALID_HANDLE_VALUE) return std::wstring();
  std::wstring found;
  do {
    // Process folders are named by number; others such as self or meminfo are passed over. Within
    // this do-while, continue goes on to FindNextFileW, so the search still advances.
    if (entry.cFileName[0] < L'0' || entry.cFileName[0] > L'9') continue;
    const std::wstring dir = std::wstring(L"Z:\\proc\\") + entry.cFileName + L"\\";
    std::string commandLine = ReadWholeFile(dir + L"cmdline");
    // The arguments in cmdline are separated by zero bytes. Turned into spaces, they let the
    // wanted text span several arguments, as in "player --hold".
    for (char& c : commandLine)
      if (c == '\0') c = ' ';
    if (commandLine.find(commandLineText) == std::string::npos) continue;
    // An environ that cannot be read comes back empty and so does not match, which leaves out
    // processes this user may not inspect.
    if (ReadWholeFile(dir + L"environ").find(ownPrefix) == std::string::npos) continue;
    found = dir;
    break;
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return found;
}

std::string Utf8(const std::wstring& text) {
  // The length is passed explicitly, so no terminator is counted and zero characters inside the
  // text are kept. An empty text needs 0 bytes and gives an empty string.
  std::string bytes(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr), 0);
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &bytes[0], int(bytes.size()), nullptr, nullptr);
  return bytes;
}

std::wstring SpeedText(int kmh) {
  DWORD system = 0;
  // With LOCALE_RETURN_NUMBER the value is written as a DWORD into the buffer, whose size is still
  // counted in characters: 2 of them are its 4 bytes. The value is 0 for metric and 1 for U.S.
  // units.
  GetLocaleInfoEx(nullptr, LOCALE_IMEASURE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&system), 2);
  // A mile is 1609344 mm and a kilometre 1000000 mm. MulDiv rounds to the nearest whole number:
  // 100 km/h is 62.14 and gives 62 mph, 101 km/h is 62.76 and gives 63.
  if (system) return std::to_wstring(MulDiv(kmh, 1000000, 1609344)) + L" mph";
  return std::to_wstring(kmh) + L" km/h";
}

bool Process::Running() const {
  // A wait of 0 ms only asks for the state: the handle is signalled once the process has ended, so
  // a timeout means it still runs. Without a started process the answer is false.
  return info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

long Process::WaitForExit(DWORD timeoutMs) {
  if (!info_.hProcess || WaitForSingleObject(info_.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(info_.hProcess, &code);
  return long(code);
}

void Process::Kill() {
  if (Running()) {
    TerminateProcess(info_.hProcess, 1);
    // TerminateProcess only begins the end of the process. Waiting lets its files and windows go
    // before the caller carries on, for 5 seconds at the most.
    WaitForSingleObject(info_.hProcess, 5000);
  }
}

bool StartLapscope(Process& lapscope, const wchar_t* program) { return lapscope.Start(BinDir() + program); }

bool StartPlayer(Process& player, const std::wstring& arguments) {
  return player.Start(BinDir() + L"lapscope-player.exe", arguments);
}

long PlayStoppingAtEchoes(const std::wstring& scenario, const std::wstring& options,
                          const std::function<void(const std::string& echo)>& atStop) {
  // A scenario that cannot be read arrives as empty text, which the callee answers with -1.
  return PlayTextStoppingAtEchoes(ReadWholeFile(ScenarioDir() + scenario), options, atStop);
}

// Adds a wait after each echo line and numbers the waits in script order: "echo a", "echo b"
// becomes "echo a", "wait-for stop-0", "echo b", "wait-for stop-1". The reading loop below counts
// output lines the same way, so it relies on the player printing exactly one line per echo and
// nothing else on standard output.
long PlayTextStoppingAtEchoes(const std::string& text, const std::wstring& options,
                              const std::function<void(const std::string& echo)>& atStop) {
  const std::wstring folder = TempDir();
  std::string stopping;
  int stops = 0;
  for (size_t at = 0; at < text.size();) {
    // A last line without a line end runs to the end of the text; the position then moves one past
    // it and the loop stops.
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    stopping += line + "\n";
    at = end + 1;
    const size_t first = line.find_first_not_of(" \t");
    // The command is the line's first word, after indentation. '\r' ends it too, so a bare "echo"
    // in a file with CRLF line ends is still recognised. When no separator follows, the huge count
    // is cut to the rest of the line by substr.
    const std::string command =
        first == std::string::npos ? "" : line.substr(first, line.find_first_of(" \t\r", first) - first);
    if (_stricmp(command.c_str(), "echo") == 0) stopping += "wait-for stop-" + std::to_string(stops++) + "\n";
  }
  if (text.empty() || !WriteTextFile(folder + L"stopping.scn", stopping)) return -1;
  Process player;
  HANDLE output = nullptr;
  // The player runs inside the fresh folder, so the script and the stop files can go by bare names
  // there.
  if (!player.StartWithOutput(BinDir() + L"lapscope-player.exe", options + L" stopping.scn", folder, output))
    return -1;
  std::string echo;
  // Ends when the player closes its output, normally by exiting. The stop file is created only
  // after the callback returns; creating it earlier would let the player move on while the test is
  // still looking.
  for (int stop = 0; ReadLine(output, echo); ++stop) {
    atStop(echo);
    TouchFile(folder + L"stop-" + std::to_wstring(stop));
  }
  CloseHandle(output);
  // If the player outlasts this minute the result is -1, and the Process destructor then ends it.
  return player.WaitForExit(60000);
}

namespace {
struct WindowSearch {
  DWORD processId;
  HWND found;
};

// EnumWindows calls this for each top-level window until it returns FALSE. The search record can
// live on the caller's stack because the enumeration finishes before EnumWindows returns.
BOOL CALLBACK FindLapscopeWindow(HWND window, LPARAM lParam) {
  WindowSearch* search = reinterpret_cast<WindowSearch*>(lParam);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t className[32] = L"";
  GetClassNameW(window, className, 32);
  if (owner == search->processId && std::wcscmp(className, L"LAPSCOPE") == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}
}  // namespace

HWND WaitForMainWindow(DWORD processId, DWORD timeoutMs) {
  // The window is listed while it still builds its controls; it is shown once they exist.
  WindowSearch search{processId, nullptr};
  WaitUntil([&] {
    // Cleared on each round so that a window seen earlier and since destroyed is not reported.
    search.found = nullptr;
    EnumWindows(FindLapscopeWindow, reinterpret_cast<LPARAM>(&search));
    // Control 108 is the one FindControls takes as the status bar.
    return search.found && IsWindowVisible(search.found) && GetDlgItem(search.found, 108);
  }, timeoutMs);
  return search.found && IsWindowVisible(search.found) ? search.found : nullptr;
}

LapscopeWindow FindControls(HWND main) {
  LapscopeWindow w;
  w.main = main;
  w.raceTable = GetDlgItem(main, 107);
  w.statusBar = GetDlgItem(main, 108);
  if (w.statusBar) {
    // GetDlgItem looks only among direct children, and these three belong to the status bar, not
    // to the main window. Controls that do not exist stay null.
    w.steering = GetDlgItem(w.statusBar, 109);
    w.throttle = GetDlgItem(w.statusBar, 110);
    w.rumble = GetDlgItem(w.statusBar, 111);
  }
  w.paceBar = GetDlgItem(main, 120);
  return w;
}

std::wstring WindowText(HWND window) {
  // The system carries WM_GETTEXT's buffer between the processes.
  wchar_t text[512] = L"";
  DWORD_PTR length = 0;
  // The time limit and SMTO_ABORTIFHUNG keep a program that has stopped handling messages from
  // blocking the test. Text beyond 511 characters is cut.
  if (!window || !SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                                      2000, &length))
    return L"";
  return text;
}

// Posting returns at once, so the test can go on to deal with a dialog the program may show while
// closing; a sent message would wait for that dialog.
void CloseWindowFromOutside(HWND main) { PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0); }

RemoteReader::RemoteReader(DWORD processId) {
  process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
                         FALSE, processId);
  // If the process cannot be opened or the memory not reserved, buffer_ stays null and ok() is
  // false; the methods that use the block test this first.
  if (process_)
    buffer_ = static_cast<uint8_t*>(
        VirtualAllocEx(process_, nullptr, kRemoteSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

RemoteReader::~RemoteReader() {
  // The memory has to be freed while the process handle is still open. MEM_RELEASE requires a size
  // of 0 and gives back the whole block.
  if (buffer_) VirtualFreeEx(process_, buffer_, 0, MEM_RELEASE);
  if (process_) CloseHandle(process_);
}

bool RemoteReader::Send(HWND window, UINT message, WPARAM wParam, LRESULT& result) {
  // The pointer is the other process's: control messages pass it on unchanged.
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(window, message, wParam, reinterpret_cast<LPARAM>(buffer_ + kTextOffset),
                           SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &answer))
    return false;
  result = LRESULT(answer);
  return true;
}

bool RemoteReader::ReadText(size_t offset, std::wstring& text) {
  wchar_t units[kTextUnits + 1] = {};
  SIZE_T got = 0;
  // Copies the whole text room whatever the text's length, then the assignment stops at the first
  // zero. The extra local unit guarantees such a zero even if the room is full.
  if (!ReadProcessMemory(process_, buffer_ + offset, units, kTextUnits * sizeof(wchar_t), &got)) return false;
  units[kTextUnits] = L'\0';
  text = units;
  return true;
}

bool RemoteReader::StatusText(HWND statusBar, int part, std::wstring& text) {
  if (!ok()) return false;
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(statusBar, SB_GETTEXTLENGTHW, part, 0, SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &length))
    return false;
  // SB_GETTEXTW takes no buffer size, so a long text would be written past the room. The low word
  // is the length without terminator: 1023 still fits in 1024 units, 1024 does not.
  if (LOWORD(length) >= kTextUnits) return false;
  const wchar_t nothing = L'\0';
  // Clears the text left by the previous call, which would otherwise be read as this part's text
  // if the control writes nothing.
  WriteProcessMemory(process_, buffer_ + kTextOffset, &nothing, sizeof nothing, nullptr);
  LRESULT result = 0;
  return Send(statusBar, SB_GETTEXTW, part, result) && ReadText(kTextOffset, text);
}

bool RemoteReader::StatusTip(HWND statusBar, int part, std::wstring& text) {
  if (!ok()) return false;
  const wchar_t nothing = L'\0';
  WriteProcessMemory(process_, buffer_ + kTextOffset, &nothing, sizeof nothing, nullptr);
  LRESULT result = 0;
  // This message carries the room in the high word of wParam, so the control itself cuts the tip
  // and no length has to be asked first.
  return Send(statusBar, SB_GETTIPTEXTW, MAKEWPARAM(part, kTextUnits), result) && ReadText(kTextOffset, text);
}

int RemoteReader::RowCount(HWND listView) {
  DWORD_PTR count = 0;
  // No pointer is passed here, so this works without the remote block. -1 tells a missing answer
  // from an empty list.
  if (!SendMessageTimeoutW(listView, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &count)) return -1;
  return int(count);
}

int RemoteReader::ColumnCount(HWND listView) {
  DWORD_PTR header = 0, count = 0;
  if (!SendMessageTimeoutW(listView, LVM_GETHEADER, 0, 0, SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &header) || !header)
    return -1;
  // The header is a window of its own, and its handle can be used from this process too. Its
  // failure answer is -1, which the signed conversion below preserves.
  if (!SendMessageTimeoutW(reinterpret_cast<HWND>(header), HDM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG,
                           kAnswerTimeoutMs, &count))
    return -1;
  return int(LRESULT(count));
}

bool RemoteReader::ColumnTitle(HWND listView, int column, std::wstring& title) {
  if (!ok()) return false;
  // The record at the start of the buffer, the text behind it.
  LVCOLUMNW record{};
  record.mask = LVCF_TEXT;
  // The control follows this pointer in its own process, so it must be the remote address. The
  // record is copied byte for byte, which requires both programs to have the same pointer size.
  record.pszText = reinterpret_cast<LPWSTR>(buffer_ + kTextOffset);
  record.cchTextMax = kTextUnits;
  const wchar_t nothing = L'\0';
  if (!WriteProcessMemory(process_, buffer_, &record, sizeof record, nullptr) ||
      !WriteProcessMemory(process_, buffer_ + kTextOffset, &nothing, sizeof nothing, nullptr))
    return false;
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(listView, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(buffer_), SMTO_ABORTIFHUNG,
                           kAnswerTimeoutMs, &answer) ||
      !answer)
    return false;
  return ReadText(kTextOffset, title);
}

// Works like ColumnTitle, except that the answer is the text's length: 0 is a valid empty cell and
// is not taken as a failure.
bool RemoteReader::CellText(HWND listView, int row, int column, std::wstring& text) {
  if (!ok()) return false;
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = reinterpret_cast<LPWSTR>(buffer_ + kTextOffset);
  item.cchTextMax = kTextUnits;
  const wchar_t nothing = L'\0';
  if (!WriteProcessMemory(process_, buffer_, &item, sizeof item, nullptr) ||
      !WriteProcessMemory(process_, buffer_ + kTextOffset, &nothing, sizeof nothing, nullptr))
    return false;
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(listView, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(buffer_), SMTO_ABORTIFHUNG,
                           kAnswerTimeoutMs, &answer))
    return false;
  return ReadText(kTextOffset, text);
}

std::vector<std::vector<std::wstring>> RemoteReader::Cells(HWND listView) {
  std::vector<std::vector<std::wstring>> rows;
  // A count of -1 makes the loops run zero times, so a list that does not answer gives an empty
  // result.
  const int rowCount = RowCount(listView), columns = ColumnCount(listView);
  for (int r = 0; r < rowCount; ++r) {
    std::vector<std::wstring> row;
    for (int c = 0; c < columns; ++c) {
      std::wstring text;
      // A cell that cannot be read is kept as an empty string, so later cells stay at their
      // column's index.
      CellText(listView, r, c, text);
      row.push_back(text);
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::wstring> RemoteReader::ColumnTitles(HWND listView) {
  std::vector<std::wstring> titles;
  const int columns = ColumnCount(listView);
  for (int c = 0; c < columns; ++c) {
    std::wstring title;
    ColumnTitle(listView, c, title);
    titles.push_back(title);
  }
  return titles;
}

// Copies the rectangle in before sending because some messages read a request from it, then copies
// the control's answer out of the same place. An answer of 0 counts as failure.
bool RemoteReader::ReadRect(HWND window, UINT message, WPARAM wParam, const RECT& in, RECT& out) {
  if (!ok() || !WriteProcessMemory(process_, buffer_, &in, sizeof in, nullptr)) return false;
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(window, message, wParam, reinterpret_cast<LPARAM>(buffer_), SMTO_ABORTIFHUNG,
                           kAnswerTimeoutMs, &answer) ||
      !answer)
    return false;
  SIZE_T got = 0;
  return ReadProcessMemory(process_, buffer_, &out, sizeof out, &got) && got == sizeof out;
}

std::vector<int> RemoteReader::StatusPartEdges(HWND statusBar) {
  constexpr int kMostParts = 64;
  int edges[kMostParts] = {};
  DWORD_PTR count = 0;
  if (!ok() || !SendMessageTimeoutW(statusBar, SB_GETPARTS, kMostParts, reinterpret_cast<LPARAM>(buffer_),
                                    SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &count))
    return {};
  SIZE_T got = 0;
  // The answer is the bar's real number of parts, which may exceed the 64 asked for; then the
  // edges would be incomplete and an empty list is returned. An edge of -1 means the part reaches
  // the bar's right end.
  if (count > kMostParts || !ReadProcessMemory(process_, buffer_, edges, sizeof edges, &got)) return {};
  return std::vector<int>(edges, edges + count);
}

bool RemoteReader::StatusPartRect(HWND statusBar, int part, RECT& rect) {
  return ReadRect(statusBar, SB_GETRECT, part, RECT{}, rect);
}

bool RemoteReader::SendWithRect(HWND window, UINT message, WPARAM wParam, const RECT& rect, LRESULT& result) {
  if (!ok() || !WriteProcessMemory(process_, buffer_, &rect, sizeof rect, nullptr)) return false;
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(window, message, wParam, reinterpret_cast<LPARAM>(buffer_), SMTO_ABORTIFHUNG,
                           kAnswerTimeoutMs, &answer))
    return false;
  // A 0 is passed on as a result and not as a failure, since that is what a window returns for a
  // handled WM_DPICHANGED.
  result = LRESULT(answer);
  return true;
}

bool RemoteReader::RowRect(HWND listView, int row, RECT& rect) {
  RECT in{};
  // LVM_GETITEMRECT reads from left which part of the row is wanted, then overwrites it with the
  // row's left edge.
  in.left = LVIR_BOUNDS;
  return ReadRect(listView, LVM_GETITEMRECT, row, in, rect);
}

bool RemoteReader::HeaderItemRect(HWND listView, int column, RECT& rect) {
  DWORD_PTR header = 0;
  if (!SendMessageTimeoutW(listView, LVM_GETHEADER, 0, 0, SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &header) || !header)
    return false;
  // The header answers for itself, so the rectangle is relative to the header and not to the list
  // view around it.
  return ReadRect(reinterpret_cast<HWND>(header), HDM_GETITEMRECT, column, RECT{}, rect);
}

bool RemoteReader::HeaderFormat(HWND listView, int column, int& format) {
  DWORD_PTR header = 0;
  if (!ok() || !SendMessageTimeoutW(listView, LVM_GETHEADER, 0, 0, SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &header) ||
      !header)
    return false;
  HDITEMW item{};
  // Asking for the format alone means the control writes no text, so the record needs no text
  // pointer.
  item.mask = HDI_FORMAT;
  if (!WriteProcessMemory(process_, buffer_, &item, sizeof item, nullptr)) return false;
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(reinterpret_cast<HWND>(header), HDM_GETITEMW, column, reinterpret_cast<LPARAM>(buffer_),
                           SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &answer) ||
      !answer)
    return false;
  SIZE_T got = 0;
  if (!ReadProcessMemory(process_, buffer_, &item, sizeof item, &got)) return false;
  format = item.fmt;
  return true;
}

// The message must write no more than the 1024 units of the text room; where it takes a size in
// wParam, the caller has to keep it within that.
bool RemoteReader::TextByMessage(HWND window, UINT message, WPARAM wParam, std::wstring& text) {
  if (!ok()) return false;
  const wchar_t nothing = L'\0';
  WriteProcessMemory(process_, buffer_ + kTextOffset, &nothing, sizeof nothing, nullptr);
  LRESULT result = 0;
  return Send(window, message, wParam, result) && ReadText(kTextOffset, text);
}

bool BringToForeground(HWND window) {
  return WaitUntil([&] {
    if (GetForegroundWindow() == window) return true;
    // Windows may refuse the request or carry it out later, so success is judged by the check on
    // the next round and the request is repeated until then.
    SetForegroundWindow(window);
    return false;
  }, 5000);
}

namespace {
// For KEYEVENTF_UNICODE the virtual key must be 0 and the character travels in the scan field.
INPUT KeyInput(WORD virtualKey, bool up, WORD scan = 0, DWORD flags = 0) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.wScan = scan;
  input.ki.dwFlags = flags | (up ? KEYEVENTF_KEYUP : 0);
  return input;
}
}  // namespace

// Modifiers go down before the key and come up after it in reverse order: Ctrl+Shift+T is Ctrl
// down, Shift down, T down, T up, Shift up, Ctrl up. Sending them in one call keeps other input
// from falling in between.
void PressKey(WORD virtualKey, bool ctrl, bool shift, bool alt) {
  std::vector<INPUT> inputs;
  if (ctrl) inputs.push_back(KeyInput(VK_CONTROL, false));
  if (shift) inputs.push_back(KeyInput(VK_SHIFT, false));
  if (alt) inputs.push_back(KeyInput(VK_MENU, false));
  inputs.push_back(KeyInput(virtualKey, false));
  inputs.push_back(KeyInput(virtualKey, true));
  if (alt) inputs.push_back(KeyInput(VK_MENU, true));
  if (shift) inputs.push_back(KeyInput(VK_SHIFT, true));
  if (ctrl) inputs.push_back(KeyInput(VK_CONTROL, true));
  SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
  Sleep(100);  // let the program take the keys before the next ones
}

void TypeText(const std::wstring& text) {
  for (wchar_t c : text) {
    // Sent as characters, the text does not depend on the keyboard layout. A character outside the
    // basic plane goes as its two surrogate units, one after the other.
    INPUT keys[2] = {KeyInput(0, false, c, KEYEVENTF_UNICODE), KeyInput(0, true, c, KEYEVENTF_UNICODE)};
    SendInput(2, keys, sizeof(INPUT));
  }
  Sleep(100);
}

void ClickAt(HWND window, int x, int y, bool right) {
  POINT at{x, y};
  ClientToScreen(window, &at);
  // The button events below carry no position and act where the cursor is, so it has to be moved
  // first.
  SetCursorPos(at.x, at.y);
  INPUT clicks[2] = {};
  clicks[0].type = clicks[1].type = INPUT_MOUSE;
  clicks[0].mi.dwFlags = right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
  clicks[1].mi.dwFlags = right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
  SendInput(2, clicks, sizeof(INPUT));
  Sleep(150);
}

void MoveMouseTo(HWND window, int x, int y) {
  POINT at{x, y};
  ClientToScreen(window, &at);
  // Absolute input counts 0 to 65535 across the primary screen.
  const int width = std::max(2, GetSystemMetrics(SM_CXSCREEN)), height = std::max(2, GetSystemMetrics(SM_CYSCREEN));
  INPUT move{};
  move.type = INPUT_MOUSE;
  // Dividing by width - 1 puts the last pixel at the end of the range: on a screen 1920 wide, x =
  // 1919 gives 65535 and x = 960 gives 32785.
  move.mi.dx = MulDiv(at.x, 65535, width - 1);
  move.mi.dy = MulDiv(at.y, 65535, height - 1);
  move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &move, sizeof(INPUT));
}

namespace {
struct TopSearch {
  DWORD processId;
  const wchar_t* className;
  const wchar_t* caption;
  HWND found;
};

// Owner and visibility are tested first, then class and caption, both by exact, case-sensitive
// comparison. A null caption accepts any.
BOOL CALLBACK FindTopWindow(HWND window, LPARAM lParam) {
  TopSearch* search = reinterpret_cast<TopSearch*>(lParam);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId || !IsWindowVisible(window)) return TRUE;
  wchar_t text[256] = L"";
  GetClassNameW(window, text, 256);
  if (std::wcscmp(text, search->className) != 0) return TRUE;
  if (search->caption) {
    GetWindowTextW(window, text, 256);
    if (std::wcscmp(text, search->caption) != 0) return TRUE;
  }
  search->found = window;
  return FALSE;
}

BOOL CALLBACK AppendChildText(HWND child, LPARAM lParam) {
  wchar_t text[1024] = L"";
  // For a window of another process this takes the caption the system stores and sends no message,
  // so a hung program does not block it. Contents an edit control keeps itself are not fetched
  // this way; WindowText asks the control.
  GetWindowTextW(child, text, 1024);
  *reinterpret_cast<std::wstring*>(lParam) += std::wstring(text) + L"\n";
  return TRUE;
}
}  // namespace

// Looks once without waiting, which suits checking that a window is absent.
bool TopWindowShown(DWORD processId, const wchar_t* className, const wchar_t* caption) {
  TopSearch search{processId, className, caption, nullptr};
  EnumWindows(FindTopWindow, reinterpret_cast<LPARAM>(&search));
  return search.found != nullptr;
}

HWND WaitForTopWindow(DWORD processId, const wchar_t* className, const wchar_t* caption, DWORD timeoutMs) {
  TopSearch search{processId, className, caption, nullptr};
  WaitUntil([&] {
    search.found = nullptr;
    EnumWindows(FindTopWindow, reinterpret_cast<LPARAM>(&search));
    return search.found != nullptr;
  }, timeoutMs);
  return search.found;
}

std::wstring ChildTexts(HWND window) {
  std::wstring texts;
  // Children of children are visited too, and a child without text still adds an empty line.
  EnumChildWindows(window, AppendChildText, reinterpret_cast<LPARAM>(&texts));
  return texts;
}

bool WaitForStatusText(RemoteReader& reader, HWND statusBar, int part, const std::wstring& expected,
                       DWORD timeoutMs) {
  return WaitUntil([&] {
    std::wstring text;
    // A failed read counts as not yet equal and is tried again until the time is up.
    return reader.StatusText(statusBar, part, text) && text == expected;
  }, timeoutMs);
}


}  // namespace e2e
