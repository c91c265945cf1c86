// The race under way as the race store keeps it: gathered from its start, handed to the
// RaceKeeper when it ends, whichever way it ends; and a map's remembered bests, asked for when
// the map is loaded.
#pragma once
#include "monitor/monitor.h"

// A race starts: its identity and when. Nothing is kept without a keeper.
void BeginRaceFacts(const TelemetryBlock& current, const LocalTime& start);
// The race passed checkpoint k (1-based): the times of every checkpoint up to k, and the speed
// at k.
void NoteRaceCheckpoint(const TelemetryBlock& current, uint32_t k);
// The race ended: complete with its race time and summary, or not. Hands it to the keeper with
// its race-log line (null when none) and its trace, and forgets it.
void KeepEndedRace(const TelemetryBlock& current, bool complete, const RaceLogEntry* logEntry);
// The program ends with a race under way: it is kept as not finished.
void KeepRaceUnderWayAtExit();
// The map in the block was loaded: its remembered bests go to the best times, which are
// worked out again with them.
void LoadRememberedBests(const TelemetryBlock& current);
