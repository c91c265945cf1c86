/*
 * Turns a finished race into a line of a log file and keeps it queued until that has worked. A
 * race enters through AppendRace, which queues it and runs AppendWaitingRaces; that makes sure the
 * folder exists, then hands the front of the queue to AppendRaceToLog, which picks the file and
 * lets AppendToOpenLog inspect and extend it. A failure leaves the race at the front and starts a
 * timer that runs the same pass again, so races are written in the order they were queued.
 */
#include "table/win32/race_log_file.h"

#include <shellapi.h>

#include "table/win32/balloon_note.h"
#include "table/win32/file_work.h"

RaceLogFile RaceLogFileView;

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is passed to the API as is");
static const wchar_t* Wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

static bool ShellOpenFolder(HWND owner, const wchar_t* folder) {
  // ShellExecuteW reports success as a value above 32; the handle type of its result is only
  // historical.
  return reinterpret_cast<INT_PTR>(ShellExecuteW(owner, L"open", folder, nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}
bool (*OpenFolderInShell)(HWND owner, const wchar_t* folder) = ShellOpenFolder;

DWORD RaceLogFolder(std::wstring& folder) {
  if (!RaceLogFileView.folder.empty()) {
    folder = RaceLogFileView.folder;
  } else {
    const DWORD error = LapscopeDataFolder(folder);
    if (error != ERROR_SUCCESS) return error;
    folder += L"Races\\";
  }
  return CreateFolderWithParents(folder);
}

// The append on an open log file. `otherTitles` tells that the file holds other titles and the
// race belongs in the next file of its stem.
static DWORD AppendToOpenLog(HANDLE file, const RaceLogEntry& entry, bool& otherTitles) {
  LARGE_INTEGER fileSize;
  if (!GetFileSizeEx(file, &fileSize)) return GetLastError();
  const uint64_t size = uint64_t(fileSize.QuadPart);
  const uint64_t startBytes = LogStartBytes(entry);
  const uint64_t endBytes = LogEndBytes(entry);
  std::string start;
  std::string end;
  // Only the two ends of the file are read, however long it has grown. With 1000 bytes and
  // endBytes 200, the second read starts at 800; with 50 bytes it starts at 0 and takes all 50.
  if (!ReadFileAt(file, 0, size_t(size < startBytes ? size : startBytes), start)) return GetLastError();
  if (!ReadFileAt(file, size < endBytes ? 0 : size - endBytes, size_t(size < endBytes ? size : endBytes), end))
    return GetLastError();

  const LogAppendPlan plan = PlanLogAppend(size, start, end, entry);
  // Set only after both reads worked, so a failed read leaves it false and the caller returns the
  // error instead of trying the next file.
  otherTitles = plan.otherTitles;
  if (plan.otherTitles || plan.lineThere) return ERROR_SUCCESS;
  if (entry.Resumed && plan.keep == size) {
    // Not at the file's end: it may still be higher up, with lines of later races below it.
    std::string whole;
    if (!ReadFileAt(file, 0, size_t(size), whole)) return GetLastError();
    if (LogFileHoldsLine(whole, entry)) return ERROR_SUCCESS;
  }
  // A keep below size drops an unfinished line: with size 500 and keep 480, the last 20 bytes go
  // and the new bytes start at 480. Either way the write begins at the file's end.
  if (plan.keep != size && !CutFileBack(file, plan.keep)) return GetLastError();
  return WriteWholeAt(file, plan.keep, plan.bytes);
}

DWORD AppendRaceToLog(const std::wstring& folder, const RaceLogEntry& entry, std::wstring& path) {
  for (int index = 1; index <= kMaxLogFilesPerStem; ++index) {
    char16_t name[kPathUnits];
    RaceLogFileName(entry.FileStem, index, name);
    // Joined without a separator, so the folder must already end in a backslash.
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
  // Reached when every file name allowed for this stem is taken by a file with other titles.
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

// A timer procedure gets no object passed in, so the retry works on the global RaceLogFileView.
static void CALLBACK RetryWaitingRaces(HWND, UINT, UINT_PTR, DWORD) { RaceLogFileView.AppendWaitingRaces(); }

void RaceLogFile::AppendRace(const RaceLogEntry& entry) {
  waiting.push_back(entry);
  AppendWaitingRaces();
}

bool RaceLogFile::AppendWaitingRaces() {
  std::wstring at;
  std::wstring path;
  DWORD error = RaceLogFolder(at);
  // No file has been tried yet, so the note names the folder instead.
  if (error != ERROR_SUCCESS) path = at;
  while (error == ERROR_SUCCESS && !waiting.empty()) {
    error = AppendRaceToLog(at, waiting.front(), path);
    if (error != ERROR_SUCCESS) break;
    // Called before the pop, while the reference to the front entry is still valid.
    if (appended) appended(waiting.front());
    waiting.pop_front();
  }
  if (waiting.empty()) {
    // Cleared only when the queue is empty: if one of three waiting races gets in and the second
    // fails, no new note appears.
    failing = false;
    if (retryTimer) KillTimer(nullptr, retryTimer);
    retryTimer = 0;
    return true;
  }
  // One repeating timer serves the whole streak. It has no window, so its ticks need this thread's
  // message loop.
  if (!retryTimer) retryTimer = SetTimer(nullptr, 0, retryMilliseconds, RetryWaitingRaces);
  // Told once: a streak of failing appends shows no further notes.
  if (failing) return false;
  failing = true;
  ++notesShown;
  note.title = L"Race log";
  ShowBalloonNote(note, FileFailureText(L"A race could not be added to the race log yet:", path, error) + L"\n" +
                            FailureAdvice(error) +
                            L" The race is kept and added, in order, as soon as the file can be written.");
  return false;
}

void OpenRaceLogFolder(HWND owner) {
  std::wstring folder;
  const DWORD error = RaceLogFolder(folder);
  if (error == ERROR_SUCCESS && OpenFolderInShell(owner, folder.c_str())) return;
  // If the folder itself was fine, error is still ERROR_SUCCESS and the thread's last error from
  // the shell step is shown.
  const std::wstring text =
      FileFailureText(L"The race log folder could not be opened:", folder, error != ERROR_SUCCESS ? error : GetLastError());
  MessageBoxW(owner, text.c_str(), L"Race Log", MB_OK | MB_ICONERROR);
}
