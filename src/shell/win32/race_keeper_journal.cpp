// The race keeper's journal: waiting races on their way into and out of the journal files, at
// start, while the program runs and at its close.
#include <algorithm>

#include "shell/win32/race_keeper_internal.h"

void JournalWaitingRaces(RaceKeeperFile& keeper) {
  if (keeper.waiting.empty()) {
    std::vector<std::wstring> movedAside;
    RemoveJournals(keeper.journal, NameDamagedFileAside, movedAside);
    for (const std::wstring& aside : movedAside) {
      ShowRaceKeeperNote(keeper, L"Every race that could be read from a damaged file of waiting races is stored now. "
                                 L"The file was moved aside, nothing in it deleted:\n" + aside);
    }
    return;
  }
  const auto first = std::find_if(keeper.waiting.begin(), keeper.waiting.end(),
                                  [](const RaceKeeperFile::Waiting& race) { return !race.journalled; });
  if (first == keeper.waiting.end()) return;
  std::wstring at;
  // A race that cannot be journalled either (no folder, no disk) stays in memory and is tried
  // again with the next call.
  DWORD error = KeeperStorePath(keeper, at);
  for (auto race = first; race != keeper.waiting.end() && error == ERROR_SUCCESS; ++race) {
    // A store that this run cannot use has the log line go to the race log right after.
    error = WriteToJournal(keeper.journal, at, race->race, race->logHandedOver || keeper.unusable);
    race->journalled = error == ERROR_SUCCESS;
  }
}

void RaceKeeperFile::TakeUpJournals() {
  if (journalsTakenUp) return;
  journalsTakenUp = true;
  std::wstring at;
  if (KeeperStorePath(*this, at) != ERROR_SUCCESS) return;
  std::vector<JournalEntry> entries;
  std::vector<std::wstring> damaged;
  TakeOverJournals(journal, at, entries, damaged);
  for (JournalEntry& entry : entries) {
    Waiting kept;
    kept.race = std::move(entry.race);
    kept.race.logLineWritten = false;
    kept.journalled = true;
    if (kept.race.hasLogLine) {
      kept.hasLogEntry = true;
      kept.logEntry = StoredRaceLogEntry(kept.race);
      // A line that went to the log without its race may be in its file already.
      kept.logEntry.Resumed = entry.logHandedOver;
    }
    waiting.push_back(std::move(kept));
  }
  for (const std::wstring& file : damaged) {
    ShowRaceKeeperNote(*this, L"A file of races that waited for the race store is damaged:\n" + file +
                                  L"\nEvery race that can be read from it is kept and stored; the file is then moved "
                                  L"aside, never deleted.");
  }
  if (!waiting.empty()) StoreWaitingRaces();
}

void RaceKeeperFile::StoreWaitingRacesAtClose(HWND window) {
  if (waiting.empty()) return;
  wchar_t title[256] = L"";
  GetWindowTextW(window, title, 256);
  const std::wstring saying = std::wstring(title) + L" - storing " + std::to_wstring(waiting.size()) +
                              L" waiting race(s) in the race store...";
  SetWindowTextW(window, saying.c_str());
  // The store opens again with the longer timeout, which every statement then waits.
  store.Close();
  busyTimeoutMs = kCloseBusyTimeoutMs;
  StoreWaitingRaces(true);
  store.Close();
  busyTimeoutMs = kBusyTimeoutMs;
  SetWindowTextW(window, title);
}
