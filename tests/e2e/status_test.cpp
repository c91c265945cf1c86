// The real Lapscope.exe from outside: the waiting text, the live read-outs while the player
// publishes, the menus reset, closing with code 0, the stored settings and the placement.
#include "e2e/e2e_support.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstring>

#include "shell/window_layout.h"

using namespace e2e;

namespace {

// Each test gets its own started program and a settings key that does not exist, so no stored
// placement or setting from one test can decide what another one sees.
class LapscopeE2E : public ::testing::Test {
 protected:
  // Deleting before the test as well as after it covers a run that was broken off before TearDown
  // and left its key behind.
  void SetUp() override { DeleteSettingsKey(); }
  void TearDown() override { DeleteSettingsKey(); }

  // Starts the program and finds its controls and a reader into it.
  void Launch(Process& lapscope, LapscopeWindow& window) {
    // A failed ASSERT in this helper only leaves the helper, not the test. Callers therefore have
    // to wrap the call in ASSERT_NO_FATAL_FAILURE or check HasFatalFailure before they use the
    // window handles.
    ASSERT_TRUE(StartLapscope(lapscope)) << "no Lapscope.exe in " << std::string(BinDir().begin(), BinDir().end());
    HWND main = WaitForMainWindow(lapscope.id());
    ASSERT_NE(main, nullptr) << "no main window";
    window = FindControls(main);
    ASSERT_NE(window.statusBar, nullptr);
    ASSERT_NE(window.raceTable, nullptr);
  }

  // Waits until the process has ended, so a test that reads the stored settings must do so after
  // this call. An exit code other than 0 is reported without stopping the test.
  static void CloseAndExpectZero(Process& lapscope, HWND main) {
    CloseWindowFromOutside(main);
    EXPECT_EQ(lapscope.WaitForExit(), 0);
  }
};

// Reads the part once, without polling, so it suits only a state that has already settled. It uses
// EXPECT because ASSERT cannot be used in a function that returns a value.
std::wstring Text(RemoteReader& reader, HWND statusBar, int part) {
  std::wstring text;
  EXPECT_TRUE(reader.StatusText(statusBar, part, text)) << "part " << part << " did not answer";
  return text;
}

// A control's answer to a message without pointers; -999999 when it did not answer.
LRESULT Ask(HWND control, UINT message) {
  DWORD_PTR result = 0;
  // The timeout keeps a hung program from blocking the test run. A return of 0 means that no
  // answer came, which is why the answer itself travels separately in result.
  if (!SendMessageTimeoutW(control, message, 0, 0, SMTO_NORMAL, 5000, &result)) return -999999;
  // The cast brings back the sign: a trackbar position of -45 arrives as a large unsigned number.
  return LRESULT(result);
}

// The read-outs of one update appear together, but the program is read between its cycles:
// poll each until it shows the expected value, then report what it last showed.
void ExpectPart(RemoteReader& reader, HWND statusBar, int part, const std::wstring& expected) {
  std::wstring text;
  // The outcome of the wait is dropped on purpose. The lambda leaves the last text read in text,
  // and the comparison below decides and shows it on failure.
  WaitUntil([&] { return reader.StatusText(statusBar, part, text) && text == expected; }, 10000);
  EXPECT_EQ(text, expected) << "part " << part;
}

void ExpectAnswer(HWND control, UINT message, LRESULT expected, const char* what) {
  LRESULT answer = 0;
  // The assignment inside the condition keeps the last answer for the message below. The -999999
  // of an unanswered message equals no value expected here, so polling simply goes on.
  WaitUntil([&] { return (answer = Ask(control, message)) == expected; }, 10000);
  EXPECT_EQ(answer, expected) << what;
}

// Speeds follow the user's measurement system, which the test shares with the program.
std::wstring ExpectedSpeedText() {
  DWORD system = 0;
  // LOCALE_RETURN_NUMBER writes a binary DWORD instead of text, but the size is still counted in
  // wide characters, hence 2 for four bytes. If the call fails, system stays 0, which means
  // metric.
  GetLocaleInfoEx(nullptr, LOCALE_IMEASURE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&system), 2);
  return system ? L"\t76 mph" : L"\t123 km/h";  // 123 km/h is 76.4 mph
}

