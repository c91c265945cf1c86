#include "shell/win32/race_keeper.h"

#include <sqlite3.h>

#include <algorithm>

#include "base/format_text.h"
#include "base/utf8.h"
#include "monitor/win32/local_clock.h"
#include "shell/win32/log_line_holder.h"
#include "shell/win32/race_keeper_internal.h"
#include "shell/win32/store_aside.h"
#include "table/best_times.h"
#include "table/race_table.h"
#include "table/win32/file_work.h"
#include "table/win32/race_log_file.h"

RaceKeeperFile RaceKeeping;

static void TellInMessageBox(const wchar_t* text) {
  MessageBoxW(nullptr, text, L"Lapscope", MB_OK | MB_ICONWARNING | MB_TASKMODAL);
}
void (*TellAtExit)(const wchar_t* text) = TellInMessageBox;

namespace {


std::string WithoutLineEnd(const std::string& line) {
  return line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0 ? line.substr(0, line.size() - 2) : line;
}

DWORD StorePath(const RaceKeeperFile& keeper, std::wstring& path) {
  if (!keeper.path.empty()) {
    path = keeper.path;
    return ERROR_SUCCESS;
  }
  std::wstring folder;
  DWORD error = LapscopeDataFolder(folder);
  if (error == ERROR_SUCCESS) error = CreateFolderWithParents(folder);
  path = folder + L"races.sqlite";
  return error;
}

void ShowKeeperNote(RaceKeeperFile& keeper, const std::wstring& text) {
  ++keeper.notesShown;
  keeper.note.title = L"Race store";
  ShowBalloonNote(keeper.note, text);
}

void CALLBACK RetryWaitingRaces(HWND, UINT, UINT_PTR, DWORD) { RaceKeeping.StoreWaitingRaces(); }

// Notes a log line in its file; one the store cannot note now is noted at the next try, by the
// retry timer if nothing else comes first (else the next run would take the line up again).
void MarkWritten(RaceKeeperFile& keeper, int64_t id) {
  const StoreStatus status = keeper.store.IsOpen() ? MarkLogLineWritten(keeper.store, id).status : StoreStatus::kNotOpen;
  if (status == StoreStatus::kOk || status == StoreStatus::kNotFound) return;
  keeper.marksWaiting.push_back(id);
  if (keeper.retryTimer) return;
  keeper.retryTimer = SetTimer(nullptr, 0, keeper.retryMilliseconds, RetryWaitingRaces);
  keeper.retryTimerPeriod = keeper.retryTimer ? keeper.retryMilliseconds : 0;
}

// A log line is in its file now: the store notes it, so the next run does not take it up.
void NoteLogLineWritten(const RaceLogEntry& entry) {
  if (entry.StoreId != 0) MarkWritten(RaceKeeping, entry.StoreId);
}

void MarkWaitingLinesWritten(RaceKeeperFile& keeper) {
  std::vector<int64_t> ids;
  ids.swap(keeper.marksWaiting);
  for (int64_t id : ids) MarkWritten(keeper, id);
}

// The race-log entry of a line the store keeps: its titles and line, and the file of the day
// and map of the race's start, as when it was first written.
RaceLogEntry StoredLogEntry(int64_t id, int64_t startUtcMs, int32_t startOffsetMinutes, const std::string& mapName,
                            const std::string& header, const std::string& line) {
  RaceLogEntry entry;
  entry.Header = header + "\r\n";
  entry.Line = line + "\r\n";
  entry.StoreId = id;
  FILETIME at;
  ULARGE_INTEGER value;
  value.QuadPart = uint64_t((startUtcMs + int64_t(startOffsetMinutes) * 60000 + 11644473600000LL) * 10000);
  at.dwLowDateTime = value.LowPart;
  at.dwHighDateTime = value.HighPart;
  SYSTEMTIME day{};
  char16_t date[kTextUnits] = u"";
  if (FileTimeToSystemTime(&at, &day)) FormatText(date, kTextUnits, u"%02u-%02u-%02u", day.wYear, day.wMonth, day.wDay);
  char16_t map[kTextUnits];
  Utf8ToUtf16(mapName.data(), mapName.size(), map);
  RaceLogFileStem(date, map, entry.FileStem);
  return entry;
}

// The log lines that an earlier run stored but could not write (or was ended while writing)
// go to the race log again, oldest first.
void ResumeLogLines(RaceKeeperFile& keeper) {
  keeper.logResumed = true;
  // Only the lines no running instance holds: another Lapscope appends its own.
  std::vector<int64_t> ids;
  if (ClaimUnwrittenLogLines(keeper.store, LogLineHolder(), LogLineHolderRuns, ids).status != StoreStatus::kOk) return;
  for (int64_t id : ids) {
    StoredRace race;
    if (LoadRace(keeper.store, id, race).status != StoreStatus::kOk || !race.hasLogLine) continue;
    RaceLogEntry entry =
        StoredLogEntry(id, race.startUtcMs, race.startOffsetMinutes, race.mapName, race.logHeader, race.logLine);
    entry.Resumed = true;
    RaceLogFileView.AppendRace(entry);
  }
}

// The store cannot be used in this run: a later Lapscope's. Told once.
void MarkStoreUnusable(RaceKeeperFile& keeper, const std::wstring& path) {
  keeper.unusable = true;
  keeper.store.Close();
  ShowKeeperNote(keeper, L"The race store was made by a later version of Lapscope and is left as it is:\n" + path +
                             L"\nThe races of this run cannot be stored in it.");
}

// What the keeper holds of a store that was moved aside: the rows' ids, the unreadable traces
// told, the ids of the log lines still waiting for their files and for the store's note. They
// name other races, or none, in the fresh store.
void ForgetStoredIds(RaceKeeperFile& keeper) {
  keeper.storedIdOfRow.clear();
  keeper.unreadableTracesTold.clear();
  keeper.marksWaiting.clear();
  for (RaceLogEntry& entry : RaceLogFileView.waiting) entry.StoreId = 0;
  // A race the old store refused may go into the fresh one.
  for (RaceKeeperFile::Waiting& race : keeper.waiting) race.refused = false;
  keeper.refusalTold = false;
}

// Moves the damaged store aside and tells where; false (and the store where it was) when it
// cannot be moved now.
bool MoveDamagedStoreAside(RaceKeeperFile& keeper, const std::wstring& path, StoreOutcome& outcome) {
  keeper.store.Close();
  std::wstring aside;
  const DWORD error = MoveStoreAside(path, aside);
  if (error != ERROR_SUCCESS) {
    wchar_t reason[512];
    SystemReason(error, reason);
    outcome.message += Utf8Of(L"\nIt could not be moved aside: " + std::wstring(reason));
    return false;
  }
  ForgetStoredIds(keeper);
  keeper.reloadBests = keeper.bestsAsked.asked;
  ShowKeeperNote(keeper, L"The race store could not be read and was moved aside to\n" + aside +
                             L"\nNothing in it was deleted. A new race store was started:\n" + path);
  return true;
}

// Opens the store when it is not open. A damaged one is moved aside and a fresh one started.
StoreOutcome OpenStore(RaceKeeperFile& keeper, std::wstring& path) {
  StoreOutcome outcome;
  if (keeper.store.IsOpen()) return outcome;
  if (keeper.unusable) {
    outcome.status = StoreStatus::kNewerSchema;
    return outcome;
  }
  const DWORD error = StorePath(keeper, path);
  if (error != ERROR_SUCCESS) {
    outcome.status = StoreStatus::kCannotWrite;
    wchar_t reason[512];
    SystemReason(error, reason);
    outcome.message = Utf8Of(reason);
    return outcome;
  }
  outcome = OpenRaceStore(keeper.store, Utf8Of(path), keeper.busyTimeoutMs);
  if (outcome.status == StoreStatus::kDamaged) {
    if (!MoveDamagedStoreAside(keeper, path, outcome)) return outcome;
    outcome = OpenRaceStore(keeper.store, Utf8Of(path), keeper.busyTimeoutMs);
  }
  if (outcome.status == StoreStatus::kNewerSchema) MarkStoreUnusable(keeper, path);
  if (keeper.store.IsOpen()) {
    // The polling loop stores races itself: a commit that waits for the disk's flush took up
    // to 3.5 ms with other programs writing (bench/README.md), against 0.1 ms without it. In
    // WAL mode without the flush a race is kept whole through a crash or a kill of Lapscope,
    // and only a power cut may lose the last races; the database stays sound either way.
    sqlite3_exec(keeper.store.Handle(), "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    RaceLogFileView.appended = NoteLogLineWritten;
    if (!keeper.logResumed) ResumeLogLines(keeper);
    if (keeper.reloadBests) {
      // The bests shown came from the store moved aside: the fresh one's take their place.
      keeper.reloadBests = false;
      std::vector<MapBests> bests;
      ::LoadMapBests(keeper.store, keeper.bestsAsked.mapIdentifier, keeper.bestsAsked.playerName, bests);
      RememberMapBests(std::move(bests));
      RefreshBestTimes(Outputs.RaceTable);
    }
  }
  return outcome;
}

int64_t PerformanceCounterUs() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return int64_t(double(now.QuadPart) * 1000000.0 / double(frequency.QuadPart));
}

// The log lines of the waiting races go to the race log without their races, each once; unless
// `journalledToo`, only those of races that are in no journal.
void HandLogLinesOver(RaceKeeperFile& keeper, bool journalledToo) {
  for (RaceKeeperFile::Waiting& race : keeper.waiting) {
    if (!race.hasLogEntry || race.logHandedOver || (race.journalled && !journalledToo)) continue;
    race.logHandedOver = true;
    RaceLogFileView.AppendRace(race.logEntry);
  }
}

// Rows removed (Delete, Auto Remove, a map change) or the table cleared take their races' ids
// along. Only looked for when more rows have an id than the table holds.
void ForgetRemovedRows(RaceKeeperFile& keeper) {
  TableModel* table = Outputs.RaceTable;
  const int rows = table ? table->RowCount() : 0;
  if (keeper.storedIdOfRow.size() <= size_t(rows > 0 ? rows : 0)) return;
  std::unordered_map<uint32_t, int64_t> kept;
  for (int row = 0; row < rows; ++row) {
    auto found = keeper.storedIdOfRow.find(table->RowId(row));
    if (found != keeper.storedIdOfRow.end()) kept.insert(*found);
  }
  keeper.storedIdOfRow.swap(kept);
}

// Puts a rebuilt file's bytes in place (RaceKeeperFile::RebuildRaceLog): a file that holds them
// already is left alone, one that holds others goes aside under a new name. A file that another
// program (another Lapscope appending a line) makes after it was found missing is never
// replaced: it is looked at again.
DWORD RebuildLogFile(const std::wstring& path, const std::string& bytes, RaceLogRebuild& rebuild) {
  for (int look = 0; look < 3; ++look) {
    std::string old;
    const DWORD readError = ReadWholeFile(path.c_str(), old);
    if (readError == ERROR_SUCCESS && old == bytes) {
      ++rebuild.filesAlreadyWhole;
      return ERROR_SUCCESS;
    }
    if (readError == ERROR_FILE_NOT_FOUND) {
      const DWORD error = CreateFileWithBytes(path.c_str(), bytes);
      if (error == ERROR_FILE_EXISTS) continue;
      if (error == ERROR_SUCCESS) ++rebuild.filesWritten;
      return error;
    }
    // Whatever the file holds stays the user's, under a name of its own.
    const std::wstring aside = NameAside(path, "replaced");
    const DWORD error = aside.empty() ? DWORD(ERROR_ALREADY_EXISTS) : ReplaceFileWithBytes(path.c_str(), bytes, aside.c_str());
    if (error == ERROR_SUCCESS) {
      ++rebuild.filesWritten;
      rebuild.movedAside.push_back({path, aside});
    }
    return error;
  }
  return ERROR_FILE_EXISTS;
}

}  // namespace

