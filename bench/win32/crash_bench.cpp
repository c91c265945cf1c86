// The crash run: the real Lapscope.exe is killed (TerminateProcess, no clean exit) KILLS times
// while the telemetry player ends races at a high rate. After every kill the race store must
// open, pass PRAGMA integrity_check and hold, once each, every race that ended more than a
// second before the kill, and nothing else; the next start of Lapscope must leave the race
// log's files with whole lines only, every stored race's line in them once, byte for byte.
// Half the kills come at a random moment of a round, half 0 to 40 ms after a race's end was
// published, where the program is storing that race and appending its log line.
// With --locked, the bench's own SQLite connection holds the store in a write transaction from
// before the first start until after the last kill, so that every race waits: after every kill
// the journals beside the store must hold every race that the program ended more than a second
// before it, and once the store is let go and Lapscope starts again, the store must hold each
// of them once, every journal be gone and the log hold every stored race's line once.
// Usage: crash_bench [--locked] [KILLS [SEED]]   (default 50, 1); with CRASH_DEBUG set in the
// environment it also lists, after each kill, every race that ended and whether it is stored.
// Lapscope-watched.exe (or, without it, Lapscope.exe) and lapscope-player.exe are taken from
// this program's folder. The watched build notes every publication it never saw
// (bench/win32/missed_publications.cpp): a race that left no trace in the store is counted as
// missed by the polling only when those notes show the program blind for the whole race. It writes
// Lapscope's folder below %LOCALAPPDATA% and its registry key, so it runs only in a
// throw-away Wine prefix made by scripts/wine-run.sh (scripts/crash.sh), and refuses to run
// where that folder holds a race store already. Exit code 0 when no check failed.
#include <windows.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "common/win32/in_throwaway_prefix.h"
#include "e2e/e2e_support.h"
#include "shell/win32/race_journal_files.h"
#include "store/race_journal.h"
#include "store/race_store.h"
#include "table/win32/file_work.h"

namespace {

// The rounds take turns on two maps with different checkpoint counts, hence two log files
// with different titles.
struct CrashMap {
  const char* identifier;
  const char* name;
  int checkpoints;
};
constexpr CrashMap kMaps[] = {{"CrashMapA00000000000000000001", "Crash Map A", 2},
                              {"CrashMapB00000000000000000002", "Crash Map B", 3}};
constexpr int kRacesPerRound = 40;
// The player keeps each publication this long, and a finished race a little longer, so that
// the program sees every publication on a loaded machine.
constexpr int kGapMs = 50;
constexpr int kFinishHoldMs = 120;
// A race must be in the store once it ended this long before the kill.
constexpr ULONGLONG kGraceMs = 1000;

// The witness's notes (missed-publications.txt beside the watched program): when the loop saw
// an update after others had come and gone, how many it missed, how long it had been held up
// at most between two copies before that update, and the race state it had last acted on and
// sees now.
struct Missed {
  ULONGLONG tick;
  unsigned count;
  ULONGLONG heldMs;
  int before, now;
  // Finished, then Running: the return to BeforeStart was missed, and with it the race's start.
  // Only BeforeStart to Running starts a race, so the program records nothing of this one.
  bool StartUnseen() const { return before == 2 && now == 1; }
};

// The races the watched program handed over to its keeper (race-ends.txt beside it): when,
// whether complete, the race time, how many checkpoints and the last one's time.
struct ProgramEnd {
  ULONGLONG tick;
  bool complete;
  int32_t raceTime;
  size_t checkpoints;
  int32_t lastCheckpoint;
};

std::vector<ProgramEnd> ReadProgramEnds(const std::wstring& path) {
  std::vector<ProgramEnd> ends;
  if (FILE* file = _wfopen(path.c_str(), L"r")) {
    unsigned long long tick = 0;
    int complete = 0, raceTime = 0, checkpoints = 0, last = 0;
    while (std::fscanf(file, "%llu %d %d %d %d%*[^\n]", &tick, &complete, &raceTime, &checkpoints, &last) == 5)
      ends.push_back({tick, complete != 0, raceTime, size_t(checkpoints), last});
    std::fclose(file);
  }
  return ends;
}

std::vector<Missed> ReadMissed(const std::wstring& path) {
  std::vector<Missed> missed;
  if (FILE* file = _wfopen(path.c_str(), L"r")) {
    unsigned long long tick = 0, held = 0;
    unsigned count = 0;
    int before = 0, now = 0;
    while (std::fscanf(file, "%llu %u %llu %d %d", &tick, &count, &held, &before, &now) == 5)
      missed.push_back({tick, count, held, before, now});
    std::fclose(file);
  }
  return missed;
}

// Race `number` (unique over the run) on map `map`: its checkpoint times, the last being the
// race time, which is unique over the run and identifies the race in the store and the log.
std::vector<int32_t> CheckpointTimes(int number, int map) {
  const int n = kMaps[map].checkpoints;
  const int32_t raceTime = 30000 + 17 * number;
  std::vector<int32_t> times;
  for (int k = 1; k < n; ++k) times.push_back(raceTime * k / n - number % 5);
  times.push_back(raceTime);
  return times;
}

std::string Utf8(const std::wstring& text) {
  std::string bytes(size_t(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr)),
                    '\0');
  if (!bytes.empty())
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &bytes[0], int(bytes.size()), nullptr, nullptr);
  return bytes;
}

