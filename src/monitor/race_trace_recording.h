// The trace of the race under way, recorded one sample per processed update while the user
// keeps race traces (Edit > Keep Race Traces), and the live gap to the reference race that
// the best times measure against (View > Compare With), updated at the same time.
//
// Recording costs the update next to nothing: the samples go into a buffer kept from race to
// race with room for a long race, and nothing touches a file until the race ends, when the
// trace goes to the RaceKeeper with the race (StoredRace::trace).
#pragma once
#include <cstdint>

#include "telemetry/telemetry_block.h"

// A race starts: an empty trace, no distance, no gap.
void BeginRaceTrace();
// One processed update of the race under way: a sample, the distance and the gap. Called
// after the update's checkpoint was noted (NoteRaceCheckpoint).
void RecordRaceUpdate(const TelemetryBlock& current);
// The race ends: its trace goes into the race handed to the keeper (Monitor.Race.trace), and
// the buffer is kept for the next race.
void EndRaceTrace();

// The gap of the race under way to the reference, in ms (negative when ahead): between
// checkpoints estimated from the distance driven, at each checkpoint exactly the checkpoint
// difference. False when there is none (no race under way, no reference, past the reference's
// last checkpoint, or before the first checkpoint against a reference without a trace).
bool CurrentGap(int32_t& gapMs);

// The reference changed (another race became the best, View > Compare With changed, another
// map): its trace is asked of the keeper again. Cheap to call on every update: it compares
// what identifies the reference and loads only when that changed.
void FollowReferenceRace();