// Runs the program twice on one settings key: the first run starts without the key and stores it,
// the second must read it back. SetUp does not run in between, so the values survive.
TEST_F(LapscopeE2E, WaitsForTheGameClosesWithZeroAndRestoresItsPlacement) {
  Process lapscope;
  LapscopeWindow window;
  ASSERT_NO_FATAL_FAILURE(Launch(lapscope, window));
  RemoteReader reader(lapscope.id());
  ASSERT_TRUE(reader.ok());
  EXPECT_TRUE(WaitForStatusText(reader, window.statusBar, 0, L"Waiting for the game..."));
  std::wstring tip;
  EXPECT_TRUE(reader.StatusTip(window.statusBar, 0, tip));
  EXPECT_EQ(tip, L"Waiting for the game...");
  // Part 0 has already shown the waiting text, so the other fourteen are read once and must be
  // empty.
  for (int part = 1; part < 15; ++part) EXPECT_EQ(Text(reader, window.statusBar, part), L"") << part;

  // Position plus size gives the edges expected below: 140 + 900 = 1040 and 110 + 520 = 630. The
  // saved rectangle is in workspace coordinates, which match these screen coordinates only while
  // no taskbar sits at the top or left of the screen.
  SetWindowPos(window.main, nullptr, 140, 110, 900, 520, SWP_NOZORDER | SWP_NOACTIVATE);
  CloseAndExpectZero(lapscope, window.main);

  DWORD type = 0;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadSetting(L"AutoDelete", type, bytes));
  EXPECT_EQ(type, DWORD(REG_DWORD));
  // A REG_DWORD is stored with its low byte first, so these bytes are the number 1.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 0, 0}));
  ASSERT_TRUE(ReadSetting(L"Columns", type, bytes));
  EXPECT_EQ(type, DWORD(REG_DWORD));
  // Low byte first again: 0x00007DE0.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xE0, 0x7D, 0, 0}));
  ASSERT_TRUE(ReadSetting(L"WindowPlacement", type, bytes));
  EXPECT_EQ(type, DWORD(REG_BINARY));
  // 44 bytes is the size of WINDOWPLACEMENT: three 4-byte fields, two points of 8 bytes and a
  // rectangle of 16. This has to be an ASSERT, since the memcpy below reads that many bytes from
  // the vector.
  ASSERT_EQ(bytes.size(), 44u);
  WINDOWPLACEMENT saved;
  std::memcpy(&saved, bytes.data(), sizeof saved);
  EXPECT_EQ(saved.length, 44u);
  EXPECT_EQ(saved.rcNormalPosition.left, 140);
  EXPECT_EQ(saved.rcNormalPosition.top, 110);
  EXPECT_EQ(saved.rcNormalPosition.right, 1040);
  EXPECT_EQ(saved.rcNormalPosition.bottom, 630);
  EXPECT_FALSE(ReadSetting(L"SuspendPeriod", type, bytes));

  // The next start opens where the last one closed.
  Process again;
  // Launch replaces the handles in window, which belonged to the process that has ended, with
  // those of the new one.
  ASSERT_NO_FATAL_FAILURE(Launch(again, window));
  WINDOWPLACEMENT placement{};
  // GetWindowPlacement needs the length filled in before the call.
  placement.length = sizeof placement;
  ASSERT_TRUE(GetWindowPlacement(window.main, &placement));
  EXPECT_EQ(placement.rcNormalPosition.left, 140);
  EXPECT_EQ(placement.rcNormalPosition.top, 110);
  EXPECT_EQ(placement.rcNormalPosition.right, 1040);
  EXPECT_EQ(placement.rcNormalPosition.bottom, 630);
  EXPECT_TRUE(IsWindowVisible(window.main));
  CloseAndExpectZero(again, window.main);
}

