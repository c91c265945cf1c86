// Where the race chart gets its races and keeps its placement: the program's table, race store
// and race under way (the shell's RaceChartSource), or a test's own.
#pragma once
#include <windows.h>

#include <string>

#include "chart/chart_data.h"

class ChartSource {
 public:
  virtual ~ChartSource() = default;
  // The table's rows, in the order it shows them, and how the pickers name each.
  virtual int RowCount() = 0;
  virtual std::u16string RowName(int row) = 0;
  // The races. Each fills `race` whole (found or not, its name, checkpoints and trace).
  virtual void LoadRow(int row, ChartRace& race) = 0;
  virtual void LoadPersonalBest(ChartRace& race) = 0;
  virtual void LoadSessionBest(ChartRace& race) = 0;
  // The race being driven, as far as it went; not found when none is under way.
  virtual void LoadRaceUnderWay(ChartRace& race) = 0;
  // The window's placement as stored, when there is one that may be applied.
  virtual bool LoadPlacement(WINDOWPLACEMENT& placement) = 0;
  virtual void SavePlacement(const WINDOWPLACEMENT& placement) = 0;
  // A modal loop of the chart's window begins (its system menu, a move or resize, Save Chart
  // As, a message box): the program keeps its own work going while the loop runs.
  virtual void ModalLoopBegins() {}
};
