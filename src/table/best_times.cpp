// The best times of the race table, worked out from the numbers kept per row.
#include "table/best_times.h"

BestTimesState BestTimes;

namespace {

// The complete race with the smallest race time (the earliest of equals): the one the driven
// race is measured against, and whose checkpoint count the optimal time follows.
const RaceRecord* ReferenceRace() {
  const RaceRecord* best = nullptr;
  for (const RaceRecord& race : BestTimes.races) {
    if (race.complete && (!best || race.raceTime < best->raceTime)) best = &race;
  }
  return best;
}

bool Recorded(const RaceRecord& race, int k) {
  return k >= 1 && k <= static_cast<int>(race.recorded.size()) && race.recorded[k - 1];
}

bool SameTitle(const CellValue& a, const CellValue& b) { return a.kind == b.kind && a.checkpoint == b.checkpoint; }

// Ahead or behind the reference race at the cell's checkpoint; a tie counts as on pace.
CellMark PaceMark(const CellValue& cell, const RaceRecord* reference) {
  if (!reference || !Recorded(*reference, cell.checkpoint)) return CellMark::None;
  int32_t against;
  if (cell.kind == TimeKind::Sector) {
    against = reference->sectors[cell.checkpoint - 1];
  } else if (cell.kind == TimeKind::Checkpoint) {
    against = reference->checkpoints[cell.checkpoint - 1];
  } else {
    return CellMark::None;
  }
  return cell.value <= against ? CellMark::Ahead : CellMark::Behind;
}

RaceRecord* RunningRace() {
  for (RaceRecord& race : BestTimes.races) {
    if (race.running) return &race;
  }
  return nullptr;
}

void UpdateDelta(const RaceRecord& running, const RaceRecord* reference) {
  const int k = running.lastCheckpoint;
  BestTimes.hasDelta = reference && Recorded(running, k) && Recorded(*reference, k);
  if (!BestTimes.hasDelta) return;
  BestTimes.deltaCheckpoint = k;
  const int64_t delta = int64_t(running.checkpoints[k - 1]) - reference->checkpoints[k - 1];
  BestTimes.delta = int32_t(delta > INT32_MAX ? INT32_MAX : delta < INT32_MIN ? INT32_MIN : delta);
}

RaceRecord& RecordOf(uint32_t rowId) {
  auto found = BestTimes.byRowId.find(rowId);
  if (found != BestTimes.byRowId.end()) return BestTimes.races[found->second];
  BestTimes.byRowId[rowId] = BestTimes.races.size();
  BestTimes.races.push_back(RaceRecord{});
  BestTimes.races.back().rowId = rowId;
  return BestTimes.races.back();
}

// The sum of the best sector times over the reference race's checkpoints, among the complete
// races with as many; none when a sector has no time in any of them.
void UpdateOptimal(const RaceRecord* reference) {
  BestTimes.hasOptimal = false;
  if (!reference || reference->recorded.empty()) return;
  const size_t count = reference->recorded.size();
  int64_t sum = 0;
  for (size_t i = 0; i < count; ++i) {
    bool found = false;
    int32_t best = 0;
    for (const RaceRecord& race : BestTimes.races) {
      if (!race.complete || race.recorded.size() != count || !race.recorded[i]) continue;
      if (!found || race.sectors[i] < best) best = race.sectors[i];
      found = true;
    }
    if (!found) return;
    sum += best;
  }
  BestTimes.hasOptimal = true;
  BestTimes.optimal = int32_t(sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : sum);
}

}  // namespace

void ForgetBestTimes() { BestTimes = BestTimesState{}; }

void StartRunningRace(TableModel* table, int row) {
  if (RaceRecord* before = RunningRace()) {
    before->running = false;
    bool changed = false;
    for (CellMark& mark : before->marks) {
      if (mark == CellMark::Ahead || mark == CellMark::Behind) {
        mark = CellMark::None;
        changed = true;
      }
    }
    if (table && changed) table->RepaintRow(before->rowId);
  }
  BestTimes.hasDelta = false;
  if (!table || row < 0) return;
  RaceRecord& race = RecordOf(table->RowId(row));
  race.running = true;
  race.complete = false;
}

void NoteCheckpoint(int k, int32_t sector, int32_t checkpoint) {
  RaceRecord* race = RunningRace();
  if (!race || k < 1) return;
  if (static_cast<int>(race->recorded.size()) < k) {
    race->recorded.resize(size_t(k), false);
    race->sectors.resize(size_t(k), 0);
    race->checkpoints.resize(size_t(k), 0);
  }
  race->recorded[k - 1] = true;
  race->sectors[k - 1] = sector;
  race->checkpoints[k - 1] = checkpoint;
  race->lastCheckpoint = k;
  UpdateDelta(*race, ReferenceRace());
}

