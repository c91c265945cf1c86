// The real Lapscope.exe records the races that the player drives from its bundled scenarios:
// a clean race, a restart followed by a complete race, then two more races and a change of
// map. The race table is read from outside, row by row.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/expect_table.h"

using namespace e2e;

namespace {

const Row kTestTrackTitles = {L"Race",      L"Sector 1",  L"CP 1",        L"Sector 2",    L"CP 2",
                              L"Sector 3",  L"CP 3",      L"Race Time",   L"Top Speed",   L"Rumbles",
                              L"Gearchanges", L"Brakes Used", L"Fullspeed", L"Wheel Slip"};

class RacesE2E : public ::testing::Test {
 protected:
  void SetUp() override { DeleteSettingsKey(); }
  void TearDown() override { DeleteSettingsKey(); }

  // Plays one bundled scenario to its end.
  static void Play(const std::wstring& arguments) {
    Process player;
    ASSERT_TRUE(player.Start(BinDir() + L"lapscope-player.exe", L"--once " + arguments, ScenarioDir()));
    EXPECT_EQ(player.WaitForExit(60000), 0) << "player " << std::string(arguments.begin(), arguments.end());
  }
  // Waits until the table holds exactly these titles and rows; reports what it holds otherwise.
  void ExpectTable(const Row& titles, const std::vector<Row>& rows) {
    e2e::ExpectTable(*reader, window.raceTable, titles, rows);
  }

  Process lapscope;
  LapscopeWindow window;
  std::unique_ptr<RemoteReader> reader;
};

TEST_F(RacesE2E, RecordsRacesRestartsAndMapChanges) {
  ASSERT_TRUE(StartLapscope(lapscope));
  HWND main = WaitForMainWindow(lapscope.id());
  ASSERT_NE(main, nullptr);
  window = FindControls(main);
  ASSERT_NE(window.raceTable, nullptr);
  reader.reset(new RemoteReader(lapscope.id()));
  ASSERT_TRUE(reader->ok());
  ASSERT_TRUE(WaitForStatusText(*reader, window.statusBar, 0, L"Waiting for the game..."));

  // One clean race, every value worked out in the scenario's own comment.
  Play(L"one-race.scn");
  const Row race1 = {L"1",        L"0:12.340", L"0:12.340", L"0:13.330", L"0:25.670", L"0:13.230", L"0:38.900",
                     L"0:38.900", SpeedText(250), L"1",        L"5",        L"1",        L"85 %",     L"22 %"};
  ExpectTable(kTestTrackTitles, {race1});

  // A race restarted after its first checkpoint is removed, and the next one takes its number.
  Play(L"restart.scn");
  const Row race2 = {L"2",        L"0:10.000", L"0:10.000", L"0:10.000", L"0:20.000", L"0:10.000", L"0:30.000",
                     L"0:30.000", SpeedText(200), L"0",        L"0",        L"0",        L"0 %",      L"0 %"};
  ExpectTable(kTestTrackTitles, {race1, race2});

  // Two more races on Test Track, then Second Track: a new table whose first race is 1. The
  // player stops before the change ("two races on Test Track") until the four rows are read.
  Row labels;
  const long played = PlayStoppingAtEchoes(L"map-change.scn", L"--once", [&](const std::string& echo) {
    if (echo != "two races on Test Track") return;
    EXPECT_TRUE(WaitUntil([&] {
      labels.clear();
      const int rows = reader->RowCount(window.raceTable);
      for (int r = 0; r < rows; ++r) {
        std::wstring label;
        reader->CellText(window.raceTable, r, 0, label);
        labels.push_back(label);
      }
      return labels == Row{L"1", L"2", L"3", L"4"};
    }, 30000)) << "the races before the map change; the labels read " << ::testing::PrintToString(labels);
  });
  EXPECT_EQ(played, 0);
  ExpectTable({L"Race", L"Sector 1", L"CP 1", L"Sector 2", L"CP 2", L"Race Time", L"Top Speed", L"Rumbles",
               L"Gearchanges", L"Brakes Used", L"Fullspeed", L"Wheel Slip"},
              {{L"1", L"0:00.300", L"0:00.300", L"0:00.300", L"0:00.600", L"0:00.600", SpeedText(150), L"0", L"3", L"0",
                L"97 %", L"0 %"}});
  std::wstring mapName;
  EXPECT_TRUE(reader->StatusText(window.statusBar, 2, mapName));
  EXPECT_EQ(mapName, L"Second Track");

  CloseWindowFromOutside(window.main);
  EXPECT_EQ(lapscope.WaitForExit(), 0);
}

}  // namespace
