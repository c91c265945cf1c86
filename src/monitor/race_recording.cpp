#include "monitor/race_recording.h"

#include "monitor/format.h"
#include "monitor/monitor.h"
#include "monitor/pace.h"
#include "monitor/race_facts.h"
#include "monitor/race_stats.h"
#include "monitor/race_trace_recording.h"
#include "base/settings_values.h"
#include "table/race_log.h"
#include "table/race_table.h"

// The rows of the race table follow three fields: RaceState, CheckpointCount and
// MapIdentifier. Each step keeps the lastSeen copy of its field. Cells are written at the
// table's moving column cursor, so the order of the writes below is the column layout:
// Race, the information cells, per checkpoint its sector, time and speed, then the summary.

namespace {

bool ColumnOn(uint32_t bit) { return (Settings.Columns & bit) != 0; }

// 32-bit counters wrap like every integer of the block instead of overflowing.
int32_t Wrapped(int32_t value, int32_t step) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(step));
}
int32_t WrappedDifference(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// One cell of the race being recorded. A race whose row could not be added, or whose row was
// removed as incomplete, has no row of its own; its cells must not land in the previous
// race's row, so they are dropped until the next race start.
void WriteRaceCell(const char16_t* title, const char16_t* text, const CellValue& value = CellValue{}) {
  if (Monitor.RaceWithoutRow) return;
  SetRaceValueCell(Outputs.RaceTable, Monitor.RaceNumber, title, text, value);
}

void WriteTextCell(const char16_t* title, const TelemetryBlock& current, TextSlot slot) {
  char16_t text[kTextUnits];
  ReadText(current, slot, text);
  WriteRaceCell(title, text);
}

void WriteNumberCell(const char16_t* title, const char16_t* format, int32_t value) {
  char16_t text[kTextUnits];
  FormatText(text, kTextUnits, format, value);
  WriteRaceCell(title, text);
}

void FormatDateCell(char16_t (&text)[kTextUnits], const LocalTime& at) {
  FormatText(text, kTextUnits, u"%02u-%02u-%02u", at.year, at.month, at.day);
}
void FormatTimeCell(char16_t (&text)[kTextUnits], const LocalTime& at) {
  FormatText(text, kTextUnits, u"%02u:%02u:%02u", at.hour, at.minute, at.second);
}

void RaceStart(const TelemetryBlock& current) {
  ResetRaceStats(current);
  Monitor.ShownLap = 1;
  ShowLap(1, ReadU32(current, kOffLapsPerRace));

  const int row = AddRaceRow(Outputs.RaceTable, Wrapped(Monitor.RaceNumber, 1));
  const bool added = row != -1;
  if (added) Monitor.RaceNumber = Wrapped(Monitor.RaceNumber, 1);
  Monitor.RaceWithoutRow = !added;
  StartRunningRace(Outputs.RaceTable, row);
  ShowPace();

  if (ColumnOn(kColumnMapIdentifier)) WriteTextCell(u"Map Identifier", current, kMapIdentifierSlot);
  if (ColumnOn(kColumnMapName)) WriteTextCell(u"Map Name", current, kMapNameSlot);
  if (ColumnOn(kColumnPlayerModel)) WriteTextCell(u"Player Model", current, kPlayerModelSlot);
  // Both cells come from one reading, so they never straddle a midnight; the race log and the
  // race store date the race by the same reading. Without either column, a log or a store the
  // clock is not asked.
  LocalTime now{};
  if (Outputs.LocalClock && (ColumnOn(kColumnDate) || ColumnOn(kColumnTime) || Outputs.Races)) {
    now = Outputs.LocalClock->Now();
  }
  Monitor.RaceStartTime = now;
  BeginRaceFacts(current, now);
  BeginRaceTrace();
  char16_t text[kTextUnits];
  if (ColumnOn(kColumnDate)) {
    FormatDateCell(text, now);
    WriteRaceCell(u"Date", text);
  }
  if (ColumnOn(kColumnTime)) {
    FormatTimeCell(text, now);
    WriteRaceCell(u"Time", text);
  }
}

// A finished race's line for the race log, as its row shows it now, with the cells this race
// wrote: the columns left of the cursor, the summary being the race's last write. False when
// the race goes into no log.
bool MakeFinishedRaceLogEntry(const TelemetryBlock& current, RaceLogEntry& entry) {
  TableModel* table = Outputs.RaceTable;
  if (!Settings.KeepRaceLog || !Outputs.Races || !table || Monitor.RaceWithoutRow) return false;
  const int row = FindRecordingRow(table, Monitor.RaceNumber);
  if (row == -1) return false;
  // A race that was already running when monitoring began is dated by its finish.
  LocalTime at = Monitor.RaceStartTime;
  if (at.year == 0 && Outputs.LocalClock) at = Outputs.LocalClock->Now();
  RaceLogInfo info;
  FormatDateCell(info.Date, at);
  FormatTimeCell(info.Time, at);
  ReadText(current, kMapIdentifierSlot, info.MapIdentifier);
  ReadText(current, kMapNameSlot, info.MapName);
  ReadText(current, kPlayerModelSlot, info.PlayerModel);
  return MakeRaceLogEntry(table, row, ColumnCursor, info, entry);
}

// Leaving Running after a start: a finish or a restart. Only the first departure is judged.
void RaceEnd(const SnapshotPair& pair) {
  if (RaceStats.FinishTransitions == 0) {
    // The finish line is the last checkpoint: a complete race's count rises in this very
    // update. lastSeen still holds the previous count, as the checkpoint step comes later.
    if (ReadU32(pair.current, kOffCheckpointCount) > ReadU32(pair.lastSeen, kOffCheckpointCount)) {
      Monitor.SummaryPending = true;
      CloseOpenIntervals(pair.current);
    } else if (Settings.AutoDelete != 0 && Outputs.RaceTable && !Monitor.RaceWithoutRow) {
      const int row = FindRaceRow(Outputs.RaceTable, Monitor.RaceNumber);
      if (row != -1 && DeleteRaceRow(Outputs.RaceTable, row)) {
        // The next race reuses the number of the one removed. The removed race may still pass
        // checkpoints (its finish, or a run on from Finished); RaceNumber now names the
        // previous race, so those cells go nowhere.
        if (Monitor.RaceNumber > 0) Monitor.RaceNumber -= 1;
        Monitor.RaceWithoutRow = true;
      }
    }
    // A complete race runs on until its summary: its finishing checkpoint is still to come.
    if (!Monitor.SummaryPending) {
      EndRunningRace(Outputs.RaceTable, false, 0);
      ShowPace();
      KeepEndedRace(pair.current, false, nullptr);
    }
  }
  RaceStats.FinishTransitions = Wrapped(RaceStats.FinishTransitions, 1);
}

}  // namespace

