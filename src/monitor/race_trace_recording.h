// The trace of the race under way, recorded one sample per processed update while the user
// keeps race traces (File > Keep Race Traces), and the live gap to the reference race that
// the best times measure against (View > Compare With), updated at the same time.
//
// Recording costs the update next to nothing: the samples go into a buffer kept from race to
// race with room for a long race, and nothing is encoded or touches a file until the race
// ends, when the trace goes to the RaceKeeper with the race (StoredRace::trace).
//
// The reference's trace is asked of the keeper only when the reference changes (another race
// becomes the best, Compare With changes, another map), at a race's start or during it; the
// race just driven, when it becomes the reference, is taken from the buffer itself.
#pragma once
#include <cstdint>
#include <vector>

#include "base/race_trace.h"
#include "telemetry/telemetry_block.h"

// A race starts (its start's update): an empty trace, no distance, no gap yet.
void BeginRaceTrace();
// The race under way passed checkpoint k (1-based), as its row records it; its time is read
// from the block at the update's sample.
void NoteTraceCheckpoint(uint32_t k);
// One processed update of the race under way, after every other step but the summary: a
// sample, the distance and the gap. Nothing when no race is under way.
void RecordRaceUpdate(const TelemetryBlock& current);
// The race ended, complete or not. After a complete one the gap stays as it was at the finish
// until the next race starts; after any other it is gone.
void EndRaceTrace(bool complete);
// The ended race's trace, encoded, for the race handed to the keeper; empty when none was
// recorded (traces off, a race whose start came before monitoring began). Once per race.
void TakeRaceTrace(std::vector<uint8_t>& encoded);

// The samples of the race under way, or of the race driven last until the next one starts.
const std::vector<TraceSample>& RaceTraceSamples();
