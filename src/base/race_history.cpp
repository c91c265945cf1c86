/*
 * Takes races into a map's bests one at a time and reads results back from them. AddRaceToBests
 * first puts a race through IsPlausibleRace and relies on it afterwards: strictly rising
 * checkpoints make each sector it derives positive. SumOfBest adds up the sectors gathered so far.
 * No state is kept here: the caller owns the MapBests, and a refused race leaves it untouched.
 */
#include "base/race_history.h"

bool IsPlausibleRace(bool hasRaceTime, int32_t raceTime, const int32_t* checkpoints, size_t count) {
  // Starting from 0 lets one test also demand a positive first checkpoint; equal times such as
  // 5000, 5000 fail it too.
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
  // Without checkpoints there is no sum, rather than a sum of 0.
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

bool AddRaceToBests(MapBests& bests, int64_t id, bool complete, int32_t raceTime, const int32_t* checkpoints,
                    size_t count, int32_t topSpeed) {
  if (!complete || bests.checkpointCount < 0 || count != static_cast<size_t>(bests.checkpointCount)) return false;
  if (!IsPlausibleRace(true, raceTime, checkpoints, count)) return false;
  // The vectors grow together, so one size stands for all four; a new 0 means nothing until its
  // flag is set.
  if (bests.bestSectors.size() < count) {
    bests.bestSectors.resize(count, 0);
    bests.hasBestSector.resize(count, false);
    bests.bestCheckpoints.resize(count, 0);
    bests.hasBestCheckpoint.resize(count, false);
  }
  if (!bests.hasPersonalBest || raceTime < bests.personalBestTime) {
    bests.hasPersonalBest = true;
    bests.personalBestId = id;
    bests.personalBestTime = raceTime;
    bests.personalBestCheckpoints.assign(checkpoints, checkpoints + count);
  }
  // Checkpoints at 10000 and 25000 give sectors of 10000 and 15000.
  int32_t previous = 0;
  for (size_t i = 0; i < count; ++i) {
    const int32_t sector = checkpoints[i] - previous;  // positive: the race is plausible
    previous = checkpoints[i];
    if (!bests.hasBestSector[i] || sector < bests.bestSectors[i]) {
      bests.bestSectors[i] = sector;
      bests.hasBestSector[i] = true;
    }
    if (!bests.hasBestCheckpoint[i] || checkpoints[i] < bests.bestCheckpoints[i]) {
      bests.bestCheckpoints[i] = checkpoints[i];
      bests.hasBestCheckpoint[i] = true;
    }
  }
  if (topSpeed >= 0 && (!bests.hasBestTopSpeed || topSpeed > bests.bestTopSpeed)) {
    bests.bestTopSpeed = topSpeed;
    bests.hasBestTopSpeed = true;
  }
  return true;
}

// The result points into `all` and lasts only until that vector reallocates.
const MapBests* FindMapBests(const std::vector<MapBests>& all, int checkpointCount) {
  for (const MapBests& bests : all) {
    if (bests.checkpointCount == checkpointCount) return &bests;
  }
  return nullptr;
}
