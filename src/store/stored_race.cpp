/*
 * Gathers the checkpoint times alone, in stored order, into one contiguous array, because
 * IsPlausibleRace takes a pointer and count.
 */
#include "store/stored_race.h"

#include "base/race_history.h"

bool IsPlausibleStoredRace(const StoredRace& race) {
  std::vector<int32_t> times;
  times.reserve(race.checkpoints.size());
  for (const StoredCheckpoint& c : race.checkpoints) times.push_back(c.time);
  return IsPlausibleRace(race.complete, race.raceTime, times.data(), times.size());
}