void RaceKeeperFile::KeepRace(const StoredRace& race, const RaceLogEntry* logEntry) {
  ForgetRemovedRows(*this);
  if (race.tableRowId) {
    // The row is this race's now: a race that had its identity before lost its row.
    storedIdOfRow.erase(*race.tableRowId);
    for (Waiting& earlier : waiting) {
      if (earlier.race.tableRowId == race.tableRowId) earlier.race.tableRowId.reset();
    }
  }
  Waiting kept;
  kept.race = race;
  if (logEntry) {
    kept.hasLogEntry = true;
    kept.logEntry = *logEntry;
    kept.race.hasLogLine = true;
    kept.race.logHeader = WithoutLineEnd(logEntry->Header);
    kept.race.logLine = WithoutLineEnd(logEntry->Line);
    kept.race.logLineWritten = false;
  }
  waiting.push_back(std::move(kept));
  StoreWaitingRaces();
}

bool RaceKeeperFile::StoreWaitingRaces(bool all) {
  int64_t (*const clockUs)() = flushClockUs ? flushClockUs : PerformanceCounterUs;
  const int64_t began = clockUs();
  std::wstring at;
  StoreOutcome outcome = OpenStore(*this, at);
  bool stopped = !store.IsOpen();  // by a store that cannot take a race now
  if (store.IsOpen()) {
    MarkWaitingLinesWritten(*this);
    bool movedAside = false;
    size_t place = 0;  // the first race to try: those before it were refused by the store
    for (bool first = true; place < waiting.size(); first = false) {
      if (!all && !first && clockUs() - began >= int64_t(flushBudgetUs)) break;
      Waiting& next = waiting[place];
      // A race the store refused is tried again at the end, or in a fresh store.
      if (next.refused && !all) {
        ++place;
        continue;
      }
      if (next.logHandedOver) next.race.logLineWritten = true;
      int64_t id = 0;
      const std::string holder = next.hasLogEntry && !next.logHandedOver ? LogLineHolder() : std::string();
      outcome = StoreRace(store, next.race, id, holder);
      const int code = outcome.sqliteCode & 0xFF;
      if (outcome.status == StoreStatus::kDamaged && (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) && !movedAside) {
        // Found damaged while writing: the whole file is looked through, since opening it
        // reads only its first page. A store that fails goes aside, and the race into a fresh one.
        movedAside = true;
        const StoreOutcome check = CheckRaceStore(store);
        if (check.status == StoreStatus::kDamaged) {
          if (!MoveDamagedStoreAside(*this, at, outcome)) {
            stopped = true;
            break;
          }
          outcome = OpenStore(*this, at);
          stopped = !store.IsOpen();
          if (stopped) break;
          outcome = StoreRace(store, next.race, id, holder);
        }
      }
      if (outcome.status == StoreStatus::kNewerSchema) {
        // A later Lapscope took the store over meanwhile: the race waits, and this run stores
        // nothing more in it.
        MarkStoreUnusable(*this, at);
        stopped = true;
        break;
      }
      stopped = ShouldRetryLater(outcome.status) || outcome.status == StoreStatus::kDamaged;
      if (stopped) break;
      if (outcome.status == StoreStatus::kConstraintFailed) {
        // Refused by the store's own rules (another program's trigger, say): this race alone.
        // It stays, its line goes to the log, and the races after it go in as ever.
        next.refused = true;
        if (next.hasLogEntry && !next.logHandedOver) {
          next.logHandedOver = true;
          next.logEntry.StoreId = 0;
          RaceLogFileView.AppendRace(next.logEntry);
        }
        if (!refusalTold) {
          refusalTold = true;
          ShowKeeperNote(*this, L"The race store refused a race:\n" + at + L"\n\n" + WideOf(outcome.message) +
                                    L"\nThe race is kept and tried again when Lapscope closes; the races after it "
                                    L"are stored as ever.");
        }
        ++place;
        continue;
      }
      const bool inStore = outcome.status == StoreStatus::kStored || outcome.status == StoreStatus::kAlreadyStored;
      if (inStore && next.race.tableRowId) storedIdOfRow[*next.race.tableRowId] = id;
      // Stored now: its line goes to the log. Stored already by another Lapscope: that one
      // writes the line. Not storable: the line still goes to the log.
      if (next.hasLogEntry && !next.logHandedOver && outcome.status != StoreStatus::kAlreadyStored) {
        next.logEntry.StoreId = outcome.status == StoreStatus::kStored ? id : 0;
        RaceLogFileView.AppendRace(next.logEntry);
      }
      waiting.erase(waiting.begin() + std::ptrdiff_t(place));
    }
  }
  // Whatever still waits is in a journal before anything else happens to it; once nothing
  // waits, the journals go.
  JournalWaitingRaces(*this);
  // The timer: none when nothing waits, soon while the store takes races, slowly while it
  // fails or only notes of written log lines wait.
  const bool toStore = std::any_of(waiting.begin(), waiting.end(), [](const Waiting& race) { return !race.refused; });
  const UINT period = unusable || (!toStore && marksWaiting.empty()) ? 0
                      : stopped || !toStore                          ? retryMilliseconds
                                                                     : kDrainMilliseconds;
  if (retryTimer && period != retryTimerPeriod) {
    KillTimer(nullptr, retryTimer);
    retryTimer = 0;
  }
  if (!retryTimer && period) retryTimer = SetTimer(nullptr, 0, period, RetryWaitingRaces);
  retryTimerPeriod = retryTimer ? period : 0;
  if (!toStore) {
    failing = false;
    return waiting.empty();
  }
  // A waiting race's log line waits with it: the store says whether another Lapscope stored
  // (and so logged) the race already. Only a store that this run cannot use at all leaves the
  // log to go on by itself.
  if (unusable) HandLogLinesOver(*this, true);
  if (!stopped || failing || unusable) return false;
  failing = true;
  ShowKeeperNote(*this, L"A race could not be stored in the race store yet:\n" + at + L"\n\n" + WideOf(outcome.message) +
                            L"\nThe race is kept and stored, in order, as soon as the store can be written.");
  return false;
}

