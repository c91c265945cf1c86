// What is known of a map's earlier races, as numbers: the race store fills it from every race
// it keeps, the best times and the pace compare against it. Only plausible races count.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A race counts for a best, a reference, an optimal or a possible time only when its times can
// be real: the race time (when it has one) and every checkpoint time positive, each checkpoint
// after the one before, and the race time not before the last checkpoint. `raceTime` is
// ignored when `hasRaceTime` is false (a race that did not finish).
bool IsPlausibleRace(bool hasRaceTime, int32_t raceTime, const int32_t* checkpoints, size_t count);

// The bests of one map among its races with one checkpoint count (a map edited between
// sittings has other counts: those races are not compared with these). Index k - 1 holds
// checkpoint or sector k. A value is known when its `has` flag is set.
struct MapBests {
  int checkpointCount = 0;

  // The personal best: the complete race with the smallest race time, and its checkpoints.
  bool hasPersonalBest = false;
  int64_t personalBestId = 0;  // its id in the store
  int32_t personalBestTime = 0;
  std::vector<int32_t> personalBestCheckpoints;

  // The best of all time per column meaning, over the complete races.
  std::vector<int32_t> bestSectors;  // gold sectors
  std::vector<bool> hasBestSector;
  std::vector<int32_t> bestCheckpoints;
  std::vector<bool> hasBestCheckpoint;
  bool hasBestTopSpeed = false;
  int32_t bestTopSpeed = 0;  // km/h
};

// The sum of the gold sectors, when every sector has one.
bool SumOfBest(const MapBests& bests, int32_t& sum);

// Takes one race into `bests`, whose checkpointCount must be the race's number of checkpoints.
// Only a complete, plausible race counts: it may become the personal best (a tie keeps the
// earlier one), and lower a gold sector or best checkpoint time or raise the best top speed
// (a negative top speed raises nothing). Returns whether the race counted.
bool AddRaceToBests(MapBests& bests, int64_t id, bool complete, int32_t raceTime, const int32_t* checkpoints,
                    size_t count, int32_t topSpeed);

// The bests among `all` for races of `checkpointCount` checkpoints, or null when none.
const MapBests* FindMapBests(const std::vector<MapBests>& all, int checkpointCount);