void RaceStateStep(SnapshotPair& pair) {
  // While no model is assigned the transition stays open: RaceState is not copied, so it is
  // seen again, against the same old value, in the first update with a real model.
  if (IsUnassigned(pair.current, kPlayerModelSlot)) return;

  const int32_t before = ReadI32(pair.lastSeen, kOffRaceState);
  const int32_t now = ReadI32(pair.current, kOffRaceState);
  if ((before == kRaceRunning || before == kRaceFinished) && now == kRaceBeforeStart) {
    Monitor.ShownLap = 0;
    ShowLap(0, ReadU32(pair.current, kOffLapsPerRace));
  }
  if (before == kRaceBeforeStart && now == kRaceRunning) RaceStart(pair.current);
  if (before == kRaceRunning && (now == kRaceBeforeStart || now == kRaceFinished)) RaceEnd(pair);

  CopyField(pair, kOffRaceState, 4);
}

void CheckpointCellsStep(SnapshotPair& pair) {
  const TelemetryBlock& current = pair.current;
  const uint32_t k = ReadU32(current, kOffCheckpointCount);
  // Only a new highest checkpoint within the 125 times of the block, and nothing after a
  // second race end (the first one may be the finish, whose checkpoint still belongs here).
  if (k < 1 || k > kCheckpointTimesCount || k <= RaceStats.HighestCheckpoint || RaceStats.FinishTransitions > 1) {
    return;
  }
  const int32_t time = ReadI32(current, kOffCheckpointTimes + 4 * (k - 1));
  const int32_t previous = k == 1 ? 0 : ReadI32(current, kOffCheckpointTimes + 4 * (k - 2));
  const int number = static_cast<int>(k);
  const int32_t sector = WrappedDifference(time, previous);
  // Kept whichever columns are on, so that the pace and the optimal time do not depend on them.
  NoteCheckpoint(number, sector, time);
  NoteRaceCheckpoint(current, k);
  NoteTraceCheckpoint(k);
  char16_t title[kTextUnits];
  char16_t text[kTextUnits];
  if (ColumnOn(kColumnSectorTimes)) {
    FormatText(title, kTextUnits, u"Sector %d", number);
    FormatRaceTime(text, sector);
    WriteRaceCell(title, text, CellValue{TimeKind::Sector, number, sector});
  }
  if (ColumnOn(kColumnCheckpointTimes)) {
    FormatText(title, kTextUnits, u"CP %d", number);
    FormatRaceTime(text, time);
    WriteRaceCell(title, text, CellValue{TimeKind::Checkpoint, number, time});
  }
  if (ColumnOn(kColumnCheckpointSpeeds)) {
    FormatText(title, kTextUnits, u"Speed CP%d", number);
    FormatSpeed(text, ReadI32(current, kOffSpeed));
    WriteRaceCell(title, text);
  }
  ShowPace();
}