void RaceKeeperFile::LoadMapBests(const std::string& mapIdentifier, const std::string& playerName,
                                  std::vector<MapBests>& bests) {
  bests.clear();
  bestsAsked.asked = true;
  bestsAsked.mapIdentifier = mapIdentifier;
  bestsAsked.playerName = playerName;
  reloadBests = false;
  std::wstring at;
  OpenStore(*this, at);
  if (store.IsOpen()) ::LoadMapBests(store, mapIdentifier, playerName, bests);
}

int64_t RaceKeeperFile::StoredIdOfRow(uint32_t rowId) { return StoredRaceIdOfRow(rowId); }

bool RaceKeeperFile::LoadRaceTrace(int64_t raceId, std::vector<TraceSample>& samples) {
  samples.clear();
  std::wstring at;
  OpenStore(*this, at);
  if (!store.IsOpen()) return false;
  const StoreOutcome outcome = ::LoadRaceTrace(store, raceId, samples);
  if (outcome.status == StoreStatus::kUnreadableTrace && unreadableTracesTold.insert(raceId).second) {
    ShowKeeperNote(*this, WideOf(outcome.message) +
                              L"\nThe race itself is kept; against it the pace is measured at its checkpoints only.");
  }
  return outcome.status == StoreStatus::kOk;
}

