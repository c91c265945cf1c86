// The race chart's races as the program has them: the table's rows and their races in the race
// store, the personal and session bests that View > Compare With knows, and the race under way
// with its trace so far. The chart's placement is kept in the registry ("ChartPlacement").
#pragma once
#include "chart/win32/chart_source.h"

class RaceChartSource : public ChartSource {
 public:
  int RowCount() override;
  std::u16string RowName(int row) override;
  void LoadRow(int row, ChartRace& race) override;
  void LoadPersonalBest(ChartRace& race) override;
  void LoadSessionBest(ChartRace& race) override;
  void LoadRaceUnderWay(ChartRace& race) override;
  bool LoadPlacement(WINDOWPLACEMENT& placement) override;
  void SavePlacement(const WINDOWPLACEMENT& placement) override;
  void ModalLoopBegins() override;
};
extern RaceChartSource RaceChartRaces;

// The race with this id in the race store, with its trace, as the chart takes it; not found
// when the store is not open or has no readable race of that id.
void LoadStoredChartRace(int64_t id, ChartRace& race);