std::wstring OwnFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.find_last_of(L"\\/"));
}

// A whole file, however long; empty when it cannot be read.
std::string ReadFileBytes(const std::wstring& path) {
  std::string bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

uint32_t BigEndian32(const std::string& bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
         uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
}

// Frames of the write-ahead log written after its last commit, in the log's current
// generation (the salts of its header): a transaction that a kill cut off while it wrote.
int UncommittedWalFrames(const std::string& wal) {
  if (wal.size() < 32) return 0;
  const uint32_t magic = BigEndian32(wal, 0);
  if (magic != 0x377f0682 && magic != 0x377f0683) return 0;
  const uint32_t pageSize = BigEndian32(wal, 8);
  const size_t frameSize = 24 + size_t(pageSize == 1 ? 65536 : pageSize);
  int sinceCommit = 0;
  for (size_t at = 32; at + frameSize <= wal.size(); at += frameSize) {
    if (BigEndian32(wal, at + 8) != BigEndian32(wal, 16) || BigEndian32(wal, at + 12) != BigEndian32(wal, 20)) break;
    sinceCommit = BigEndian32(wal, at + 4) != 0 ? 0 : sinceCommit + 1;
  }
  return sinceCommit;
}

// A log file's records after its byte-order mark, each without its CR LF (line ends inside
// quotes belong to the field), and what follows the last CR LF: a line cut short.
void SplitRecords(const std::string& bytes, std::vector<std::string>& records, std::string& rest) {
  records.clear();
  size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  bool quoted = false;
  for (size_t i = start; i < bytes.size(); ++i) {
    if (bytes[i] == '"') quoted = !quoted;
    if (!quoted && bytes.compare(i, 2, "\r\n") == 0) {
      records.push_back(bytes.substr(start, i - start));
      start = i + 2;
      ++i;
    }
  }
  rest = bytes.substr(start);
}

size_t FieldCount(const std::string& record) {
  size_t fields = 1;
  bool quoted = false;
  for (char c : record) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) ++fields;
  }
  return fields;
}

struct LogFile {
  std::wstring name;
  std::string bytes;
};

std::vector<LogFile> ReadLogFiles(const std::wstring& folder) {
  std::vector<LogFile> files;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"*.csv").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do files.push_back({found.cFileName, ReadFileBytes(folder + found.cFileName)});
  while (FindNextFileW(search, &found));
  FindClose(search);
  return files;
}

// The names of the journals of waiting races in Lapscope's folder (not those moved aside).
std::vector<std::wstring> JournalNames(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"races waiting *.journal").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (IsJournalFileName(L"races", found.cFileName)) names.push_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// Where a kill landed on the way of the races that ended before it.
enum Landing {
  kInCommit,         // the write-ahead log ends in frames of an unfinished transaction
  kInLogAppend,      // a log file ends in a cut line
  kBeforeLogAppend,  // a race is stored, its log line not in its file yet
  kBeforeLogMark,    // a race's log line is in its file, the store does not know it yet
  kBeforeStore,      // the last race that ended before the kill is not stored yet
  kBetweenRaces,     // every race that ended is stored and logged
  kLandingCount
};
const char* const kLandingNames[kLandingCount] = {
    "inside a store commit (unfinished frames in the write-ahead log)",
    "inside a log append (a cut line in the log file)",
    "after a store commit, before the log append",
    "after a log append, before the store noted it",
    "after a race's end, before its store commit",
    "with every ended race stored and logged"};

struct RaceEnd {
  int number;
  ULONGLONG tick;  // when the player said the race's finish was published
};

// The player's standard output, read on a thread of its own: the moments races ended.
struct Timeline {
  HANDLE output = nullptr;
  CRITICAL_SECTION lock;
  std::vector<RaceEnd> ends;
  // A kill at once on this thread when race `killAfter` ends, `killDelayUs` microseconds after
  // its end is read, with no other thread's wake-up in between.
  int killAfter = 0;
  LONGLONG killDelayUs = 0;
  HANDLE victim = nullptr;
  ULONGLONG killedAt = 0;

  Timeline() { InitializeCriticalSection(&lock); }
  ~Timeline() { DeleteCriticalSection(&lock); }
  Timeline(const Timeline&) = delete;
  Timeline& operator=(const Timeline&) = delete;

  std::vector<RaceEnd> Ends() {
    EnterCriticalSection(&lock);
    std::vector<RaceEnd> copy = ends;
    LeaveCriticalSection(&lock);
    return copy;
  }
};

DWORD WINAPI ReadRaceEnds(void* parameter) {
  Timeline& timeline = *static_cast<Timeline*>(parameter);
  std::string line;
  while (e2e::ReadLine(timeline.output, line)) {
    if (line.compare(0, 4, "end ") != 0) continue;
    const RaceEnd end{std::atoi(line.c_str() + 4), GetTickCount64()};
    EnterCriticalSection(&timeline.lock);
    timeline.ends.push_back(end);
    LeaveCriticalSection(&timeline.lock);
    if (end.number == timeline.killAfter && timeline.victim) {
      LARGE_INTEGER frequency, from, now;
      QueryPerformanceFrequency(&frequency);
      QueryPerformanceCounter(&from);
      do QueryPerformanceCounter(&now);
      while ((now.QuadPart - from.QuadPart) * 1000000 / frequency.QuadPart < timeline.killDelayUs);
      timeline.killedAt = GetTickCount64();
      TerminateProcess(timeline.victim, 1);
    }
  }
  return 0;
}

