#include "table/win32/race_log_file.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include "table/win32/file_work.h"

RaceLogFile RaceLogFileView;

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is passed to the API as is");
static const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// A day and map whose races come with this many different sets of titles is not given more.
constexpr int kMaxLogFilesPerStem = 99;
// How long the failure note stays up.
constexpr UINT kNoteMilliseconds = 30000;

static bool ShellOpenFolder(HWND owner, const wchar_t* folder) {
  return reinterpret_cast<INT_PTR>(ShellExecuteW(owner, L"open", folder, nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}
bool (*OpenFolderInShell)(HWND owner, const wchar_t* folder) = ShellOpenFolder;

DWORD RaceLogFolder(std::wstring& folder) {
  if (!RaceLogFileView.folder.empty()) {
    folder = RaceLogFileView.folder;
  } else {
    wchar_t appData[MAX_PATH];
    const HRESULT result =
        SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, appData);
    if (FAILED(result)) return HRESULT_CODE(result) ? DWORD(HRESULT_CODE(result)) : DWORD(ERROR_PATH_NOT_FOUND);
    folder = std::wstring(appData) + L"\\Quorvel\\Lapscope\\Races\\";
  }
  // Every level from the top; levels that exist or cannot be made (a drive, a share) are
  // passed over, and only the folder itself decides.
  DWORD error = ERROR_PATH_NOT_FOUND;
  for (size_t at = folder.find(L'\\'); at != std::wstring::npos; at = folder.find(L'\\', at + 1)) {
    if (at == 0 || folder[at - 1] == L'\\' || folder[at - 1] == L':') continue;
    if (!CreateDirectoryW(folder.substr(0, at).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      error = GetLastError();
  }
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_SUCCESS;
  return error;
}

// The append on an open log file. `otherTitles` tells that the file holds other titles and the
// race belongs in the next file of its stem.
static DWORD AppendToOpenLog(HANDLE file, const RaceLogEntry& entry, bool& otherTitles) {
  otherTitles = false;
  LARGE_INTEGER fileSize;
  if (!GetFileSizeEx(file, &fileSize)) return GetLastError();
  uint64_t size = uint64_t(fileSize.QuadPart);
  const std::string head = LogFileHead(entry.Header);
  std::string start;
  if (!ReadFileAt(file, 0, size < head.size() ? size_t(size) : head.size(), start)) return GetLastError();

  std::string bytes;
  uint64_t keep = size;
  switch (ClassifyLogFile(start, size, entry.Header)) {
    case LogFileStart::OtherHeader:
      otherTitles = true;
      return ERROR_SUCCESS;
    case LogFileStart::Fresh:
      keep = 0;
      bytes = head + entry.Line;
      break;
    case LogFileStart::SameHeader: {
      // The file's end is not ours to change: a last line left without its line end (saved
      // by hand, say) is ended, so that the race's line starts a line of its own.
      std::string end;
      if (!ReadFileAt(file, size - 2, 2, end)) return GetLastError();
      if (end != "\r\n") bytes = end.back() == '\r' ? "\n" : "\r\n";
      bytes += entry.Line;
      break;
    }
  }
  if (keep != size) {
    if (!CutFileBack(file, keep)) return GetLastError();
    size = keep;
  }
  return WriteWholeAt(file, size, bytes);
}

DWORD AppendRaceToLog(const std::wstring& folder, const RaceLogEntry& entry, std::wstring& path) {
  for (int index = 1; index <= kMaxLogFilesPerStem; ++index) {
    char16_t name[kPathUnits];
    RaceLogFileName(entry.FileStem, index, name);
    path = folder + Wide(name);
    if (ReadOnlyError(path.c_str()) != ERROR_SUCCESS) return ERROR_ACCESS_DENIED;
    // Others may read the file while it is written; nobody else may write it.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    bool otherTitles = false;
    const DWORD error = AppendToOpenLog(file, entry, otherTitles);
    CloseHandle(file);
    if (!otherTitles) return error;
  }
  return ERROR_CANNOT_MAKE;
}

// What the user can do about an error.
static const wchar_t* FailureAdvice(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return L"Make the file and its folder writable again (the file may be read-only).";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return L"Close the program that has the file open.";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return L"Free some space on the disk.";
    default:
      return L"Check the file and its folder.";
  }
}

static TOOLINFOW NoteTool(RaceLogFile& log, wchar_t* text) {
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.uFlags = TTF_TRACK | TTF_IDISHWND;
  tool.hwnd = GetAncestor(log.noteAnchor, GA_ROOT);
  tool.uId = reinterpret_cast<UINT_PTR>(log.noteAnchor);
  tool.lpszText = text;
  return tool;
}

static UINT_PTR NoteTimer = 0;

static void CALLBACK HideRaceLogNote(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  if (timer == NoteTimer) NoteTimer = 0;
  RaceLogFile& log = RaceLogFileView;
  if (!log.note || !IsWindow(log.note)) return;
  TOOLINFOW tool = NoteTool(log, nullptr);
  SendMessageW(log.note, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
}

// A balloon over the status bar: it never takes the focus or waits for an answer, so the
// race goes on being recorded while it shows.
static void ShowNote(RaceLogFile& log) {
  if (!log.noteAnchor || !IsWindow(log.noteAnchor)) return;
  wchar_t* text = const_cast<wchar_t*>(log.noteText.c_str());
  TOOLINFOW tool = NoteTool(log, text);
  if (!log.note || !IsWindow(log.note)) {
    log.note = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_BALLOON | TTS_NOPREFIX | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, tool.hwnd, nullptr, nullptr,
                               nullptr);
    if (!log.note) return;
    SendMessageW(log.note, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    SendMessageW(log.note, TTM_SETMAXTIPWIDTH, 0, 420);
    SendMessageW(log.note, TTM_SETTITLEW, TTI_WARNING, reinterpret_cast<LPARAM>(L"Race log"));
  }
  SendMessageW(log.note, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  RECT bar{};
  GetWindowRect(log.noteAnchor, &bar);
  SendMessageW(log.note, TTM_TRACKPOSITION, 0, MAKELPARAM(bar.left + 24, bar.top + 4));
  SendMessageW(log.note, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
  if (NoteTimer) KillTimer(nullptr, NoteTimer);
  NoteTimer = SetTimer(nullptr, 0, kNoteMilliseconds, HideRaceLogNote);
}

static void CALLBACK RetryWaitingRaces(HWND, UINT, UINT_PTR, DWORD) { RaceLogFileView.AppendWaitingRaces(); }

void RaceLogFile::AppendRace(const RaceLogEntry& entry) {
  waiting.push_back(entry);
  AppendWaitingRaces();
}

bool RaceLogFile::AppendWaitingRaces() {
  std::wstring at;
  std::wstring path;
  DWORD error = RaceLogFolder(at);
  if (error != ERROR_SUCCESS) path = at;
  while (error == ERROR_SUCCESS && !waiting.empty()) {
    error = AppendRaceToLog(at, waiting.front(), path);
    if (error == ERROR_SUCCESS) waiting.pop_front();
  }
  if (waiting.empty()) {
    failing = false;
    if (retryTimer) KillTimer(nullptr, retryTimer);
    retryTimer = 0;
    return true;
  }
  if (!retryTimer) retryTimer = SetTimer(nullptr, 0, retryMilliseconds, RetryWaitingRaces);
  // Told once: a streak of failing appends shows no further notes.
  if (failing) return false;
  failing = true;
  ++notesShown;
  noteText = FileFailureText(L"A race could not be added to the race log yet:", path, error);
  noteText += L"\n";
  noteText += FailureAdvice(error);
  noteText += L" The race is kept and added, in order, as soon as the file can be written.";
  ShowNote(*this);
  return false;
}

void OpenRaceLogFolder(HWND owner) {
  std::wstring folder;
  const DWORD error = RaceLogFolder(folder);
  if (error == ERROR_SUCCESS && OpenFolderInShell(owner, folder.c_str())) return;
  const std::wstring text =
      FileFailureText(L"The race log folder could not be opened:", folder, error != ERROR_SUCCESS ? error : GetLastError());
  MessageBoxW(owner, text.c_str(), L"Race Log", MB_OK | MB_ICONERROR);
}
