// The race store on the race-end path and at a map's load: storing one race (20 checkpoints,
// one transaction, flushed to the disk as the program does) with 10 and with 100,000 races
// already stored, and loading a map's bests with 10,000 races of that map stored. The
// databases are made once, in a folder of the benchmark's own below the temporary folder,
// and removed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "bench_race.h"
#include "store/race_store.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMaps = 50;  // a stored history spreads over many maps

// The benchmark's folder, made on first use and removed with everything in it at exit.
class BenchFolder {
 public:
  BenchFolder() {
    std::mt19937_64 random(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0; attempt < 20 && path_.empty(); ++attempt) {
      const fs::path candidate = fs::temp_directory_path() / ("lapscope-store-bench-" + std::to_string(random()));
      std::error_code error;
      if (fs::create_directory(candidate, error)) path_ = candidate;
    }
  }
  ~BenchFolder() {
    std::error_code error;
    if (!path_.empty()) fs::remove_all(path_, error);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

BenchFolder& Folder() {
  static BenchFolder folder;
  return folder;
}

StoredRace MakeRace(const std::string& map, uint32_t clock, std::mt19937& random) {
  StoredRace race = MakeBenchRace(map, clock, [&random](int) {
    StoredCheckpoint checkpoint;
    checkpoint.sector = 2500 + int32_t(random() % 1000);
    checkpoint.speed = 150 + int32_t(random() % 150);
    return checkpoint;
  });
  race.hasLogLine = true;
  race.logHeader = "Date,Time,Map Identifier,Map Name,Player Model,Race,Sector 1,...";
  race.logLine = "2026-03-26,18:05:09," + map + ",Map " + map + ",CarSport,1,0:02.731,...";
  return race;
}

// A store holding `count` races over kMaps maps (map "map-0" gets every kMaps-th race), or
// `count` races of "map-0" and as many of "map-1" when `oneMap` is set. Made once per shape.
std::string PrefilledStore(int count, bool oneMap) {
  static std::map<std::pair<int, bool>, std::string> made;
  const auto key = std::make_pair(count, oneMap);
  auto found = made.find(key);
  if (found != made.end()) return found->second;
  const std::string path =
      (Folder().Path() / ("races-" + std::to_string(count) + (oneMap ? "-one" : "-many") + ".sqlite")).u8string();
  RaceStore store;
  if (OpenRaceStore(store, path).status != StoreStatus::kOk) return path;
  // Filling is not what is measured: no flush per race here.
  sqlite3_exec(store.Handle(), "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
  std::mt19937 random(1);
  const int total = oneMap ? 2 * count : count;
  for (int i = 0; i < total; ++i) {
    const int map = oneMap ? i % 2 : i % kMaps;
    int64_t id = 0;
    StoreRace(store, MakeRace("map-" + std::to_string(map), uint32_t(i), random), id);
  }
  made[key] = path;
  return path;
}

// One race stored per iteration, each a new one; range(1) 0 measures the same without the
// flush to the disk (SQLite's synchronous = OFF), to show what the flush costs.
void BM_StoreRace(benchmark::State& state) {
  const int stored = int(state.range(0));
  RaceStore store;
  const StoreOutcome opened = OpenRaceStore(store, PrefilledStore(stored, false));
  if (opened.status != StoreStatus::kOk) {
    state.SkipWithError(opened.message.c_str());
    return;
  }
  if (state.range(1) == 0) sqlite3_exec(store.Handle(), "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
  std::mt19937 random(2);
  static uint32_t clock = 1u << 30;  // after every prefilled race, new in every run
  for (auto _ : state) {
    state.PauseTiming();
    const StoredRace race = MakeRace("map-0", ++clock, random);
    state.ResumeTiming();
    int64_t id = 0;
    const StoreOutcome outcome = StoreRace(store, race, id);
    if (outcome.status != StoreStatus::kStored) {
      state.SkipWithError(outcome.message.c_str());
      break;
    }
    benchmark::DoNotOptimize(id);
  }
}
BENCHMARK(BM_StoreRace)->ArgsProduct({{10, 100000}, {1, 0}})->ArgNames({"stored", "flush"})->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_LoadMapBests(benchmark::State& state) {
  RaceStore store;
  const StoreOutcome opened = OpenRaceStore(store, PrefilledStore(int(state.range(0)), true));
  if (opened.status != StoreStatus::kOk) {
    state.SkipWithError(opened.message.c_str());
    return;
  }
  std::vector<MapBests> bests;
  for (auto _ : state) {
    const StoreOutcome outcome = LoadMapBests(store, "map-0", "Ann", bests);
    if (outcome.status != StoreStatus::kOk || bests.size() != 1) {
      state.SkipWithError("no bests");
      break;
    }
    benchmark::DoNotOptimize(bests.data());
  }
}
BENCHMARK(BM_LoadMapBests)->Arg(10000)->ArgName("races of the map")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
