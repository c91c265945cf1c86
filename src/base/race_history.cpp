#include "base/race_history.h"

bool IsPlausibleRace(bool hasRaceTime, int32_t raceTime, const int32_t* checkpoints, size_t count) {
  int32_t previous = 0;
  for (size_t i = 0; i < count; ++i) {
    if (checkpoints[i] <= previous) return false;
    previous = checkpoints[i];
  }
  if (!hasRaceTime) return true;
  return raceTime > 0 && raceTime >= previous;
}

bool SumOfBest(const MapBests& bests, int32_t& sum) {
  const size_t count = static_cast<size_t>(bests.checkpointCount > 0 ? bests.checkpointCount : 0);
  if (count == 0 || bests.bestSectors.size() < count || bests.hasBestSector.size() < count) return false;
  // Wider than 32 bits while adding: plausible sectors are positive, and a sum past the
  // largest time is no time at all.
  int64_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!bests.hasBestSector[i]) return false;
    total += bests.bestSectors[i];
  }
  if (total > INT32_MAX) return false;
  sum = static_cast<int32_t>(total);
  return true;
}
