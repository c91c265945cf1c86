#include "monitor/race_facts.h"

#include "monitor/race_stats.h"
#include "monitor/race_trace_recording.h"
#include "table/best_times.h"
#include "table/race_table.h"

namespace {

std::string SlotText(const TelemetryBlock& block, TextSlot slot) {
  return std::string(reinterpret_cast<const char*>(block.bytes + slot.offset), TextLength(block, slot));
}

// The game's clock at the start: its Timestamp less the race time, which advance together
// while the race runs, so every update of the race gives the same value (32-bit, wrapping).
uint32_t GameClockAtStart(const TelemetryBlock& block) {
  return ReadU32(block, kOffTimestamp) - ReadU32(block, kOffRaceTime);
}

}  // namespace

void BeginRaceFacts(const TelemetryBlock& current, const LocalTime& start) {
  Monitor.RaceUnderWay = Outputs.Races != nullptr;
  if (!Monitor.RaceUnderWay) return;
  StoredRace& race = Monitor.Race;
  race = StoredRace{};
  race.mapIdentifier = SlotText(current, kMapIdentifierSlot);
  race.mapName = SlotText(current, kMapNameSlot);
  race.playerModel = SlotText(current, kPlayerModelSlot);
  race.interfaceVersion = ReadU32(current, kOffInterfaceVersion);
  if (race.interfaceVersion >= 3) {
    race.playerName = SlotText(current, kPlayerNameSlot);
    race.playerCode = SlotText(current, kPlayerTrigramSlot);
    race.playerSuffix = SlotText(current, kPlayerSuffixSlot);
  }
  race.checkpointsPerLap = ReadU32(current, kOffCheckpointsPerLap);
  race.lapsPerRace = ReadU32(current, kOffLapsPerRace);
  race.startUtcMs = start.utcMs;
  race.startOffsetMinutes = start.offsetMinutes;
  race.gameClockAtStart = GameClockAtStart(current);
  race.raceNumber = Monitor.RaceWithoutRow ? 0 : Monitor.RaceNumber;
  // Room for a usual race, so that its checkpoints do not allocate one by one.
  race.checkpoints.reserve(32);
}

void NoteRaceCheckpoint(const TelemetryBlock& current, uint32_t k) {
  if (!Monitor.RaceUnderWay || k < 1 || k > kMaxStoredCheckpoints) return;
  StoredRace& race = Monitor.Race;
  // A checkpoint whose update was missed still has its time in the block.
  while (race.checkpoints.size() < k) {
    const size_t i = race.checkpoints.size();
    StoredCheckpoint checkpoint;
    checkpoint.time = ReadI32(current, kOffCheckpointTimes + 4 * i);
    const int32_t previous = i == 0 ? 0 : ReadI32(current, kOffCheckpointTimes + 4 * (i - 1));
    checkpoint.sector = static_cast<int32_t>(static_cast<uint32_t>(checkpoint.time) - static_cast<uint32_t>(previous));
    race.checkpoints.push_back(checkpoint);
  }
  race.checkpoints[k - 1].speed = ReadI32(current, kOffSpeed);
  // Any update of the race tells the game's clock at its start; the latest is kept, since the
  // start's own update may still carry the previous race's time.
  race.gameClockAtStart = GameClockAtStart(current);
}

// The counts of the race as they stand at its end, then the race to the keeper.
static void HandOverRace(const RaceLogEntry* logEntry) {
  Monitor.RaceUnderWay = false;
  StoredRace& race = Monitor.Race;
  race.topSpeed = RaceStats.TopSpeed;
  race.rumbles = RaceStats.RumbleCount;
  race.gearChanges = RaceStats.GearChanges;
  race.brakesUsed = RaceStats.BrakesUsed;
  race.fullSpeedMs = RaceStats.FullSpeedTotal;
  race.wheelSlipMs = RaceStats.WheelSlipTotal;
  TakeRaceTrace(race.trace);
  // The row that shows the race, found by its number (sorting may have moved it).
  race.tableRowId.reset();
  const int row = Monitor.RaceWithoutRow ? -1 : FindRecordingRow(Outputs.RaceTable, Monitor.RaceNumber);
  if (row >= 0) race.tableRowId = Outputs.RaceTable->RowId(row);
  Outputs.Races->KeepRace(race, logEntry);
}

void KeepEndedRace(const TelemetryBlock& current, bool complete, const RaceLogEntry* logEntry) {
  EndRaceTrace(complete);
  if (!Outputs.Races) return;
  if (!Monitor.RaceUnderWay) {
    // A finish of a race whose start came before monitoring began: what the block still
    // holds of it, dated by its finish less its race time.
    if (!complete) return;
    LocalTime at = Outputs.LocalClock ? Outputs.LocalClock->Now() : LocalTime{};
    at.utcMs -= ReadI32(current, kOffRaceTime);
    BeginRaceFacts(current, at);
    NoteRaceCheckpoint(current, ReadU32(current, kOffCheckpointCount));
  }
  StoredRace& race = Monitor.Race;
  race.complete = complete;
  // Only a finish's update still holds the race's own time and respawns.
  if (complete) {
    race.respawns = ReadI32(current, kOffRespawns);
    race.raceTime = ReadI32(current, kOffRaceTime);
    race.gameClockAtStart = GameClockAtStart(current);
  }
  HandOverRace(logEntry);
}

void KeepRaceUnderWayAtExit() {
  EndRaceTrace(false);
  if (!Monitor.RaceUnderWay || !Outputs.Races) return;
  Monitor.Race.complete = false;
  HandOverRace(nullptr);
}

void LoadRememberedBests(const TelemetryBlock& current) {
  if (!Outputs.Races) return;
  std::vector<MapBests> bests;
  const std::string player = ReadU32(current, kOffInterfaceVersion) >= 3 ? SlotText(current, kPlayerNameSlot) : "";
  Outputs.Races->LoadMapBests(SlotText(current, kMapIdentifierSlot), player, bests);
  RememberMapBests(std::move(bests));
  RefreshBestTimes(Outputs.RaceTable);
}