void RaceKeeperFile::FinishAtExit(bool tell) {
  StoreWaitingRaces(true);
  // A race in a journal takes its log line along to the next start. The lines of the races that
  // could not be journalled either go to the log now, which may still take them.
  HandLogLinesOver(*this, false);
  RaceLogFileView.AppendWaitingRaces();
  // A log line whose race is in the store is written by the next run; any other is lost now.
  size_t linesLost = 0;
  for (const RaceLogEntry& entry : RaceLogFileView.waiting) {
    if (entry.StoreId == 0) ++linesLost;
  }
  const size_t kept =
      size_t(std::count_if(waiting.begin(), waiting.end(), [](const Waiting& race) { return race.journalled; }));
  const size_t lost = waiting.size() - kept;
  if (tell && (!waiting.empty() || linesLost != 0)) {
    std::wstring at;
    StorePath(*this, at);
    std::wstring text;
    if (kept != 0) {
      text += std::to_wstring(kept) + L" race(s) could not be stored in the race store yet:\n" + at +
              L"\nThey are kept beside it and stored the next time Lapscope starts. Nothing of them is lost.\n";
    }
    if (lost != 0) {
      if (!text.empty()) text += L"\n";
      text += std::to_wstring(lost) + L" race(s) could not be stored in the race store:\n" + at + L"\n";
    }
    if (linesLost != 0) text += std::to_wstring(linesLost) + L" race(s) could not be added to the race log.\n";
    if (lost != 0 || linesLost != 0)
      text += L"\nThey are lost when Lapscope closes. Check that the folder can be written and that the disk has room.";
    TellAtExit(text.c_str());
  }
  if (retryTimer) KillTimer(nullptr, retryTimer);
  retryTimer = 0;
  // The journals stay for the next start; this instance lets go of them.
  CloseJournals(journal);
  waiting.clear();
  RaceLogFileView.appended = nullptr;
  store.Close();
}

