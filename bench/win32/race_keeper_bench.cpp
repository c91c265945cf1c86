// The race keeper on the race-end path, as the program calls it (RaceKeeping.KeepRace from the
// polling loop): one race of 20 checkpoints stored with 10 and with 100,000 races already in
// the store, without and with its race-log line (which the keeper then appends to the day's
// CSV file); and the flush of 100 races that waited while another program held the store
// (the store is locked, 100 races end, the lock is released, and the keeper's retry stores
// them, as many per call as its time allows, called again and again as its timer calls it: the time of each call,
// and of all of them together), without and with their log lines. The stores are made once, in a folder of the
// benchmark's own below the temporary folder, and removed at the end.
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_race.h"
#include "bench_table.h"
#include "base/utf8.h"
#include "shell/win32/race_keeper.h"
#include "table/win32/race_log_file.h"

namespace {

constexpr int kSamples = 200;
constexpr int kWaiting = 100;

std::string Utf8(const std::wstring& text) {
  std::string bytes;
  AppendUtf8(bytes, reinterpret_cast<const char16_t*>(text.c_str()));
  return bytes;
}

// A new race every call: the game's clock at its start tells races apart.
StoredRace MakeRace(uint32_t clock, int map) {
  StoredRace race = MakeBenchRace("map-" + std::to_string(map), clock, [clock](int k) {
    StoredCheckpoint checkpoint;
    checkpoint.sector = 2500 + int32_t((clock * 7 + uint32_t(k) * 13) % 1000);
    checkpoint.speed = 150 + int32_t((clock + uint32_t(k)) % 150);
    return checkpoint;
  });
  race.raceNumber = int32_t(clock % 1000) + 1;
  race.tableRowId = clock % 1000;
  return race;
}

RaceLogEntry MakeEntry(uint32_t clock) {
  RaceLogEntry entry;
  const std::u16string stem = u"2026-03-26 Harbour Sprint";
  stem.copy(entry.FileStem, stem.size());
  entry.FileStem[stem.size()] = 0;
  entry.Header = "Date,Time,Map Identifier,Map Name,Player Model,Race";
  entry.Line = "2026-03-26,18:05:09,map-0,Harbour Sprint,CarSport," + std::to_string(clock % 1000);
  for (int k = 1; k <= kBenchCheckpoints; ++k) {
    entry.Header += ",Sector " + std::to_string(k) + ",CP " + std::to_string(k) + ",Speed CP" + std::to_string(k);
    entry.Line += ",0:02.731,0:" + std::to_string(10 + k) + ".500,250 km/h";
  }
  entry.Header += ",Race Time\r\n";
  entry.Line += ",1:00.300\r\n";
  return entry;
}

// A store of `count` races over 50 maps, filled without the flush (filling is not measured).
bool FillStore(const std::wstring& path, int count) {
  RaceStore store;
  if (OpenRaceStore(store, Utf8(path)).status != StoreStatus::kOk) return false;
  sqlite3_exec(store.Handle(), "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
  for (int i = 0; i < count; ++i) {
    int64_t id = 0;
    if (StoreRace(store, MakeRace(uint32_t(i), i % 50), id).status != StoreStatus::kStored) return false;
  }
  return true;
}

void Report(const char* name, const std::vector<double>& samples) {
  const double slowest = *std::max_element(samples.begin(), samples.end());
  std::printf("%s: median %.1f us, slowest %.1f us\n", name, Median(samples), slowest);
}

void RemoveStoreFiles(const std::wstring& path) {
  for (const wchar_t* ending : {L"", L"-wal", L"-shm"}) DeleteFileW((path + ending).c_str());
}

}  // namespace

int wmain() {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  const std::wstring folder =
      std::wstring(base) + L"lapscope-keeper-bench-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
  if (!CreateDirectoryW(folder.c_str(), nullptr)) return 1;
  RaceLogFileView.folder = folder + L"Races\\";
  RaceLogFileView.waiting.clear();
  uint32_t clock = 1u << 30;  // after every prefilled race

  for (int stored : {10, 100000}) {
    const std::wstring path = folder + L"races-" + std::to_wstring(stored) + L".sqlite";
    if (!FillStore(path, stored)) {
      std::printf("could not fill a store of %d races\n", stored);
      return 1;
    }
    ResetRaceKeeping();
    RaceKeeping.path = path;
    RaceKeeping.KeepRace(MakeRace(++clock, 0), nullptr);  // opens the store, untimed
    std::vector<double> plain, logged;
    for (int i = 0; i < kSamples; ++i) {
      const StoredRace race = MakeRace(++clock, 0);
      LARGE_INTEGER from = BenchNow();
      RaceKeeping.KeepRace(race, nullptr);
      LARGE_INTEGER to = BenchNow();
      plain.push_back(Seconds(from, to) * 1e6);
      const StoredRace next = MakeRace(++clock, 0);
      const RaceLogEntry entry = MakeEntry(clock);
      from = BenchNow();
      RaceKeeping.KeepRace(next, &entry);
      to = BenchNow();
      logged.push_back(Seconds(from, to) * 1e6);
    }
    if (!RaceKeeping.waiting.empty() || !RaceLogFileView.waiting.empty()) std::printf("races left waiting\n");
    std::printf("store of %d races (then %d)\n", stored, stored + 1 + 2 * kSamples);
    Report("  keep one race", plain);
    Report("  keep one race with its log line", logged);

    if (stored == 10) {
      // The flush: 100 races wait behind a lock that another program holds, then it goes.
      for (int round = 0; round < 8; ++round) {
        const bool withLines = round >= 5;
        RaceStore holder;
        if (OpenRaceStore(holder, Utf8(path)).status != StoreStatus::kOk ||
            sqlite3_exec(holder.Handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
          std::printf("could not lock the store\n");
          return 1;
        }
        for (int i = 0; i < kWaiting; ++i) {
          const RaceLogEntry entry = MakeEntry(++clock);
          RaceKeeping.KeepRace(MakeRace(clock, 0), withLines ? &entry : nullptr);
        }
        const size_t waited = RaceKeeping.waiting.size();
        sqlite3_exec(holder.Handle(), "COMMIT", nullptr, nullptr, nullptr);
        holder.Close();
        // As the retry timer calls it, until none waits.
        std::vector<double> calls;
        while (!RaceKeeping.waiting.empty() && calls.size() < 10 * kWaiting) {
          const LARGE_INTEGER from = BenchNow();
          RaceKeeping.StoreWaitingRaces();
          const LARGE_INTEGER to = BenchNow();
          calls.push_back(Seconds(from, to) * 1e3);
        }
        double all = 0;
        for (double call : calls) all += call;
        std::printf("  flush of %zu waiting races%s: %zu calls, median %.2f ms, slowest %.2f ms, %.1f ms in all%s\n",
                    waited, withLines ? " with their log lines" : "", calls.size(), Median(calls),
                    *std::max_element(calls.begin(), calls.end()), all,
                    RaceKeeping.waiting.empty() ? "" : " (some still wait)");
      }
    }
    ResetRaceKeeping();
    RemoveStoreFiles(path);
  }
  RaceLogFileView.waiting.clear();
  DeleteFileW((folder + L"Races\\2026-03-26 Harbour Sprint.csv").c_str());
  RemoveDirectoryW((folder + L"Races\\").c_str());
  RemoveDirectoryW(folder.c_str());
  return 0;
}