TEST_F(LapscopeE2E, ReadOutsFollowThePlayer) {
  const std::wstring dir = TempDir();
  // The script publishes one running update and then stops at wait-for until the test creates
  // menus.flag. The running values therefore stay on view for as long as the checks need.
  ASSERT_TRUE(WriteTextFile(dir + L"status.scn",
                            "# one running update, then the menus\n"
                            "set InterfaceVersion 3\n"
                            "set GameState Running\n"
                            "set RaceState Running\n"
                            "set MapName \"Winter Coast\"\n"
                            "set PlayerModel \"CanyonCar\"\n"
                            "set RaceTime 83045\n"
                            "set CheckpointsPerLap 4\n"
                            "set LapsPerRace 3\n"
                            "set CheckpointCount 5\n"
                            "set Speed 123\n"
                            "set EngineRpm 6500\n"
                            "set Gear 3\n"
                            "set Steering -0.456\n"
                            "set Throttle 0.75\n"
                            "set RumbleIntensity 0.25\n"
                            "set Braking 1\n"
                            "set WheelContact 1 1 1 1\n"
                            "set PlayerName \"Ann\"\n"
                            "set PlayerTrigram \"fra\"\n"
                            "set PlayerSuffix \"12\"\n"
                            "publish\n"
                            "wait-for menus.flag\n"
                            "set GameState Menus\n"
                            "publish\n"));
  Process lapscope;
  LapscopeWindow window;
  ASSERT_NO_FATAL_FAILURE(Launch(lapscope, window));
  RemoteReader reader(lapscope.id());
  ASSERT_TRUE(reader.ok());
  // The waiting text is seen before the player starts, so the later change to "Game: Running" can
  // only come from what the player publishes.
  ASSERT_TRUE(WaitForStatusText(reader, window.statusBar, 0, L"Waiting for the game..."));

  Process player;
  ASSERT_TRUE(player.Start(BinDir() + L"lapscope-player.exe", L"--hold status.scn", dir));
  ASSERT_TRUE(WaitForStatusText(reader, window.statusBar, 0, L"Game: Running"));

  // Derived from the script: 83045 ms is 1:23.045; five checkpoints at four per lap mean one full
  // lap done, so lap 2 of 3; the trigram "fra" is shown in capitals. The leading tab centres the
  // text in its part.
  const struct { int part; std::wstring text; } expected[] = {
      {1, L"Race: Running"},  {2, L"Winter Coast"},        {3, L"\tCanyonCar"}, {4, L"\t1:23.045"},
      {5, L"\tLap: 2/3"},     {6, L"\tCP: 5"},             {7, ExpectedSpeedText()},
      {8, L"\t6500 rpm"},     {9, L"\tGear: 3"},           {13, L"\tBraking"}, {14, L"Ann FRA 12"},
  };
  for (const auto& e : expected) ExpectPart(reader, window.statusBar, e.part, e.text);
  std::wstring tip;
  EXPECT_TRUE(reader.StatusTip(window.statusBar, 3, tip));
  EXPECT_EQ(tip, L"CanyonCar") << "the tip has no centring tab";
  // -0.456 in hundredths is -45.6, and the thumb shows -45: the fraction is cut off, not rounded.
  // The selection runs between the thumb and the centre, so for steering to this side it starts at
  // -45 and ends at 0.
  ExpectAnswer(window.steering, TBM_GETPOS, -45, "steering thumb");
  ExpectAnswer(window.steering, TBM_GETSELSTART, -45, "steering selection start");
  ExpectAnswer(window.steering, TBM_GETSELEND, 0, "steering selection end");
  ExpectAnswer(window.throttle, PBM_GETPOS, 75, "throttle bar");
  ExpectAnswer(window.rumble, PBM_GETPOS, 25, "rumble bar");

  // Entering the menus empties every read-out and zeroes the gauges.
  ASSERT_TRUE(TouchFile(dir + L"menus.flag"));
  ASSERT_TRUE(WaitForStatusText(reader, window.statusBar, 0, L"Game: Menus"));
  // Each part is polled, because the first part showing the menus does not prove that the others
  // have been read after the same update.
  for (int part = 1; part < 15; ++part) ExpectPart(reader, window.statusBar, part, L"");
  ExpectAnswer(window.steering, TBM_GETPOS, 0, "steering thumb");
  ExpectAnswer(window.throttle, PBM_GETPOS, 0, "throttle bar");
  ExpectAnswer(window.rumble, PBM_GETPOS, 0, "rumble bar");

  CloseAndExpectZero(lapscope, window.main);
}

