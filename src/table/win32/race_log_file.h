// The race log's files in the user's local application-data folder, and the note that tells
// of a failed append without stopping the race.
#pragma once
#include <windows.h>

#include <string>

#include "table/race_log.h"

class RaceLogFile : public RaceLogSink {
 public:
  // Appends the race to the first file of its day and map that has its titles (or starts the
  // next one). A failed append leaves the file as it was and is told once per failing streak.
  void AppendRace(const RaceLogEntry& entry) override;

  // Where the files go, ending in a backslash; empty means the user's own
  // (%LOCALAPPDATA%\Quorvel\Lapscope\Races\).
  std::wstring folder;
  // The status bar: the failure note points at it. Without it no note is shown.
  HWND noteAnchor = nullptr;
  // The note (a balloon tooltip), made when first needed.
  HWND note = nullptr;
  // An append failed and none has succeeded since: further failures are not told again.
  bool failing = false;
  int notesShown = 0;
  std::wstring noteText;
};
extern RaceLogFile RaceLogFileView;

// The log's folder (RaceLogFileView.folder or the user's), created with its parents when
// missing. ERROR_SUCCESS or the system's error.
DWORD RaceLogFolder(std::wstring& folder);

// Appends one race's line to the log file in `folder` (see RaceLogFile). `path` receives the
// file written or tried. ERROR_SUCCESS or the system's error.
DWORD AppendRaceToLog(const std::wstring& folder, const RaceLogEntry& entry, std::wstring& path);

// Creates the log's folder and opens it in the shell. A failure is told in a message box.
void OpenRaceLogFolder(HWND owner);
// How the folder is opened: the shell, or a test's stand-in. True when it opened.
extern bool (*OpenFolderInShell)(HWND owner, const wchar_t* folder);

// Stand-ins for a full disk in the tests: the append's write fails outright, or writes only
// part of the line before the disk is full.
enum class RaceLogFault { None, Write, ShortWrite };
extern RaceLogFault SimulatedRaceLogFault;