RaceLogRebuild RaceKeeperFile::RebuildRaceLog() {
  RaceLogRebuild rebuild;
  std::wstring at;
  const StoreOutcome opened = OpenStore(*this, at);
  std::vector<StoredLogLine> lines;
  const StoreOutcome read = store.IsOpen() ? LoadLogLines(store, lines) : opened;
  if (read.status != StoreStatus::kOk) {
    rebuild.storeProblem = at + L"\n" + WideOf(read.message.empty() ? "It cannot be used in this run." : read.message);
    return rebuild;
  }
  rebuild.lines = lines.size();
  std::vector<RaceLogEntry> entries;
  entries.reserve(lines.size());
  for (const StoredLogLine& line : lines) {
    entries.push_back(
        StoredLogEntry(line.id, line.startUtcMs, line.startOffsetMinutes, line.mapName, line.logHeader, line.logLine));
  }
  const DWORD folderError = RaceLogFolder(rebuild.folder);
  if (folderError != ERROR_SUCCESS) {
    if (!lines.empty()) rebuild.failed.push_back({rebuild.folder, folderError});
    return rebuild;
  }
  std::vector<int64_t> inFiles;  // the races whose lines are in their files now
  for (const LaidOutLogFile& file : LayOutRaceLog(entries, kMaxLogFilesPerStem)) {
    const std::wstring path = rebuild.folder + reinterpret_cast<const wchar_t*>(file.name.c_str());
    const DWORD error = RebuildLogFile(path, file.bytes, rebuild);
    if (error != ERROR_SUCCESS) {
      rebuild.failed.push_back({path, error});
      continue;
    }
    for (size_t e : file.entries) {
      inFiles.push_back(entries[e].StoreId);
      if (!lines[e].written) MarkWritten(*this, lines[e].id);
    }
  }
  // A line that waited for its file is in it now.
  std::sort(inFiles.begin(), inFiles.end());
  auto& queue = RaceLogFileView.waiting;
  queue.erase(std::remove_if(queue.begin(), queue.end(), [&](const RaceLogEntry& entry) {
                return entry.StoreId != 0 && std::binary_search(inFiles.begin(), inFiles.end(), entry.StoreId);
              }), queue.end());
  return rebuild;
}

