// The race log's files in the user's local application-data folder, the races waiting for
// a file that cannot be written now, and the note that tells of a failed append without
// stopping the race.
#pragma once
#include <windows.h>

#include <deque>
#include <string>

#include "table/race_log.h"
#include "table/win32/balloon_note.h"

class RaceLogFile {
 public:
  // Queues the race behind those still waiting and appends them all, in order, each to the
  // first file of its day and map that has its titles (or the next one). A race whose line
  // cannot be appended now (the file held by a spreadsheet, read-only, a full disk) waits and
  // is appended at the next race's end or on a slow timer; its file keeps its earlier lines
  // untouched meanwhile. A failing streak is told once.
  void AppendRace(const RaceLogEntry& entry);
  // Appends the waiting races in order, stopping at the first that still fails. True when
  // none waits any more.
  bool AppendWaitingRaces();

  // Told of each race whose line is in its file now (the race store notes it), or null.
  void (*appended)(const RaceLogEntry& entry) = nullptr;

  // Where the files go, ending in a backslash; empty means the user's own
  // (%LOCALAPPDATA%\Quorvel\Lapscope\Races\).
  std::wstring folder;
  // The note that tells of a failing append, over the status bar.
  BalloonNote note;
  // Races not yet in their file, oldest first.
  std::deque<RaceLogEntry> waiting;
  // An append failed and none has succeeded since: further failures are not told again.
  bool failing = false;
  int notesShown = 0;
  // The slow timer that tries the waiting races again; 0 while none waits. A spreadsheet that
  // held the file is usually closed within seconds to minutes.
  UINT_PTR retryTimer = 0;
  UINT retryMilliseconds = 5000;
};
extern RaceLogFile RaceLogFileView;

// The log's folder (RaceLogFileView.folder or the user's), created with its parents when
// missing. ERROR_SUCCESS or the system's error.
DWORD RaceLogFolder(std::wstring& folder);

// Appends one race's line to the log file in `folder` (see RaceLogFile). `path` receives the
// file written or tried. ERROR_SUCCESS or the system's error.
//
// Only bytes that Lapscope writes are ever taken out of a file: a file that the user edited
// and left without a line end at its end gets one before the next line, and nothing of it is
// cut. A write that fails is cut back out at once. A line taken up again after a run that
// ended while writing it (entry.Resumed) is not written twice: a file that holds the whole
// line anywhere as a line of its own already has it, and one that ends in the beginning of it,
// at the start of a line, has that beginning cut away before the line is written whole.
DWORD AppendRaceToLog(const std::wstring& folder, const RaceLogEntry& entry, std::wstring& path);

// Creates the log's folder and opens it in the shell. A failure is told in a message box.
void OpenRaceLogFolder(HWND owner);
// How the folder is opened: the shell, or a test's stand-in. True when it opened.
extern bool (*OpenFolderInShell)(HWND owner, const wchar_t* folder);
