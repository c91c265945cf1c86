// A race as the store benchmarks make it: 20 checkpoints whose sector and speed come from
// `checkpoint(k)`, told apart from every other race by the game's clock at its start.
#pragma once
#include <cstdint>
#include <string>

#include "store/stored_race.h"

constexpr int kBenchCheckpoints = 20;

template <typename Checkpoint>
StoredRace MakeBenchRace(const std::string& map, uint32_t clock, Checkpoint checkpoint) {
  StoredRace race;
  race.mapIdentifier = map;
  race.mapName = "Map " + map;
  race.playerModel = "CarSport";
  race.playerName = "Ann";
  race.interfaceVersion = 3;
  race.startUtcMs = 1774548309000 + int64_t(clock) * 40000;
  race.gameClockAtStart = clock;
  race.complete = true;
  int32_t time = 0;
  for (int k = 0; k < kBenchCheckpoints; ++k) {
    StoredCheckpoint next = checkpoint(k);
    time += next.sector;
    next.time = time;
    race.checkpoints.push_back(next);
  }
  race.raceTime = time + 300;
  race.topSpeed = 310;
  return race;
}