// The player drives at the game's pace, 100 updates a second with every read-out moving, then
// stops on one last update: that one is what every part, tip and gauge shows.
TEST_F(LapscopeE2E, AfterABurstOfUpdatesTheLastOneShows) {
  const std::wstring dir = TempDir();
  ASSERT_TRUE(WriteTextFile(dir + L"burst.scn",
                            "set InterfaceVersion 3\n"
                            "set GameState Running\n"
                            "set PlayerModel \"CanyonCar\"\n"
                            "set MapIdentifier \"burst-map\"\n"
                            "set MapName \"Burst Circuit\"\n"
                            "set CheckpointsPerLap 4\n"
                            "set LapsPerRace 3\n"
                            "set WheelContact 1 1 1 1\n"
                            "start\n"
                            "drive 1500 speed=250 steer=0.9 rumble=0.8\n"
                            "set RaceTime 61234\n"
                            "set Speed 187\n"
                            "set EngineRpm 7345\n"
                            "set Gear 5\n"
                            "set Steering 0.321\n"
                            "set Throttle 0.64\n"
                            "set RumbleIntensity 0.12\n"
                            "publish\n"));
  Process lapscope;
  LapscopeWindow window;
  ASSERT_NO_FATAL_FAILURE(Launch(lapscope, window));
  RemoteReader reader(lapscope.id());
  ASSERT_TRUE(reader.ok());

  Process player;
  ASSERT_TRUE(player.Start(BinDir() + L"lapscope-player.exe", L"--rate 100 --hold burst.scn", dir));
  // The race time of 61234 ms belongs to the final publish, so its text marks the end of the
  // burst. The explicit limit leaves time for the whole drive to play out first.
  ASSERT_TRUE(WaitForStatusText(reader, window.statusBar, 4, L"\t1:01.234", 30000));

  DWORD system = 0;
  GetLocaleInfoEx(nullptr, LOCALE_IMEASURE | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&system), 2);
  const std::wstring speed = system ? L"116 mph" : L"187 km/h";  // 187 km/h is 116.2 mph
  // The texts are kept without the tab, as the tips show them; the loop puts the tab in front for
  // the part itself, so one entry checks both.
  const struct { int part; std::wstring tip; } expected[] = {
      {4, L"1:01.234"}, {7, speed}, {8, L"7345 rpm"}, {9, L"Gear: 5"}, {3, L"CanyonCar"},
  };
  for (const auto& e : expected) {
    ExpectPart(reader, window.statusBar, e.part, L"\t" + e.tip);
    std::wstring tip;
    EXPECT_TRUE(reader.StatusTip(window.statusBar, e.part, tip));
    EXPECT_EQ(tip, e.tip) << "part " << e.part;
  }
  ExpectAnswer(window.steering, TBM_GETPOS, 32, "steering thumb");
  // Steering to the other side turns the selection round: 0.321 gives a thumb at 32, and the
  // selection now starts at the centre, 0, and ends at the thumb.
  ExpectAnswer(window.steering, TBM_GETSELSTART, 0, "steering selection start");
  ExpectAnswer(window.steering, TBM_GETSELEND, 32, "steering selection end");
  ExpectAnswer(window.throttle, PBM_GETPOS, 64, "throttle bar");
  ExpectAnswer(window.rumble, PBM_GETPOS, 12, "rumble bar");

  // Still so a while later: nothing moves once the updates stop.
  Sleep(300);
  // Read once rather than polled: polling would hide a value that had moved away and come back.
  EXPECT_EQ(Text(reader, window.statusBar, 8), L"\t7345 rpm");
  EXPECT_EQ(Ask(window.throttle, PBM_GETPOS), 64);
  CloseAndExpectZero(lapscope, window.main);
}

