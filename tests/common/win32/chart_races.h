// Races of known shape for the race chart's tests and benchmark, and a chart source that hands
// them out as the table's rows, keeping the chart's placement where the program keeps it.
#pragma once
#include <cmath>
#include <vector>

#include "chart/chart_data.h"
#include "chart/win32/chart_source.h"
#include "shell/win32/settings_store.h"

// A race over `metres` at `speedBefore` km/h up to `switchAt` metres and `speedAfter` from
// there, a checkpoint every `checkpointEvery` metres (the last at the finish), one sample every
// 10 ms, the other values constant (throttle full, gear 4, 6000 rpm).
inline ChartRace KnownRace(const char16_t* name, double metres, int32_t speedBefore, double switchAt,
                           int32_t speedAfter, double checkpointEvery) {
  ChartRace race;
  race.found = true;
  race.name = name;
  race.trace = ChartTrace::kOk;
  const double before = speedBefore / 3.6, after = speedAfter / 3.6;  // m/s
  auto timeAt = [&](double d) {  // seconds to reach d
    return d <= switchAt ? d / before : switchAt / before + (d - switchAt) / after;
  };
  for (double d = checkpointEvery; d <= metres + 1e-9; d += checkpointEvery)
    race.checkpointTimes.push_back(int32_t(std::lround(timeAt(d) * 1000)));
  const int32_t end = race.checkpointTimes.back();
  uint32_t passed = 0;
  for (int32_t t = 0; t <= end; t += 10) {
    while (passed < race.checkpointTimes.size() && race.checkpointTimes[passed] <= t) ++passed;
    TraceSample s;
    s.raceTime = t;
    s.speed = t < timeAt(switchAt) * 1000 ? speedBefore : speedAfter;
    s.throttle = 1000;
    s.gear = 4;
    s.engineRpm = 6000;
    s.checkpointCount = passed;
    race.samples.push_back(s);
  }
  return race;
}

// The two races most tests use, over 3000 m with a checkpoint every 1000 m:
// "Race 1" at a constant 200 km/h, and "Race 2" at 150 km/h for its first 1000 m and 250 km/h
// after. Race 1 is ahead of Race 2 at first; Race 2 draws level at 2666.7 m and leads after.
constexpr double kKnownCourse = 3000;
constexpr double kKnownCrossing = 8000.0 / 3;
inline ChartRace ConstantRace() { return KnownRace(u"Race 1", kKnownCourse, 200, kKnownCourse, 200, 1000); }
inline ChartRace SwitchingRace() { return KnownRace(u"Race 2", kKnownCourse, 150, 1000, 250, 1000); }

class TestChartSource : public ChartSource {
 public:
  std::vector<ChartRace> rows;
  ChartRace underWay;
  int personalBestRow = -1;
  int sessionBestRow = -1;
  int personalBestLoads = 0;  // how often the personal best was read
  int underWayLoads = 0;      // how often the race under way was read

  int RowCount() override { return int(rows.size()); }
  std::u16string RowName(int row) override { return rows[size_t(row)].name; }
  void LoadRow(int row, ChartRace& race) override {
    if (row >= 0 && row < RowCount()) race = rows[size_t(row)];
  }
  void LoadPersonalBest(ChartRace& race) override {
    personalBestLoads += 1;
    LoadNamed(personalBestRow, u"Personal Best", race);
  }
  void LoadSessionBest(ChartRace& race) override { LoadNamed(sessionBestRow, u"Session Best", race); }
  void LoadRaceUnderWay(ChartRace& race) override {
    underWayLoads += 1;
    race = underWay;
  }
  bool LoadPlacement(WINDOWPLACEMENT& placement) override { return LoadChartPlacement(placement); }
  void SavePlacement(const WINDOWPLACEMENT& placement) override { SaveChartPlacement(placement); }

 private:
  void LoadNamed(int row, const char16_t* name, ChartRace& race) {
    race = ChartRace{};
    if (row >= 0) LoadRow(row, race);
    race.name = name;
  }
};
