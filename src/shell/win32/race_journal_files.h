// The journal files of the races that wait for the race store (store/race_journal.h for the
// bytes), beside the store: "races waiting PID-NUMBER.journal", one for each running Lapscope
// that has races waiting, so that two instances never write into one file.
//
// A file is held open by its instance for as long as it lives; at start, an instance takes
// over every journal whose owner is gone (the file opens without sharing only then), keeps it
// open so that no third instance takes it too, and removes it once its races are stored. A
// file that holds damaged bytes is moved aside under a name of its own then, never deleted.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "store/race_journal.h"

struct JournalFile {
  std::wstring path;
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool damaged = false;  // taken over with bytes that are no whole record
};

struct RaceJournalFiles {
  JournalFile own;                 // this instance's, made with its first waiting race
  std::vector<JournalFile> taken;  // taken over from instances that are gone
};

// Appends the race to this instance's journal beside the store at `storePath`, making the file
// when there is none, and waits until the disk has it. A write that fails is cut back out, so
// the file holds whole records only. ERROR_SUCCESS or the system's error.
DWORD WriteToJournal(RaceJournalFiles& files, const std::wstring& storePath, const StoredRace& race,
                     bool logHandedOver);

// Takes over the journals beside the store whose owners are gone and reads them: their races
// in `entries`, file by file in the order of their names and each as written; each damaged one
// in `damaged`.
void TakeOverJournals(RaceJournalFiles& files, const std::wstring& storePath, std::vector<JournalEntry>& entries,
                      std::vector<std::wstring>& damaged);

// Every race of the journals is stored: this instance's file and those taken over are removed,
// a damaged one moved aside to the name that `aside` gives (added to `movedAside`) or, when
// that fails, left where it is.
void RemoveJournals(RaceJournalFiles& files, std::wstring (*aside)(const std::wstring& path),
                    std::vector<std::wstring>& movedAside);

// The program ends with races waiting: the files are closed and stay for the next start.
void CloseJournals(RaceJournalFiles& files);

// Whether `name` (no folder) is the name of a journal of the store whose file name without its
// extension is `storeStem`.
bool IsJournalFileName(const std::wstring& storeStem, const std::wstring& name);