// The real program moved to a monitor of 144 dpi and back: the part edges follow the density
// as at start-up, each gauge sits in its part, and the window takes the suggested rectangle.
TEST_F(LapscopeE2E, FollowsTheDensityOfTheMonitorItMovesTo) {
  Process lapscope;
  LapscopeWindow window;
  Launch(lapscope, window);
  // Does the work of ASSERT_NO_FATAL_FAILURE: without it the test would go on with missing handles
  // after a failed start.
  if (HasFatalFailure()) return;
  RemoteReader reader(lapscope.id());
  ASSERT_TRUE(reader.ok());
  // 144 dpi is a scale of 150 percent and 96 is 100 percent. Going back to 96 also catches sizes
  // that are scaled from the last density instead of from the base values.
  for (int dpi : {144, 96}) {
    SCOPED_TRACE(dpi);
    // Adding the density makes the rectangle differ between the passes, with left edges of 194 and
    // then 146 at the same width of 1400. A window that ignored the second message would fail.
    const RECT suggested{50 + dpi, 40, 1450 + dpi, 700};
    LRESULT result = -1;
    // The message carries a pointer to the rectangle, which must be valid inside the program's own
    // process, so it goes through the reader. wParam holds the density twice, for x and y.
    ASSERT_TRUE(reader.SendWithRect(window.main, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), suggested, result));
    EXPECT_EQ(result, 0);
    RECT placed{};
    GetWindowRect(window.main, &placed);
    EXPECT_EQ(placed.left, suggested.left);
    EXPECT_EQ(placed.right, suggested.right);
    EXPECT_EQ(placed.bottom, suggested.bottom);

    // The fifteen read-outs, the last to the right edge; the pace has a bar of its own.
    int32_t expected[kStatusPartCount];
    // The expected edges come from the shared layout function, so this checks that the running
    // program applies it at the new density, not that its numbers are right.
    ScaleStatusPartEdges(dpi, expected);
    EXPECT_EQ(reader.StatusPartEdges(window.statusBar), std::vector<int>(expected, expected + kStatusPartCount));
    const struct { HWND gauge; int part; } gauges[] = {
        {window.steering, kPartSteering}, {window.throttle, kPartThrottle}, {window.rumble, kPartRumble}};
    for (const auto& g : gauges) {
      RECT part{}, gauge{};
      ASSERT_TRUE(reader.StatusPartRect(window.statusBar, g.part, part));
      ASSERT_TRUE(GetWindowRect(g.gauge, &gauge));
      // Treats the rectangle as two points and turns screen coordinates into those of the status
      // bar, the ones the part rectangle uses.
      MapWindowPoints(nullptr, window.statusBar, reinterpret_cast<POINT*>(&gauge), 2);
      const GaugeBox box = GaugeBoxInPart(part.left, part.top, part.right, part.bottom);
      EXPECT_EQ(gauge.left, box.x) << "part " << g.part;
      EXPECT_EQ(gauge.top, box.y) << "part " << g.part;
      EXPECT_EQ(gauge.right - gauge.left, box.width) << "part " << g.part;
      EXPECT_EQ(gauge.bottom - gauge.top, box.height) << "part " << g.part;
    }
  }
  CloseAndExpectZero(lapscope, window.main);
}

}  // namespace