void CheckpointBookkeepingStep(SnapshotPair& pair) {
  // The count reached by the latest rise, not a running maximum: after 5, 0, a rise to 1 makes 1.
  const uint32_t k = ReadU32(pair.current, kOffCheckpointCount);
  if (k > ReadU32(pair.lastSeen, kOffCheckpointCount)) RaceStats.HighestCheckpoint = k;
  CopyField(pair, kOffCheckpointCount, 4);
}

void MapIdentifierStep(SnapshotPair& pair) {
  if (!IsUnassigned(pair.current, kMapIdentifierSlot)) {
    // A race under way on the map left behind ends unfinished.
    KeepEndedRace(pair.current, false, nullptr);
    if (ClearRaceTable(Outputs.RaceTable) != 0) Monitor.RaceNumber = 0;
    // Another map's bests are no reference here; the new map's come from the store, if it has any.
    ForgetMapBests();
    Monitor.ShownLap = 0;
    ShowLap(0, ReadU32(pair.current, kOffLapsPerRace));
    LoadRememberedBests(pair.current);
    ShowPace();
  }
  // "Unassigned" is remembered too, so the next real identifier counts as a change.
  CopyField(pair, kMapIdentifierSlot);
}

void SummaryStep(SnapshotPair& pair) {
  Monitor.SummaryPending = false;
  const TelemetryBlock& current = pair.current;
  const int32_t raceTime = ReadI32(current, kOffRaceTime);
  char16_t text[kTextUnits];
  if (ColumnOn(kColumnRaceTime)) {
    FormatRaceTime(text, raceTime);
    WriteRaceCell(u"Race Time", text, CellValue{TimeKind::RaceTime, 0, raceTime});
  }
  if (ColumnOn(kColumnTopSpeed)) {
    FormatSpeed(text, RaceStats.TopSpeed);
    WriteRaceCell(u"Top Speed", text, CellValue{TimeKind::TopSpeed, 0, RaceStats.TopSpeed});
  }
  if (ColumnOn(kColumnRespawns)) WriteNumberCell(u"Respawns", u"%d", ReadI32(current, kOffRespawns));
  if (ColumnOn(kColumnRumbles)) WriteNumberCell(u"Rumbles", u"%d", RaceStats.RumbleCount);
  if (ColumnOn(kColumnGearchanges)) WriteNumberCell(u"Gearchanges", u"%d", RaceStats.GearChanges);
  if (ColumnOn(kColumnBrakesUsed)) WriteNumberCell(u"Brakes Used", u"%d", RaceStats.BrakesUsed);
  if (ColumnOn(kColumnFullspeed)) {
    WriteNumberCell(u"Fullspeed", u"%d %%", PercentOfRaceTime(RaceStats.FullSpeedTotal, raceTime));
  }
  if (ColumnOn(kColumnWheelSlip)) {
    WriteNumberCell(u"Wheel Slip", u"%d %%", PercentOfRaceTime(RaceStats.WheelSlipTotal, raceTime));
  }
  EndRunningRace(Outputs.RaceTable, true, raceTime);
  ShowPace();
  RaceLogEntry entry;
  const bool logged = MakeFinishedRaceLogEntry(current, entry);
  KeepEndedRace(current, true, logged ? &entry : nullptr);
}