class CrashRun {
 public:
  CrashRun(unsigned seed, const std::wstring& dataFolder, bool watched, bool locked)
      : random_{seed | 1}, dataFolder_(dataFolder), work_(e2e::TempDir()), watched_(watched), locked_(locked) {}

  // Starts Lapscope and the round's player; the player publishes the round's map and waits.
  // Once the program shows the map (it opened the store and took up the log lines an earlier
  // run left unwritten), the log files are checked against the store as the last kill left it.
  // The start after the last kill (`last`) plays no races.
  bool StartRound(int round, bool last = false);
  // Lets the races go, kills the program at a random moment and checks the store (with the
  // store held by the bench: the journals).
  void KillAndCheck(int round);
  // The store held for the whole run: the bench's own connection holds a write transaction on
  // it from before the first start until ReleaseStore.
  bool HoldStore();
  void ReleaseStore();
  // After the store was let go and the program started again: every journal is gone, and the
  // store and the log hold every race that the program ended more than a second before a kill.
  void CheckAfterRelease();
  // Closes the last program as a user would.
  void Finish();

  int failures = 0;
  int racesPlayed = 0;
  int racesRequired = 0;
  int linesChecked = 0;
  int linesMended = 0;
  int racesMissedByPolling = 0;  // required races the program recorded otherwise
  int racesNeverSeen = 0;        // required races of which the program saw no publication (witness)
  int racesStartUnseen = 0;      // required races whose return to BeforeStart it never saw (witness)
  int racesNotEndedByProgram = 0;  // required races whose end the program had not seen a second before
  int programEndsRequired = 0;   // races the program ended more than a second before the last kill
  int landings[kLandingCount] = {};
  int journalsCut = 0;  // kills that left a journal ending in a record cut short (store held)
  int racesInJournals = 0;  // after the last kill (store held)

 private:
  void Fail(int round, const std::string& what) {
    ++failures;
    std::printf("  kill %d: FAILED: %s\n", round, what.c_str());
    std::fflush(stdout);
  }
  std::string CheckLogFiles();
  void KillPlayer();
  bool ReadStore(int round, std::vector<StoredRace>& stored, std::map<int, int>& exactly,
                 std::map<int, bool>& inOtherRecording);
  void CheckProgramEnds(int round, const std::vector<StoredRace>& races, const std::string& where);
  void CheckJournals(int round, size_t ended);

  e2e::Random random_;
  std::wstring dataFolder_;
  std::wstring work_;
  const bool watched_;  // Lapscope-watched.exe and its notes, else Lapscope.exe
  const bool locked_;   // the store held by lock_ for the whole run
  RaceStore lock_;
  std::vector<ULONGLONG> kills_;  // when each kill came, in order
  // Every race the player ended, with the moment of the kill that followed (store held).
  struct EndBeforeKill {
    RaceEnd end;
    ULONGLONG killedAt;
  };
  std::vector<EndBeforeKill> endsBeforeKills_;
  int nextRace_ = 1;
  int firstRaceOfRound_ = 1;
  int mapOfRound_ = 0;
  std::unique_ptr<e2e::Process> lapscope_;
  std::unique_ptr<e2e::Process> player_;
  std::unique_ptr<Timeline> timeline_;
  HANDLE reader_ = nullptr;
  // Every race played: its map and checkpoint times, by race time.
  struct Played {
    int number;
    int map;
    std::vector<int32_t> times;
  };
  std::map<int32_t, Played> played_;
  // Every played checkpoint, by map identifier, index and time: the race it belongs to.
  std::map<std::tuple<std::string, size_t, int32_t>, int> checkpointOwner_;
  int recordedOtherwise_ = 0;
  // The store's races after the last kill that have a log line: the file's lines to be.
  std::vector<StoredRace> logged_;
};

