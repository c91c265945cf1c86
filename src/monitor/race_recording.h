// The race-recording steps of ProcessSnapshot: rows, cells and the table clearing.
#pragma once
#include "telemetry/telemetry_block.h"

// Step 6, after the race-state read-out.
void RaceStateStep(SnapshotPair& pair);
// Step 7, before the lap step and the checkpoint read-out.
void CheckpointCellsStep(SnapshotPair& pair);
// Step 7, after the checkpoint read-out: HighestCheckpoint and the lastSeen count.
void CheckpointBookkeepingStep(SnapshotPair& pair);
// Step 19, when MapIdentifier changed.
void MapIdentifierStep(SnapshotPair& pair);
// Step 20, when a summary is pending.
void SummaryStep(SnapshotPair& pair);
