// The game's lifecycle around one running Lapscope: the game starts after it, exits while it is
// attached, starts again (publishing into the mapping object that Lapscope still holds open, as
// the system hands the game the same object), goes to its menus and to another map. Every game
// session is its own player process; Lapscope is never restarted.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/expect_table.h"

using namespace e2e;

namespace {

// The race set-up that every session publishes; Map Name and the times only, so that each
// cell is worked out by hand: each `drive 300` advances the race time by 300 ms.
std::string SessionSetup(const char* mapId, const char* mapName) {
  return std::string("set InterfaceVersion 2\nset GameState Running\nset PlayerModel \"CanyonCar\"\n") +
         "set MapIdentifier \"" + mapId + "\"\nset MapName \"" + mapName + "\"\n" +
         "set CheckpointsPerLap 2\nset LapsPerRace 1\nset WheelContact 1 1 1 1\n";
}
const char kRace[] = "start\nwait 200\nset Speed 150\nrepeat 2\n  drive 300\n  checkpoint\n  wait 100\nend\nwait 300\n";

class LifecycleE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteSettingsKey();
    // Map Name, Sector Times, Checkpoint Times and Race Time.
    ASSERT_TRUE(WriteSetting(L"Columns", 0x0008 | 0x0020 | 0x0040 | 0x0080));
    folder = TempDir();
  }
  void TearDown() override { DeleteSettingsKey(); }

  // One game session: a player process that publishes `scenario` and exits.
  void StartSession(Process& game, const char* name, const std::string& scenario) {
    const std::wstring path = folder + std::wstring(name, name + strlen(name)) + L".scn";
    ASSERT_TRUE(WriteTextFile(path, scenario));
    ASSERT_TRUE(StartPlayer(game, L"--once \"" + path + L"\""));
  }
  void Session(const char* name, const std::string& scenario) {
    Process game;
    StartSession(game, name, scenario);
    EXPECT_EQ(game.WaitForExit(60000), 0) << name;
  }
  void ExpectTable(const Row& titles, const std::vector<Row>& rows) {
    e2e::ExpectTable(*reader, window.raceTable, titles, rows);
  }
  std::wstring Part(int part) {
    std::wstring text;
    EXPECT_TRUE(reader->StatusText(window.statusBar, part, text)) << part;
    return text;
  }

  std::wstring folder;
  Process lapscope;
  LapscopeWindow window;
  std::unique_ptr<RemoteReader> reader;
};

const Row kTitles = {L"Race", L"Map Name", L"Sector 1", L"CP 1", L"Sector 2", L"CP 2", L"Race Time"};
Row RaceRow(const wchar_t* number, const wchar_t* map) {
  return {number, map, L"0:00.300", L"0:00.300", L"0:00.300", L"0:00.600", L"0:00.600"};
}

TEST_F(LifecycleE2E, FollowsTheGameThroughExitsRestartsMenusAndMaps) {
  ASSERT_TRUE(StartLapscope(lapscope));
  HWND main = WaitForMainWindow(lapscope.id());
  ASSERT_NE(main, nullptr);
  window = FindControls(main);
  reader.reset(new RemoteReader(lapscope.id()));
  ASSERT_TRUE(reader->ok());

  // No game yet: Lapscope waits.
  ASSERT_TRUE(WaitForStatusText(*reader, window.statusBar, 0, L"Waiting for the game..."));

  // The game starts after Lapscope, loads Life Track and a race is driven; then it exits.
  Session("first", "set GameState Starting\npublish\nwait 500\n" + SessionSetup("LifeTrackA000000000000001", "Life Track") +
                       "restart\nwait 500\n" + kRace);
  ExpectTable(kTitles, {RaceRow(L"1", L"Life Track")});
  // The game is gone; its last block stays in the object Lapscope holds, and nothing changes.
  Sleep(300);
  EXPECT_EQ(Part(0), L"Game: Running");
  EXPECT_EQ(Part(2), L"Life Track");
  EXPECT_EQ(reader->Cells(window.raceTable), std::vector<Row>{RaceRow(L"1", L"Life Track")});

  // The game starts again into the same object, same map: the table goes on with race 2.
  Session("second", SessionSetup("LifeTrackA000000000000001", "Life Track") + "restart\nwait 500\n" + kRace);
  ExpectTable(kTitles, {RaceRow(L"1", L"Life Track"), RaceRow(L"2", L"Life Track")});

  // The next session goes to the menus (the test looks), then to another map.
  Process game;
  StartSession(game, "third",
               SessionSetup("LifeTrackA000000000000001", "Life Track") + "set GameState Menus\npublish\nwait-for menus.flag\n" +
                   SessionSetup("HarbourB000000000000000002", "Harbour Run") + "restart\nwait 500\n" + kRace);
  EXPECT_TRUE(WaitForStatusText(*reader, window.statusBar, 0, L"Game: Menus"));
  for (int part = 1; part < 15; ++part) EXPECT_EQ(Part(part), L"") << part;
  EXPECT_EQ(reader->RowCount(window.raceTable), 2);  // the menus alone keep the table
  ASSERT_TRUE(TouchFile(folder + L"menus.flag"));
  EXPECT_EQ(game.WaitForExit(60000), 0);
  ExpectTable(kTitles, {RaceRow(L"1", L"Harbour Run")});
  EXPECT_EQ(Part(0), L"Game: Running");
  EXPECT_EQ(Part(2), L"Harbour Run");

  CloseWindowFromOutside(window.main);
  EXPECT_EQ(lapscope.WaitForExit(), 0);
}

}  // namespace