bool CrashRun::StartRound(int round, bool last) {
  mapOfRound_ = round % 2;
  const CrashMap& map = kMaps[mapOfRound_];
  firstRaceOfRound_ = nextRace_;
  char line[256];
  std::string scenario =
      "set InterfaceVersion 2\nset GameState Running\nset PlayerModel \"CanyonCar\"\nset LapsPerRace 1\n"
      "set WheelContact 1 1 1 1\nset Speed 250\n";
  std::snprintf(line, sizeof line, "set MapIdentifier \"%s\"\nset MapName \"%s\"\nset CheckpointsPerLap %d\n",
                map.identifier, map.name, map.checkpoints);
  scenario += line;
  std::snprintf(line, sizeof line, "restart\necho ready\nwait-for go-%d\n", round);
  scenario += line;
  for (int r = 0; r < kRacesPerRound; ++r) {
    const int number = nextRace_++;
    const std::vector<int32_t> times = CheckpointTimes(number, mapOfRound_);
    played_[times.back()] = Played{number, mapOfRound_, times};
    for (size_t k = 0; k < times.size(); ++k) checkpointOwner_[std::make_tuple(std::string(map.identifier), k, times[k])] = number;
    scenario += "start\n";
    for (int32_t time : times) {
      std::snprintf(line, sizeof line, "set RaceTime %d\ncheckpoint\n", int(time));
      scenario += line;
    }
    std::snprintf(line, sizeof line, "echo end %d\nwait %d\n", number, kFinishHoldMs);
    scenario += line;
  }
  const std::wstring path = work_ + L"round-" + std::to_wstring(round) + L".scn";
  if (!e2e::WriteTextFile(path, scenario)) {
    Fail(round, "the scenario could not be written");
    return false;
  }

  lapscope_.reset(new e2e::Process);
  if (!e2e::StartLapscope(*lapscope_, watched_ ? L"Lapscope-watched.exe" : L"Lapscope.exe")) {
    Fail(round, "Lapscope did not start");
    return false;
  }
  const HWND main = e2e::WaitForMainWindow(lapscope_->id());
  const e2e::LapscopeWindow window = e2e::FindControls(main);
  e2e::RemoteReader reader(lapscope_->id());
  if (!main || !window.statusBar || !reader.ok()) {
    Fail(round, "Lapscope showed no main window");
    return false;
  }
  player_.reset(new e2e::Process);
  timeline_.reset(new Timeline);
  const std::wstring arguments = L"--once --gap " + std::to_wstring(kGapMs) + L" \"" + path + L"\"";
  if (!player_->StartWithOutput(e2e::BinDir() + L"lapscope-player.exe", arguments, work_, timeline_->output)) {
    Fail(round, "the player did not start");
    return false;
  }
  std::string said;
  if (!e2e::ReadLine(timeline_->output, said) || said != "ready") {
    Fail(round, "the player said \"" + said + "\" for \"ready\"");
    return false;
  }
  const std::wstring mapName(map.name, map.name + std::strlen(map.name));
  if (!e2e::WaitUntil([&] {
        std::wstring text;
        return reader.StatusText(window.statusBar, 2, text) && text.find(mapName) != std::wstring::npos;
      }, 30000)) {
    Fail(round, "Lapscope did not show the map");
    return false;
  }
  // The program opened its store with the map and took up what the killed one left
  // unwritten, within that same poll; an append held up a moment is given time.
  if (round > 1 && !locked_) {
    std::string problem;
    e2e::WaitUntil([&] { return (problem = CheckLogFiles()).empty(); }, 10000);
    if (!problem.empty()) Fail(round - 1, "after the next start, the race log: " + problem);
  }
  if (last) return true;
  // Half the kills at a random moment, half right after a race's end: within the few
  // tens of milliseconds in which the program takes the race's end, stores the race and appends its log line.
  if (round / 2 % 2 == 1) {
    timeline_->killAfter = firstRaceOfRound_ + 1 + random_.Below(15);
    timeline_->killDelayUs = random_.Below(40000);
    timeline_->victim = lapscope_->handle();
  }
  reader_ = CreateThread(nullptr, 0, ReadRaceEnds, timeline_.get(), 0, nullptr);
  return e2e::TouchFile(work_ + L"go-" + std::to_wstring(round));
}

// The log files against the store's races with a log line: every record after a file's
// titles is one race's line, byte for byte, under that race's titles; every such race's line
// is there once; nothing follows the last line end. Empty when all holds.
std::string CrashRun::CheckLogFiles() {
  std::map<std::string, const StoredRace*> byLine;
  for (const StoredRace& race : logged_) byLine[race.logLine] = &race;
  std::map<const StoredRace*, int> seen;
  for (const LogFile& file : ReadLogFiles(dataFolder_ + L"Races\\")) {
    const std::string name = Utf8(file.name);
    std::vector<std::string> records;
    std::string rest;
    SplitRecords(file.bytes, records, rest);
    if (file.bytes.compare(0, 3, "\xEF\xBB\xBF") != 0) return name + " does not begin with a byte-order mark";
    if (!rest.empty()) return name + " ends in a cut line: \"" + rest + "\"";
    if (records.empty()) return name + " has no titles";
    for (size_t r = 1; r < records.size(); ++r) {
      if (FieldCount(records[r]) != FieldCount(records[0]))
        return name + " line " + std::to_string(r + 1) + " has " + std::to_string(FieldCount(records[r])) +
               " fields under " + std::to_string(FieldCount(records[0])) + " titles: \"" + records[r] + "\"";
      const auto race = byLine.find(records[r]);
      if (race == byLine.end()) return name + " line " + std::to_string(r + 1) + " is no stored race's: \"" + records[r] + "\"";
      if (race->second->logHeader != records[0]) return name + " line " + std::to_string(r + 1) + " is under other titles";
      if (++seen[race->second] > 1) return name + " holds twice: \"" + records[r] + "\"";
    }
  }
  for (const StoredRace& race : logged_)
    if (!seen.count(&race)) return "the line of the race of " + std::to_string(race.raceTime) + " ms is missing";
  return std::string();
}

void CrashRun::KillPlayer() {
  if (player_) player_->Kill();
  if (reader_) {
    WaitForSingleObject(reader_, 10000);
    CloseHandle(reader_);
    reader_ = nullptr;
  }
  if (timeline_ && timeline_->output) CloseHandle(timeline_->output);
  if (timeline_) timeline_->output = nullptr;
}

