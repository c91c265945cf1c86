#include "monitor/race_recording.h"

#include "monitor/monitor.h"

// The rows of the race table follow three fields: RaceState, CheckpointCount and
// MapIdentifier. Each step below keeps the lastSeen copy of its field; the table work
// (rows, cells, removal of incomplete races, summaries) belongs in the marked places.

void RaceStateStep(SnapshotPair& pair) {
  // While no model is assigned the transition stays open: RaceState is not copied, so it is
  // seen again, against the same old value, in the first update with a real model.
  if (IsUnassigned(pair.current, kPlayerModelSlot)) return;

  // Race transitions go here: lap 0 on a return to BeforeStart, race start, race end.

  CopyField(pair, kOffRaceState, 4);
}

void CheckpointCellsStep(SnapshotPair&) {
  // Sector, checkpoint and checkpoint-speed cells of the new count go here.
}

void CheckpointBookkeepingStep(SnapshotPair& pair) {
  // HighestCheckpoint goes here, compared with the old lastSeen count before it is replaced.

  CopyField(pair, kOffCheckpointCount, 4);
}

void MapIdentifierStep(SnapshotPair& pair) {
  if (!IsUnassigned(pair.current, kMapIdentifierSlot)) {
    // Clearing the race table (and RaceNumber = 0 when it succeeded) goes here.

    Monitor.ShownLap = 0;
    ShowLap(0, ReadU32(pair.current, kOffLapsPerRace));
  }
  // "Unassigned" is remembered too, so the next real identifier counts as a change.
  CopyField(pair, kMapIdentifierSlot);
}

void SummaryStep(SnapshotPair&) {
  Monitor.SummaryPending = false;
  // Summary cells of the finished race go here.
}
