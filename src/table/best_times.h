// The best times of the race table: which cells hold the best sector, checkpoint and race
// times and the best top speed among the complete races, which of them equal or beat the best
// of all time (the map's remembered bests merged with this sitting's races), and whether the
// race being driven is ahead of or behind the reference race at each checkpoint: the best
// complete race of the session, or the personal best of all time (View > Compare With).
//
// Only plausible races compete (IsPlausibleRace): a race whose times cannot be real keeps its
// cells but sets no best, reference, optimal or possible time.
//
// The numbers are kept beside the list view, per row, under the row's own identity (which a
// sort, a new label or another row's removal leaves alone), so nothing is read back from the
// cell texts. They are worked out again when the rows change (a race completes, rows go), not
// when the table is drawn: drawing only looks a cell's mark up.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/race_history.h"
#include "table/table_model.h"

// What a cell holds, as far as the best times go.
enum class TimeKind : uint8_t { None, Sector, Checkpoint, RaceTime, TopSpeed };
struct CellValue {
  TimeKind kind = TimeKind::None;
  int checkpoint = 0;  // k of "Sector k" and "CP k"; 0 for the others
  int32_t value = 0;   // milliseconds, or km/h for the top speed
};

// Best: the session's best in its column. AllTimeBest: equals or beats the best of all time for
// its column's meaning, among races with as many checkpoints as a remembered group.
enum class CellMark : uint8_t { None, Best, Ahead, Behind, AllTimeBest };

// One race's row.
struct RaceRecord {
  uint32_t rowId = 0;
  bool running = false;   // the race being driven: its cells are marked ahead or behind
  bool complete = false;  // finished with its last checkpoint: its times take part in the best
  bool plausible = true;  // its times so far can be real (IsPlausibleRace); only then it competes
  int32_t raceTime = 0;
  // Per checkpoint k (index k - 1) the sector and checkpoint times, when recorded.
  std::vector<int32_t> sectors;
  std::vector<int32_t> checkpoints;
  std::vector<bool> recorded;
  int lastCheckpoint = 0;  // the checkpoint recorded last
  // Per column the value written there and how it is drawn.
  std::vector<CellValue> cells;
  std::vector<CellMark> marks;
};

struct BestTimesState {
  std::vector<RaceRecord> races;                 // in the order their rows came
  std::unordered_map<uint32_t, size_t> byRowId;  // row identity to index in races
  std::vector<CellValue> columns;                // what each column's title names

  // The map's bests from earlier sittings, one per checkpoint count (RememberMapBests).
  std::vector<MapBests> remembered;
  // Worked out again whenever the complete races, the remembered bests or the choice of
  // reference change:
  int checkpointCount = 0;  // the map's as driven now: the last complete race's, else the remembered one stored last
  bool hasAllTime = false;  // something is remembered for that checkpoint count
  MapBests allTime;         // then: the remembered bests merged with this sitting's races of that count
  bool hasReference = false;
  bool referenceIsPersonalBest = false;  // the personal best, or else the session's best race
  RaceRecord reference;                  // the race the driven one is measured against

  // Read-outs for the status bar.
  bool hasBestRace = false;
  int32_t bestRaceTime = 0;  // the reference's race time
  bool hasOptimal = false;
  int32_t optimal = 0;  // the sum of the session's best sector times
  bool hasDelta = false;
  int deltaCheckpoint = 0;
  int32_t delta = 0;  // the driven race's checkpoint time less the reference's, negative when ahead
  bool hasPossible = false;
  int32_t possible = 0;  // the driven race's time at its last checkpoint plus the gold sectors to come
  bool hasSumOfBest = false;
  int32_t sumOfBest = 0;  // the sum of the gold sectors of all time
};
extern BestTimesState BestTimes;

// Back to no rows and no columns. What is remembered of the map stays.
void ForgetBestTimes();

// What the store remembers of the map being driven, one entry per checkpoint count; empty
// when nothing is (a new map). Entries without a personal best and values that cannot be real
// are left out. Like the rows' own changes, the marks follow at the next RefreshBestTimes.
void RememberMapBests(std::vector<MapBests> history);
// Nothing remembered any more (another map is loaded). The marks follow at the next RefreshBestTimes.
void ForgetMapBests();

// A race starts in `row`; the race driven before it, if any, is driven no more.
void StartRunningRace(TableModel* table, int row);
// The race being driven passed checkpoint k (1-based) with these times.
void NoteCheckpoint(int k, int32_t sector, int32_t checkpoint);
// The race being driven ended, complete with its race time or not; the best times follow.
void EndRunningRace(TableModel* table, bool complete, int32_t raceTime);
// A cell of the race being recorded went into (row, column), or only titled the column when
// row is -1.
void NoteRaceCell(TableModel* table, int row, int column, const CellValue& value);
// The row with this identity was removed. The marks of the others, the reference and the
// read-outs stay as they are until the next RefreshBestTimes.
void ForgetRowId(uint32_t rowId);
// Works the best times and every mark out again from the numbers kept and the remembered
// bests, and repaints the rows whose marks changed.
void RefreshBestTimes(TableModel* table);

// Whether any cell of the row with this identity is drawn marked.
bool RowHasMarks(uint32_t rowId);
// How the cell (row with this identity, column) is drawn.
CellMark MarkOfCell(uint32_t rowId, int column);
// The same by position, for tests and callers without the identity at hand.
CellMark MarkOfCellAt(TableModel* table, int row, int column);