void EndRunningRace(TableModel* table, bool complete, int32_t raceTime) {
  if (RaceRecord* race = RunningRace()) {
    race->running = false;
    race->complete = complete;
    race->raceTime = raceTime;
  }
  RefreshBestTimes(table);
}

void NoteRaceCell(TableModel* table, int row, int column, const CellValue& value) {
  if (!table || column < 0) return;
  // A column retitled to another time changes which cells compete in it; a new column holds
  // no cell yet and changes nothing.
  const bool known = column < static_cast<int>(BestTimes.columns.size());
  if (!known) BestTimes.columns.resize(size_t(column) + 1);
  const bool retitled = known && !SameTitle(BestTimes.columns[column], value);
  BestTimes.columns[column] = CellValue{value.kind, value.checkpoint, 0};
  if (row >= 0) {
    RaceRecord& race = RecordOf(table->RowId(row));
    if (static_cast<int>(race.cells.size()) <= column) {
      race.cells.resize(size_t(column) + 1);
      race.marks.resize(size_t(column) + 1, CellMark::None);
    }
    race.cells[column] = value;
    race.marks[column] = race.running ? PaceMark(value, ReferenceRace()) : CellMark::None;
  }
  if (retitled) RefreshBestTimes(table);
}

void ForgetRowId(uint32_t rowId) {
  auto found = BestTimes.byRowId.find(rowId);
  if (found == BestTimes.byRowId.end()) return;
  BestTimes.races.erase(BestTimes.races.begin() + static_cast<std::ptrdiff_t>(found->second));
  BestTimes.byRowId.clear();
  for (size_t i = 0; i < BestTimes.races.size(); ++i) BestTimes.byRowId[BestTimes.races[i].rowId] = i;
}

void RefreshBestTimes(TableModel* table) {
  const RaceRecord* reference = ReferenceRace();
  BestTimes.hasBestRace = reference != nullptr;
  BestTimes.bestRaceTime = reference ? reference->raceTime : 0;
  UpdateOptimal(reference);

  // Per column the best value among the complete races' cells that hold what its title names.
  const size_t columns = BestTimes.columns.size();
  std::vector<bool> hasBest(columns, false);
  std::vector<int32_t> best(columns, 0);
  for (const RaceRecord& race : BestTimes.races) {
    if (!race.complete) continue;
    for (size_t c = 0; c < race.cells.size() && c < columns; ++c) {
      const CellValue& cell = race.cells[c];
      if (cell.kind == TimeKind::None || !SameTitle(cell, BestTimes.columns[c])) continue;
      const bool better = cell.kind == TimeKind::TopSpeed ? cell.value > best[c] : cell.value < best[c];
      if (!hasBest[c] || better) best[c] = cell.value;
      hasBest[c] = true;
    }
  }
  for (RaceRecord& race : BestTimes.races) {
    bool changed = false;
    for (size_t c = 0; c < race.cells.size(); ++c) {
      const CellValue& cell = race.cells[c];
      CellMark mark = CellMark::None;
      if (race.running) {
        mark = PaceMark(cell, reference);
      } else if (race.complete && c < columns && hasBest[c] && cell.kind != TimeKind::None &&
                 SameTitle(cell, BestTimes.columns[c]) && cell.value == best[c]) {
        mark = CellMark::Best;
      }
      changed = changed || race.marks[c] != mark;
      race.marks[c] = mark;
    }
    // Only the rows whose marks changed: a table of many rows is slow to draw. A removed row
    // may have held marks: the rows below it move up and are drawn anyway.
    if (table && changed) table->RepaintRow(race.rowId);
  }
  if (const RaceRecord* running = RunningRace()) UpdateDelta(*running, reference);
}

bool RowHasMarks(uint32_t rowId) {
  auto found = BestTimes.byRowId.find(rowId);
  if (found == BestTimes.byRowId.end()) return false;
  for (CellMark mark : BestTimes.races[found->second].marks) {
    if (mark != CellMark::None) return true;
  }
  return false;
}

CellMark MarkOfCell(uint32_t rowId, int column) {
  auto found = BestTimes.byRowId.find(rowId);
  if (found == BestTimes.byRowId.end() || column < 0) return CellMark::None;
  const RaceRecord& race = BestTimes.races[found->second];
  return column < static_cast<int>(race.marks.size()) ? race.marks[column] : CellMark::None;
}

CellMark MarkOfCellAt(TableModel* table, int row, int column) {
  if (!table || row < 0 || row >= table->RowCount()) return CellMark::None;
  return MarkOfCell(table->RowId(row), column);
}
