// The best times of the race table, worked out from the numbers kept per row and the map's
// remembered bests.
#include "table/best_times.h"

#include "base/settings_values.h"

BestTimesState BestTimes;

namespace {

bool Recorded(const RaceRecord& race, int k) {
  return k >= 1 && k <= static_cast<int>(race.recorded.size()) && race.recorded[k - 1];
}

bool SameTitle(const CellValue& a, const CellValue& b) { return a.kind == b.kind && a.checkpoint == b.checkpoint; }

int CheckpointCountOf(const RaceRecord& race) { return static_cast<int>(race.recorded.size()); }

// A complete race whose times can be real: the only kind that sets a best or a reference.
bool Competes(const RaceRecord& race) { return race.complete && race.plausible; }

// Whether the times recorded so far can be real: the checkpoints the race passed (one already
// under way when monitoring began lacks the first ones) and the sectors that end at them.
bool TimesPlausible(const RaceRecord& race) {
  std::vector<int32_t> passed;
  for (size_t i = 0; i < race.recorded.size(); ++i) {
    if (!race.recorded[i]) continue;
    if (race.sectors[i] <= 0) return false;
    passed.push_back(race.checkpoints[i]);
  }
  return IsPlausibleRace(race.complete, race.raceTime, passed.data(), passed.size());
}

// The session's best race: the competing race with the smallest race time (the earliest of
// equals), whatever its checkpoint count. The optimal time follows its count.
const RaceRecord* SessionBestRace() {
  const RaceRecord* best = nullptr;
  for (const RaceRecord& race : BestTimes.races) {
    if (Competes(race) && (!best || race.raceTime < best->raceTime)) best = &race;
  }
  return best;
}

const MapBests* RememberedFor(int count) {
  if (count < 1) return nullptr;
  for (const MapBests& group : BestTimes.remembered) {
    if (group.checkpointCount == count) return &group;
  }
  return nullptr;
}

// The map's checkpoint count as it is driven now: the last complete race's, else that of the
// remembered personal best stored last (a map edited between sittings leaves older counts).
int CurrentCheckpointCount() {
  for (auto race = BestTimes.races.rbegin(); race != BestTimes.races.rend(); ++race) {
    if (Competes(*race)) return CheckpointCountOf(*race);
  }
  const MapBests* latest = nullptr;
  for (const MapBests& group : BestTimes.remembered) {
    if (!latest || group.personalBestId > latest->personalBestId) latest = &group;
  }
  return latest ? latest->checkpointCount : 0;
}

void KeepLower(std::vector<bool>& has, std::vector<int32_t>& best, size_t i, int32_t value) {
  if (!has[i] || value < best[i]) best[i] = value;
  has[i] = true;
}

// A remembered group as far as it can be real: a plausible personal best with exactly its
// checkpoint count of times (which also bounds what a damaged store can make us hold), and
// positive bests no slower than the personal best's own.
bool KeepRealBests(MapBests& group) {
  const size_t count = static_cast<size_t>(group.checkpointCount > 0 ? group.checkpointCount : 0);
  if (count == 0 || !group.hasPersonalBest || group.personalBestCheckpoints.size() != count ||
      !IsPlausibleRace(true, group.personalBestTime, group.personalBestCheckpoints.data(), count))
    return false;
  group.bestSectors.resize(count, 0);
  group.hasBestSector.resize(count, false);
  group.bestCheckpoints.resize(count, 0);
  group.hasBestCheckpoint.resize(count, false);
  for (size_t i = 0; i < count; ++i) {
    if (group.bestSectors[i] <= 0) group.hasBestSector[i] = false;
    if (group.bestCheckpoints[i] <= 0) group.hasBestCheckpoint[i] = false;
    const int32_t checkpoint = group.personalBestCheckpoints[i];
    KeepLower(group.hasBestSector, group.bestSectors, i, checkpoint - (i == 0 ? 0 : group.personalBestCheckpoints[i - 1]));
    KeepLower(group.hasBestCheckpoint, group.bestCheckpoints, i, checkpoint);
  }
  if (group.bestTopSpeed <= 0) group.hasBestTopSpeed = false;
  return true;
}

// The remembered bests of one checkpoint count merged with this sitting's competing races of
// that count; `fastest` is the sitting's race that holds the personal best, if one does.
MapBests MergedWithSitting(const MapBests& remembered, const RaceRecord** fastest) {
  MapBests merged = remembered;
  *fastest = nullptr;
  const size_t count = static_cast<size_t>(remembered.checkpointCount);
  for (const RaceRecord& race : BestTimes.races) {
    if (!Competes(race) || race.recorded.size() != count) continue;
    if (race.raceTime < merged.personalBestTime) {
      merged.personalBestTime = race.raceTime;
      merged.personalBestCheckpoints = race.checkpoints;
      merged.personalBestId = 0;  // not stored yet
      *fastest = &race;
    }
    for (size_t i = 0; i < count; ++i) {
      if (!race.recorded[i]) continue;
      KeepLower(merged.hasBestSector, merged.bestSectors, i, race.sectors[i]);
      KeepLower(merged.hasBestCheckpoint, merged.bestCheckpoints, i, race.checkpoints[i]);
    }
    for (const CellValue& cell : race.cells) {
      if (cell.kind != TimeKind::TopSpeed) continue;
      if (!merged.hasBestTopSpeed || cell.value > merged.bestTopSpeed) merged.bestTopSpeed = cell.value;
      merged.hasBestTopSpeed = true;
    }
  }
  return merged;
}

// The personal best as a race to measure against.
RaceRecord RaceOfPersonalBest(const MapBests& bests) {
  RaceRecord race;
  race.complete = true;
  race.raceTime = bests.personalBestTime;
  race.checkpoints = bests.personalBestCheckpoints;
  race.recorded.assign(race.checkpoints.size(), true);
  race.sectors.resize(race.checkpoints.size());
  for (size_t i = 0; i < race.checkpoints.size(); ++i) {
    race.sectors[i] = race.checkpoints[i] - (i == 0 ? 0 : race.checkpoints[i - 1]);
  }
  return race;
}

// Whether a cell equals or beats the best of all time for its meaning. Only what the history
// knows has such a best: `remembered` is the group, `merged` the same with this sitting's races.
bool EqualsOrBeatsAllTime(const MapBests& remembered, const MapBests& merged, const CellValue& cell) {
  const size_t i = static_cast<size_t>(cell.checkpoint > 0 ? cell.checkpoint - 1 : 0);
  const bool inRange = cell.checkpoint >= 1 && i < remembered.hasBestSector.size();
  switch (cell.kind) {
    case TimeKind::Sector:
      return inRange && remembered.hasBestSector[i] && cell.value <= merged.bestSectors[i];
    case TimeKind::Checkpoint:
      return inRange && remembered.hasBestCheckpoint[i] && cell.value <= merged.bestCheckpoints[i];
    case TimeKind::RaceTime:
      return remembered.hasPersonalBest && cell.value <= merged.personalBestTime;
    case TimeKind::TopSpeed:
      return remembered.hasBestTopSpeed && cell.value >= merged.bestTopSpeed;
    default:
      return false;
  }
}

// Ahead or behind the reference race at the cell's checkpoint; a tie counts as on pace.
CellMark PaceMark(const CellValue& cell) {
  const RaceRecord* reference = BestTimes.hasReference ? &BestTimes.reference : nullptr;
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

// A cell of the race being driven: a best of all time, or ahead or behind the reference; nothing
// once its times cannot be real. It is measured against the map as driven now.
CellMark RunningMark(const RaceRecord& race, const CellValue& cell) {
  if (!race.plausible) return CellMark::None;
  const MapBests* remembered = RememberedFor(BestTimes.checkpointCount);
  if (remembered && EqualsOrBeatsAllTime(*remembered, BestTimes.allTime, cell)) return CellMark::AllTimeBest;
  return PaceMark(cell);
}

RaceRecord* RunningRace() {
  for (RaceRecord& race : BestTimes.races) {
    if (race.running) return &race;
  }
  return nullptr;
}

int32_t ClampedTime(int64_t time) { return int32_t(time > INT32_MAX ? INT32_MAX : time < INT32_MIN ? INT32_MIN : time); }

// The difference at the driven race's last checkpoint, and the best time it can still make.
void UpdateRunningReadOuts(const RaceRecord& running) {
  const int k = running.lastCheckpoint;
  const RaceRecord& reference = BestTimes.reference;
  BestTimes.hasDelta = running.plausible && BestTimes.hasReference && Recorded(running, k) && Recorded(reference, k);
  if (BestTimes.hasDelta) {
    BestTimes.deltaCheckpoint = k;
    BestTimes.delta = ClampedTime(int64_t(running.checkpoints[k - 1]) - reference.checkpoints[k - 1]);
  }
  BestTimes.hasPossible = false;
  const MapBests& allTime = BestTimes.allTime;
  if (!running.plausible || !BestTimes.hasAllTime || !Recorded(running, k) || k > allTime.checkpointCount) return;
  int64_t possible = running.checkpoints[k - 1];
  for (size_t i = size_t(k); i < size_t(allTime.checkpointCount); ++i) {
    if (!allTime.hasBestSector[i]) return;
    possible += allTime.bestSectors[i];
  }
  if (possible > INT32_MAX) return;
  BestTimes.hasPossible = true;
  BestTimes.possible = int32_t(possible);
}

RaceRecord& RecordOf(uint32_t rowId) {
  auto found = BestTimes.byRowId.find(rowId);
  if (found != BestTimes.byRowId.end()) return BestTimes.races[found->second];
  BestTimes.byRowId[rowId] = BestTimes.races.size();
  BestTimes.races.push_back(RaceRecord{});
  BestTimes.races.back().rowId = rowId;
  return BestTimes.races.back();
}

// The sum of the best sector times over the session best race's checkpoints, among the
// competing races with as many; none when a sector has no time in any of them.
void UpdateOptimal(const RaceRecord* sessionBest) {
  BestTimes.hasOptimal = false;
  if (!sessionBest || sessionBest->recorded.empty()) return;
  const size_t count = sessionBest->recorded.size();
  int64_t sum = 0;
  for (size_t i = 0; i < count; ++i) {
    bool found = false;
    int32_t best = 0;
    for (const RaceRecord& race : BestTimes.races) {
      if (!Competes(race) || race.recorded.size() != count || !race.recorded[i]) continue;
      if (!found || race.sectors[i] < best) best = race.sectors[i];
      found = true;
    }
    if (!found) return;
    sum += best;
  }
  BestTimes.hasOptimal = true;
  BestTimes.optimal = ClampedTime(sum);
}

// The bests of all time, the reference and the read-outs, from the competing races, the
// remembered bests and the choice of reference.
void UpdateReferences() {
  BestTimes.checkpointCount = CurrentCheckpointCount();
  const MapBests* remembered = RememberedFor(BestTimes.checkpointCount);
  const RaceRecord* fastest = nullptr;
  BestTimes.hasAllTime = remembered != nullptr;
  BestTimes.allTime = remembered ? MergedWithSitting(*remembered, &fastest) : MapBests{};
  const RaceRecord* sessionBest = SessionBestRace();
  // With nothing remembered for the map as driven now, the personal best is the session's.
  BestTimes.referenceIsPersonalBest = BestTimes.hasAllTime && Settings.CompareWith == kComparePersonalBest;
  if (BestTimes.referenceIsPersonalBest) {
    BestTimes.reference = fastest ? *fastest : RaceOfPersonalBest(BestTimes.allTime);
  } else {
    BestTimes.reference = sessionBest ? *sessionBest : RaceRecord{};
  }
  BestTimes.hasReference = BestTimes.referenceIsPersonalBest || sessionBest;
  BestTimes.hasBestRace = BestTimes.hasReference;
  BestTimes.bestRaceTime = BestTimes.hasReference ? BestTimes.reference.raceTime : 0;
  UpdateOptimal(sessionBest);
  BestTimes.hasSumOfBest = BestTimes.hasAllTime && SumOfBest(BestTimes.allTime, BestTimes.sumOfBest);
  if (const RaceRecord* running = RunningRace()) {
    UpdateRunningReadOuts(*running);
  } else {
    BestTimes.hasPossible = false;
  }
}

// The bests of all time of the races with one checkpoint count, worked out once per count in a
// refresh: a map edited during the sitting has races of two counts.
struct AllTimeOfCount {
  int count;
  const MapBests* remembered;  // none: nothing is remembered for that count
  MapBests merged;
};
const AllTimeOfCount& AllTimeFor(std::vector<AllTimeOfCount>& found, int count) {
  for (const AllTimeOfCount& allTime : found) {
    if (allTime.count == count) return allTime;
  }
  const MapBests* remembered = RememberedFor(count);
  const RaceRecord* fastest = nullptr;
  found.push_back(AllTimeOfCount{count, remembered, remembered ? MergedWithSitting(*remembered, &fastest) : MapBests{}});
  return found.back();
}

}  // namespace

void ForgetBestTimes() {
  std::vector<MapBests> remembered = std::move(BestTimes.remembered);
  BestTimes = BestTimesState{};
  BestTimes.remembered = std::move(remembered);
  UpdateReferences();
}

void RememberMapBests(std::vector<MapBests> history) {
  BestTimes.remembered.clear();
  for (MapBests& group : history) {
    if (KeepRealBests(group) && !RememberedFor(group.checkpointCount)) BestTimes.remembered.push_back(std::move(group));
  }
  UpdateReferences();
}

void ForgetMapBests() {
  BestTimes.remembered.clear();
  UpdateReferences();
}

void StartRunningRace(TableModel* table, int row) {
  if (RaceRecord* before = RunningRace()) {
    before->running = false;
    // A race being driven holds only pace marks and bests of all time, which it now loses.
    bool changed = false;
    for (CellMark& mark : before->marks) {
      changed = changed || mark != CellMark::None;
      mark = CellMark::None;
    }
    if (table && changed) table->RepaintRow(before->rowId);
  }
  BestTimes.hasDelta = false;
  BestTimes.hasPossible = false;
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
  race->plausible = TimesPlausible(*race);
  UpdateRunningReadOuts(*race);
}

void EndRunningRace(TableModel* table, bool complete, int32_t raceTime) {
  if (RaceRecord* race = RunningRace()) {
    race->running = false;
    race->complete = complete;
    race->raceTime = raceTime;
    race->plausible = TimesPlausible(*race);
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
    race.marks[column] = race.running ? RunningMark(race, value) : CellMark::None;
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
  UpdateReferences();

  // Per column the best value among the competing races' cells that hold what its title names.
  const size_t columns = BestTimes.columns.size();
  std::vector<bool> hasBest(columns, false);
  std::vector<int32_t> best(columns, 0);
  for (const RaceRecord& race : BestTimes.races) {
    if (!Competes(race)) continue;
    for (size_t c = 0; c < race.cells.size() && c < columns; ++c) {
      const CellValue& cell = race.cells[c];
      if (cell.kind == TimeKind::None || !SameTitle(cell, BestTimes.columns[c])) continue;
      const bool better = cell.kind == TimeKind::TopSpeed ? cell.value > best[c] : cell.value < best[c];
      if (!hasBest[c] || better) best[c] = cell.value;
      hasBest[c] = true;
    }
  }
  std::vector<AllTimeOfCount> allTimes;
  for (RaceRecord& race : BestTimes.races) {
    bool changed = false;
    for (size_t c = 0; c < race.cells.size(); ++c) {
      const CellValue& cell = race.cells[c];
      CellMark mark = CellMark::None;
      if (race.running) {
        mark = RunningMark(race, cell);
      } else if (Competes(race) && c < columns && cell.kind != TimeKind::None && SameTitle(cell, BestTimes.columns[c])) {
        const AllTimeOfCount& allTime = AllTimeFor(allTimes, CheckpointCountOf(race));
        if (allTime.remembered && EqualsOrBeatsAllTime(*allTime.remembered, allTime.merged, cell)) {
          mark = CellMark::AllTimeBest;
        } else if (hasBest[c] && cell.value == best[c]) {
          mark = CellMark::Best;
        }
      }
      changed = changed || race.marks[c] != mark;
      race.marks[c] = mark;
    }
    // Only the rows whose marks changed: a table of many rows is slow to draw. A removed row
    // may have held marks: the rows below it move up and are drawn anyway.
    if (table && changed) table->RepaintRow(race.rowId);
  }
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