std::wstring RaceLogRebuildReport(const RaceLogRebuild& rebuild) {
  if (!rebuild.storeProblem.empty()) {
    return L"The race log could not be rebuilt: the race store could not be read.\n" + rebuild.storeProblem;
  }
  if (rebuild.lines == 0) return L"The race store holds no race of the race log. No file was written.";
  std::wstring text = L"The race store holds " + std::to_wstring(rebuild.lines) + L" race(s) of the race log in\n" +
                      rebuild.folder + L"\n\n" + std::to_wstring(rebuild.filesWritten) + L" file(s) written, " +
                      std::to_wstring(rebuild.filesAlreadyWhole) + L" already held their races and were left as they were.";
  // A message box has room for some files, not for a folder of them.
  constexpr size_t kListed = 8;
  if (!rebuild.movedAside.empty()) text += L"\n\nFiles that held other lines were kept under new names:";
  for (size_t i = 0; i < rebuild.movedAside.size() && i < kListed; ++i)
    text += L"\n" + rebuild.movedAside[i].file + L"\n  is now " + rebuild.movedAside[i].aside;
  if (rebuild.movedAside.size() > kListed)
    text += L"\nand " + std::to_wstring(rebuild.movedAside.size() - kListed) + L" more, named the same way.";
  for (size_t i = 0; i < rebuild.failed.size() && i < kListed; ++i)
    text += L"\n\n" + FileFailureText(L"Not rebuilt, left as it was:", rebuild.failed[i].file, rebuild.failed[i].error);
  if (rebuild.failed.size() > kListed)
    text += L"\n\n" + std::to_wstring(rebuild.failed.size() - kListed) + L" more file(s) could not be rebuilt.";
  if (!rebuild.failed.empty()) text += L"\n\nClose the program that has a file open, or make it writable, and rebuild again.";
  return text;
}