// Opens the store as the program left it and checks it: sound, every row readable, every race
// one that was played, none twice. `stored` gets its races, `exactly` the times each played
// race is stored as played, `inOtherRecording` the played races of which a checkpoint is in a
// race recorded otherwise. False when the store does not open.
bool CrashRun::ReadStore(int round, std::vector<StoredRace>& stored, std::map<int, int>& exactly,
                         std::map<int, bool>& inOtherRecording) {
  RaceStore store;
  const StoreOutcome opened = OpenRaceStore(store, Utf8(dataFolder_ + L"races.sqlite"));
  if (opened.status != StoreStatus::kOk) {
    Fail(round, "the store did not open: " + opened.message);
    return false;
  }
  // Closed without a checkpoint: the next Lapscope meets the write-ahead log as the kill left it.
  sqlite3_db_config(store.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  std::string integrity;
  char* error = nullptr;
  sqlite3_exec(store.Handle(), "PRAGMA integrity_check", [](void* out, int columns, char** values, char**) {
    std::string& text = *static_cast<std::string*>(out);
    if (columns > 0) text += std::string(text.empty() ? "" : "; ") + (values[0] ? values[0] : "NULL");
    return 0;
  }, &integrity, &error);
  if (error) {
    integrity += std::string(" (") + error + ")";
    sqlite3_free(error);
  }
  if (integrity != "ok") Fail(round, "integrity_check: " + integrity);

  for (const CrashMap& map : kMaps) {
    std::vector<StoredRace> races;
    const StoreOutcome loaded = LoadMapRaces(store, map.identifier, races);
    if (loaded.status != StoreStatus::kOk) Fail(round, "the races of " + std::string(map.name) + ": " + loaded.message);
    stored.insert(stored.end(), races.begin(), races.end());
  }
  int64_t rows = -1;
  sqlite3_stmt* count = nullptr;
  if (sqlite3_prepare_v2(store.Handle(), "SELECT count(*) FROM races", -1, &count, nullptr) == SQLITE_OK &&
      sqlite3_step(count) == SQLITE_ROW)
    rows = sqlite3_column_int64(count, 0);
  sqlite3_finalize(count);
  store.Close();
  if (rows != int64_t(stored.size()))
    Fail(round, std::to_string(rows) + " rows in the store, " + std::to_string(stored.size()) + " of them readable");

  // Every stored race is one that was played, as played, once. Where the program's polling
  // missed a publication (its thread held up on a loaded machine for longer than the player
  // keeps one), it records what it saw: a restart it missed joins two races into one, a
  // finish it missed leaves the race incomplete. Such a race is made of checkpoints that were
  // played, and is counted apart; anything else is a fault.
  int incomplete = 0, joined = 0;
  logged_.clear();
  for (const StoredRace& race : stored) {
    if (race.hasLogLine) logged_.push_back(race);
    std::vector<int32_t> times;
    for (const StoredCheckpoint& checkpoint : race.checkpoints) times.push_back(checkpoint.time);
    const auto plan = played_.find(race.raceTime);
    if (race.complete && plan != played_.end() && plan->second.times == times &&
        race.mapIdentifier == kMaps[plan->second.map].identifier) {
      if (++exactly[plan->second.number] == 2)
        Fail(round, "stored twice: race " + std::to_string(plan->second.number));
      continue;
    }
    bool madeOfPlayed = !race.complete || race.raceTime == times.back();
    for (size_t k = 0; k < times.size(); ++k) {
      const auto owner = checkpointOwner_.find(std::make_tuple(race.mapIdentifier, k, times[k]));
      if (owner == checkpointOwner_.end()) madeOfPlayed = false;
      else inOtherRecording[owner->second] = true;
    }
    if (!madeOfPlayed) {
      std::string what = "a race no one drove is stored: " + race.mapIdentifier + ", checkpoints";
      for (int32_t time : times) what += " " + std::to_string(time);
      Fail(round, what + ", race time " + std::to_string(race.raceTime) + " ms");
    }
    (race.complete ? joined : incomplete) += 1;
  }
  if (incomplete + joined != recordedOtherwise_) {
    std::printf("  kill %d: %d incomplete and %d joined race(s) stored in all: the program missed publications\n",
                round, incomplete, joined);
    recordedOtherwise_ = incomplete + joined;
  }
  return true;
}

// Every race that the program ended more than a second before the kill that followed its end,
// by its own notes (race-ends.txt), is among `races` (what `where` holds): each matched once by
// its kind, race time, checkpoint count and last checkpoint time.
void CrashRun::CheckProgramEnds(int round, const std::vector<StoredRace>& races, const std::string& where) {
  using Key = std::tuple<bool, int32_t, size_t, int32_t>;
  std::map<Key, int> inStore, ended;
  for (const StoredRace& race : races)
    ++inStore[Key(race.complete, race.complete ? race.raceTime : 0, race.checkpoints.size(),
                  race.checkpoints.empty() ? 0 : race.checkpoints.back().time)];
  int endedInAll = 0;
  for (const ProgramEnd& end : ReadProgramEnds(OwnFolder() + L"\\race-ends.txt")) {
    // The first kill after the race's end is the one that could have cut it off.
    const auto kill = std::lower_bound(kills_.begin(), kills_.end(), end.tick);
    if (kill == kills_.end() || end.tick + kGraceMs >= *kill) continue;
    ++endedInAll;
    ++ended[Key(end.complete, end.complete ? end.raceTime : 0, end.checkpoints, end.lastCheckpoint)];
  }
  programEndsRequired = endedInAll;
  for (const auto& key : ended) {
    if (inStore[key.first] >= key.second) continue;
    Fail(round, std::string("the program ended ") + (std::get<0>(key.first) ? "a complete race of " : "an incomplete race of ") +
                    std::to_string(std::get<2>(key.first)) + " checkpoints (race time " +
                    std::to_string(std::get<1>(key.first)) + " ms, last checkpoint " +
                    std::to_string(std::get<3>(key.first)) + " ms) more than a second before the kill, " +
                    std::to_string(key.second) + " time(s); " + where + " hold(s) " + std::to_string(inStore[key.first]));
  }
}

void CrashRun::KillAndCheck(int round) {
  const bool atRaceEnd = timeline_->victim != nullptr;
  ULONGLONG killedAt = 0;
  if (atRaceEnd) {
    // The reader thread kills when it reads the race's end (see ReadRaceEnds); a round whose
    // race never ends is killed here.
    WaitForSingleObject(lapscope_->handle(), 20000);
    killedAt = timeline_->killedAt;
  }
  if (!killedAt) {
    if (!atRaceEnd) Sleep(DWORD(300 + random_.Below(3700)));
    killedAt = GetTickCount64();
    TerminateProcess(lapscope_->handle(), 1);
  }
  WaitForSingleObject(lapscope_->handle(), 10000);
  KillPlayer();
  const std::vector<RaceEnd> ends = timeline_->Ends();
  racesPlayed += int(ends.size());
  kills_.push_back(killedAt);
  if (locked_) {
    for (const RaceEnd& end : ends) endsBeforeKills_.push_back({end, killedAt});
    CheckJournals(round, ends.size());
    return;
  }

  // How the kill left the files, before anything opens them.
  const std::wstring storePath = dataFolder_ + L"races.sqlite";
  const int walFrames = UncommittedWalFrames(ReadFileBytes(storePath + L"-wal"));
  bool cutLine = false;
  std::string logBytes;
  for (const LogFile& file : ReadLogFiles(dataFolder_ + L"Races\\")) {
    std::vector<std::string> records;
    std::string rest;
    SplitRecords(file.bytes, records, rest);
    cutLine = cutLine || !rest.empty();
    for (const std::string& record : records) logBytes += record + "\n";
  }
  if (cutLine) ++linesMended;

  std::vector<StoredRace> stored;
  std::map<int, int> exactly;            // race number: times stored as played
  std::map<int, bool> inOtherRecording;  // race number: some checkpoint of it in such a race
  if (!ReadStore(round, stored, exactly, inOtherRecording)) return;
  if (watched_) CheckProgramEnds(round, stored, "the store");

  // The races the player ended more than a second before the kill that the store does not hold
  // as played. Where the program's polling missed publications (its thread held up on a loaded
  // machine for longer than the player keeps one), it recorded otherwise what it saw: a race
  // made of checkpoints that were played. Or it saw nothing of the race by the rules of where
  // a race starts: the witness (missed-publications.txt) tells whether the loop was held up
  // over the whole race (from the publication that set it running, `checkpoints` gaps before
  // its end), or saw it running straight after the race before had finished, the return to
  // BeforeStart between them missed (after the end of the race before, before this one's own
  // end): only BeforeStart to Running starts a race. Any other such race had not ended, in the
  // program's eyes, a second before the kill (its finish missed, its recording ran on), which
  // the check above vouches for; without the witness it counts as a failure.
  const std::vector<Missed> missed = ReadMissed(OwnFolder() + L"\\missed-publications.txt");
  const int publications = kMaps[mapOfRound_].checkpoints + 1;
  ULONGLONG previousEnd = 0;
  for (const RaceEnd& end : ends) {
    const ULONGLONG after = previousEnd;
    previousEnd = end.tick;
    if (end.tick + kGraceMs >= killedAt) continue;
    ++racesRequired;
    if (exactly.count(end.number)) continue;
    if (inOtherRecording.count(end.number)) {
      ++racesMissedByPolling;
      continue;
    }
    const ULONGLONG raceStart = end.tick - ULONGLONG(kMaps[mapOfRound_].checkpoints * kGapMs);
    std::string seen;
    bool blind = false, startUnseen = false;
    for (const Missed& m : missed) {
      if (m.tick + 2000 < end.tick || m.tick > end.tick + 2000) continue;
      seen += " [" + std::to_string(static_cast<long long>(m.tick) - static_cast<long long>(end.tick)) + " ms: " +
              std::to_string(m.count) + " missed, held up to " + std::to_string(m.heldMs) + " ms, state " +
              std::to_string(m.before) + " to " + std::to_string(m.now) + "]";
      if (m.tick >= end.tick && m.tick - m.heldMs <= raceStart && m.count >= unsigned(publications)) blind = true;
      if (m.StartUnseen() && after != 0 && m.tick > after && m.tick <= end.tick + 50) startUnseen = true;
    }
    const char* why = blind         ? "was never seen by the program, whose loop was held up over it"
                      : startUnseen ? "was seen running straight after the race before had finished: its start was missed"
                                    : "had not ended in the program's eyes a second before the kill";
    if (!watched_) {
      Fail(round, "race " + std::to_string(end.number) + " ended " + std::to_string(killedAt - end.tick) +
                      " ms before the kill and is not in the store");
      continue;
    }
    ++(blind ? racesNeverSeen : startUnseen ? racesStartUnseen : racesNotEndedByProgram);
    std::printf("  kill %d: race %d, ended %llu ms before the kill, %s:%s\n", round, end.number,
                (unsigned long long)(killedAt - end.tick), why, seen.empty() ? " no missed publication near it" : seen.c_str());
  }

  if (std::getenv("CRASH_DEBUG")) {
    std::printf("    write-ahead log: %zu bytes\n", ReadFileBytes(storePath + L"-wal").size());
    for (const RaceEnd& end : ends)
      std::printf("    race %d ended %lld ms before the kill, %s\n", end.number, (long long)killedAt - (long long)end.tick,
                  exactly.count(end.number) ? "stored" : "not stored");
  }
  // Where the kill landed.
  bool unwrittenOutside = false, unwrittenInside = false;
  for (const StoredRace& race : logged_) {
    if (race.logLineWritten) continue;
    (logBytes.find(race.logLine + "\n") != std::string::npos ? unwrittenInside : unwrittenOutside) = true;
  }
  const bool lastStored = ends.empty() || exactly.count(ends.back().number);
  const Landing landing = walFrames > 0        ? kInCommit
                          : cutLine            ? kInLogAppend
                          : unwrittenOutside   ? kBeforeLogAppend
                          : unwrittenInside    ? kBeforeLogMark
                          : !lastStored        ? kBeforeStore
                                               : kBetweenRaces;
  ++landings[landing];
  linesChecked += int(logged_.size());
  std::printf("  kill %d %s: %zu races ended, %zu stored in all; landed %s\n", round,
              atRaceEnd ? "just after a race's end" : "at a random moment", ends.size(), stored.size(),
              kLandingNames[landing]);
  std::fflush(stdout);
}

void CrashRun::Finish() {
  if (!lapscope_) return;
  KillPlayer();
  const HWND main = e2e::WaitForMainWindow(lapscope_->id(), 5000);
  if (main) e2e::CloseWindowFromOutside(main);
  if (lapscope_->WaitForExit(30000) != 0) Fail(0, "the last Lapscope did not close cleanly");
}

bool CrashRun::HoldStore() {
  CreateFolderWithParents(dataFolder_);
  const StoreOutcome opened = OpenRaceStore(lock_, Utf8(dataFolder_ + L"races.sqlite"));
  if (opened.status != StoreStatus::kOk ||
      sqlite3_exec(lock_.Handle(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    Fail(0, "the store could not be held: " + opened.message);
    return false;
  }
  return true;
}

void CrashRun::ReleaseStore() {
  sqlite3_exec(lock_.Handle(), "COMMIT", nullptr, nullptr, nullptr);
  lock_.Close();
}

// The journals beside the store, as the kill left them: every race that the program ended more
// than a second before the kill is in one of them (the store, held, takes none).
void CrashRun::CheckJournals(int round, size_t ended) {
  std::vector<StoredRace> kept;
  const std::vector<std::wstring> files = JournalNames(dataFolder_);
  int cut = 0;
  for (const std::wstring& name : files) {
    const JournalReading reading = ReadJournal(ReadFileBytes(dataFolder_ + name));
    if (reading.damaged) ++cut;
    for (const JournalEntry& entry : reading.entries) kept.push_back(entry.race);
  }
  if (cut > 0) ++journalsCut;
  racesInJournals = int(kept.size());
  if (watched_) CheckProgramEnds(round, kept, "the journals");
  std::printf("  kill %d with the store held: %zu races ended, %zu races in %zu journal(s), %d of them damaged\n",
              round, ended, kept.size(), files.size(), cut);
  std::fflush(stdout);
}

void CrashRun::CheckAfterRelease() {
  const int round = int(kills_.size()) + 1;
  if (!e2e::WaitUntil([&] { return JournalNames(dataFolder_).empty(); }, 120000))
    Fail(round, std::to_string(JournalNames(dataFolder_).size()) +
                    " journal(s) still there two minutes after the store was let go");
  std::vector<StoredRace> stored;
  std::map<int, int> exactly;
  std::map<int, bool> inOtherRecording;
  if (!ReadStore(round, stored, exactly, inOtherRecording)) return;
  if (watched_) CheckProgramEnds(round, stored, "the store");
  // The player's view: races it ended more than a second before a kill that the store holds as
  // played. The others the program recorded otherwise or never saw end (the witness's notes,
  // as in the run without the lock); the check of the program's own ends above is the strict one.
  for (const EndBeforeKill& race : endsBeforeKills_) {
    if (race.end.tick + kGraceMs >= race.killedAt) continue;
    ++racesRequired;
    if (exactly.count(race.end.number)) continue;
    ++(inOtherRecording.count(race.end.number) ? racesMissedByPolling : racesNotEndedByProgram);
  }
  std::string problem;
  e2e::WaitUntil([&] { return (problem = CheckLogFiles()).empty(); }, 10000);
  if (!problem.empty()) Fail(round, "after the store was let go, the race log: " + problem);
  linesChecked += int(logged_.size());
  std::printf("  after the store was let go: %zu races stored, every journal gone\n", stored.size());
  std::fflush(stdout);
}

// Only in a prefix that scripts/wine-run.sh made for this run, and only on a Lapscope folder
// that holds nothing yet: what the program writes there is thrown away with the prefix.
bool ThrowAwayPrefix(std::wstring& dataFolder) {
  if (!InThrowAwayPrefix()) {
    std::fprintf(stderr, "crash_bench: runs only in a throw-away Wine prefix: use scripts/crash.sh\n");
    return false;
  }
  if (LapscopeDataFolder(dataFolder) != ERROR_SUCCESS) {
    std::fprintf(stderr, "crash_bench: no local application-data folder\n");
    return false;
  }
  if (GetFileAttributesW((dataFolder + L"races.sqlite").c_str()) != INVALID_FILE_ATTRIBUTES ||
      GetFileAttributesW((dataFolder + L"Races").c_str()) != INVALID_FILE_ATTRIBUTES) {
    std::fprintf(stderr, "crash_bench: Lapscope's folder holds races already: %ls\n", dataFolder.c_str());
    return false;
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool locked = argc > 1 && std::wcscmp(argv[1], L"--locked") == 0;
  if (locked) {
    --argc;
    ++argv;
  }
  const int kills = argc > 1 ? _wtoi(argv[1]) : 50;
  const unsigned seed = argc > 2 ? unsigned(std::wcstoul(argv[2], nullptr, 10)) : 1;
  if (kills < 1) {
    std::fprintf(stderr, "usage: crash_bench [--locked] [KILLS [SEED]]\n");
    return 2;
  }
  std::wstring dataFolder;
  if (!ThrowAwayPrefix(dataFolder)) return 2;
  // The end-to-end helpers find both programs through LAPSCOPE_BIN.
  if (!std::getenv("LAPSCOPE_BIN")) _wputenv((L"LAPSCOPE_BIN=" + OwnFolder()).c_str());
  timeBeginPeriod(1);
  DeleteSettingsKey();
  WriteSetting(L"KeepRaceLog", 1);
  std::printf("crash run: %d kills (seed %u), races of %d and %d checkpoints published every %d ms and held %d ms "
              "at the finish\n",
              kills, seed, kMaps[0].checkpoints, kMaps[1].checkpoints, kGapMs, kFinishHoldMs);
  std::fflush(stdout);

  const bool watched = GetFileAttributesW((OwnFolder() + L"\\Lapscope-watched.exe").c_str()) != INVALID_FILE_ATTRIBUTES;
  DeleteFileW((OwnFolder() + L"\\missed-publications.txt").c_str());
  DeleteFileW((OwnFolder() + L"\\race-ends.txt").c_str());
  if (!watched) std::printf("(no Lapscope-watched.exe: every race the player ended is required of the store)\n");
  const ULONGLONG began = GetTickCount64();
  CrashRun run(seed, dataFolder, watched, locked);
  if (locked) std::printf("the store held in a write transaction by another connection until after the last kill\n");
  bool going = !locked || run.HoldStore();
  for (int round = 1; round <= kills && going; ++round) {
    going = run.StartRound(round);
    if (going) run.KillAndCheck(round);
  }
  if (locked) run.ReleaseStore();
  // The start after the last kill mends what it left (and, the store let go, stores what waited).
  if (going) run.StartRound(kills + 1, true);
  if (going && locked) run.CheckAfterRelease();
  run.Finish();
  DeleteSettingsKey();
  timeEndPeriod(1);

  if (locked) {
    std::printf("\n%d kills with the store held, in %.0f s; %d races ended, %d of them more than a second before a "
                "kill; %d races in the journals after the last kill; %d kills cut a journal's last record; once the "
                "store was let go and Lapscope started again: %d races the program itself ended more than a second "
                "before a kill, each found in the store once; of the player's races, not in the store as played: %d "
                "recorded otherwise by the program, %d it did not see end (see the run without the lock); %d log "
                "lines checked; failures: %d\n",
                kills, double(GetTickCount64() - began) / 1000.0, run.racesPlayed, run.racesRequired,
                run.racesInJournals, run.journalsCut, run.programEndsRequired, run.racesMissedByPolling,
                run.racesNotEndedByProgram, run.linesChecked, run.failures);
    return run.failures == 0 && going ? 0 : 1;
  }

  std::printf("\n%d kills in %.0f s; %d races ended, %d of them more than a second before a kill; of those, not "
              "in the store as played: %d recorded otherwise by the program (publications it missed), and by the "
              "witness %d it never saw (its loop held up over the whole race), %d whose start it never saw (the "
              "return to BeforeStart missed), %d it had not seen end a second before the kill\n"
              "%d races the program itself ended more than a second before the last kill, each found in the store; "
              "%d log lines checked after the starts that followed; %d cut lines mended; failures: %d\n",
              kills, double(GetTickCount64() - began) / 1000.0, run.racesPlayed, run.racesRequired,
              run.racesMissedByPolling, run.racesNeverSeen, run.racesStartUnseen, run.racesNotEndedByProgram,
              run.programEndsRequired, run.linesChecked, run.linesMended, run.failures);
  std::printf("where the kills landed:\n");
  for (int k = 0; k < kLandingCount; ++k) std::printf("  %3d  %s\n", run.landings[k], kLandingNames[k]);
  return run.failures == 0 && going ? 0 : 1;
}
