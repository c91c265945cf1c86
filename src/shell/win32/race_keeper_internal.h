// What the race keeper's files share among themselves (race_keeper.cpp, race_keeper_journal.cpp).
#pragma once
#include <windows.h>

#include <string>

#include "shell/win32/race_keeper.h"

// The store's path (RaceKeeperFile::path, or races.sqlite in Lapscope's folder, made when
// missing). ERROR_SUCCESS or the system's error; `path` is set either way.
DWORD KeeperStorePath(const RaceKeeperFile& keeper, std::wstring& path);
// The first free name beside `path` for a damaged file moved aside now; empty when none is.
std::wstring NameDamagedFileAside(const std::wstring& path);
// Tells the user over the status bar, in the race store's note.
void ShowRaceKeeperNote(RaceKeeperFile& keeper, const std::wstring& text);
// The race-log entry of a race's log line (race.hasLogLine), in the file of its day and map as
// when it was first written.
RaceLogEntry StoredRaceLogEntry(const StoredRace& race);

// Every waiting race that is in no journal yet is written to this instance's journal, in order;
// when none waits, the journals are removed (a damaged one moved aside).
void JournalWaitingRaces(RaceKeeperFile& keeper);