int64_t StoredRaceIdOfRow(uint32_t rowId) {
  ForgetRemovedRows(RaceKeeping);
  // The race under way is not stored yet, though its row may have a removed row's identity.
  TableModel* table = Outputs.RaceTable;
  if (table && Monitor.RaceUnderWay && !Monitor.RaceWithoutRow) {
    const int row = FindRecordingRow(table, Monitor.RaceNumber);
    if (row >= 0 && table->RowId(row) == rowId) return 0;
  }
  auto found = RaceKeeping.storedIdOfRow.find(rowId);
  return found != RaceKeeping.storedIdOfRow.end() ? found->second : 0;
}

void ResetRaceKeeping() {
  if (RaceKeeping.retryTimer) KillTimer(nullptr, RaceKeeping.retryTimer);
  RaceKeeping.store.Close();
  RaceKeeping.path.clear();
  RaceKeeping.waiting.clear();
  RaceKeeping.note = BalloonNote{};
  RaceKeeping.failing = false;
  RaceKeeping.notesShown = 0;
  RaceKeeping.retryTimer = 0;
  RaceKeeping.retryTimerPeriod = 0;
  RaceKeeping.retryMilliseconds = 10000;
  RaceKeeping.flushBudgetUs = 2000;
  RaceKeeping.flushClockUs = nullptr;
  RaceKeeping.logResumed = false;
  RaceKeeping.unusable = false;
  RaceKeeping.storedIdOfRow.clear();
  RaceKeeping.unreadableTracesTold.clear();
  RaceKeeping.marksWaiting.clear();
  RaceKeeping.refusalTold = false;
  RaceKeeping.bestsAsked = RaceKeeperFile::BestsAsked{};
  RaceKeeping.reloadBests = false;
  CloseJournals(RaceKeeping.journal);
  RaceKeeping.journalsTakenUp = false;
  RaceKeeping.busyTimeoutMs = RaceKeeperFile::kBusyTimeoutMs;
  RaceLogFileView.appended = nullptr;
}

// What the keeper's other files share with this one (race_keeper_internal.h).
DWORD KeeperStorePath(const RaceKeeperFile& keeper, std::wstring& path) { return StorePath(keeper, path); }
std::wstring NameDamagedFileAside(const std::wstring& path) { return NameAside(path, "damaged"); }
void ShowRaceKeeperNote(RaceKeeperFile& keeper, const std::wstring& text) { ShowKeeperNote(keeper, text); }
RaceLogEntry StoredRaceLogEntry(const StoredRace& race) {
  return StoredLogEntry(0, race.startUtcMs, race.startOffsetMinutes, race.mapName, race.logHeader, race.logLine);
}
