// The real Lapscope.exe across sittings: races driven, Lapscope closed and started again, the
// same map driven again. The second sitting measures its race against the first's bests (the
// pace read-out, the pace bar on the screen during a race, and the cell marks), and the race
// store, read back through its own readers, holds every race once, value for value as the
// table showed it. Two Lapscope windows watching
// one game store and log each race once.
//
// Each test drives a map of its own (its identifier and name made for the run), so that races
// stored by other tests, or by an earlier run in the same prefix, never count here.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "expect_table.h"
#include "store/race_store.h"

using namespace e2e;

namespace {

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Lapscope's folder in this prefix: races.sqlite and the race log's Races\ folder.
std::wstring LapscopeFolder() {
  wchar_t appData[MAX_PATH] = L"";
  SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData);
  return std::wstring(appData) + L"\\Quorvel\\Lapscope\\";
}

// Every stored race of a map, read through the store's own readers. The file must be there
// already: the test never makes a store of its own in Lapscope's place.
void ReadStore(const std::string& mapIdentifier, std::vector<StoredRace>& races) {
  const std::wstring path = LapscopeFolder() + L"races.sqlite";
  ASSERT_NE(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES) << "no race store";
  RaceStore store;
  const StoreOutcome opened = OpenRaceStore(store, Utf8(path));
  ASSERT_EQ(opened.status, StoreStatus::kOk) << opened.message;
  const StoreOutcome loaded = LoadMapRaces(store, mapIdentifier, races);
  ASSERT_EQ(loaded.status, StoreStatus::kOk) << loaded.message;
}

// The trace stored with a race, read through the store's reader.
void ReadTrace(int64_t raceId, std::vector<TraceSample>& samples) {
  RaceStore store;
  const StoreOutcome opened = OpenRaceStore(store, Utf8(LapscopeFolder() + L"races.sqlite"));
  ASSERT_EQ(opened.status, StoreStatus::kOk) << opened.message;
  const StoreOutcome loaded = LoadRaceTrace(store, raceId, samples);
  ASSERT_EQ(loaded.status, StoreStatus::kOk) << loaded.message;
}

// The race log's files of a map, all of them (a run across midnight makes two), joined.
std::string LogOfMap(const std::wstring& mapName) {
  const std::wstring folder = LapscopeFolder() + L"Races\\";
  std::string all;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"* " + mapName + L".csv").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return all;
  do all += ReadWholeFile(folder + found.cFileName);
  while (FindNextFileW(search, &found));
  FindClose(search);
  return all;
}

const char kByteOrderMark[] = "\xEF\xBB\xBF";  // begins each log file

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A race time as the table writes it, "m:ss.mmm", in milliseconds; -1 for any other text.
int ParseRaceTime(const std::wstring& text) {
  unsigned minutes = 0, seconds = 0, milliseconds = 0;
  wchar_t end = 0;
  if (swscanf(text.c_str(), L"%u:%2u.%3u%lc", &minutes, &seconds, &milliseconds, &end) != 3) return -1;
  if (text.size() < 8 || text[text.size() - 4] != L'.' || seconds > 59) return -1;
  return int(minutes * 60000 + seconds * 1000 + milliseconds);
}

// A count or a percentage ("85 %"); -1 for any other text.
int ParseNumber(const std::wstring& text, const wchar_t* unit = L"") {
  const std::wstring suffix = unit;
  if (text.empty() || text.size() <= suffix.size() || text.compare(text.size() - suffix.size(), suffix.size(), suffix))
    return -1;
  const std::wstring digits = text.substr(0, text.size() - suffix.size());
  if (digits.find_first_not_of(L"0123456789") != std::wstring::npos) return -1;
  return std::stoi(digits);
}

// The table's row, read back into numbers, against the stored race: every cell must say what
// the store holds.
// `alsoShown`, when given, is the same race's row in another instance of Lapscope: each instance
// times the full throttle and the slipping wheels with its own polling, so on a loaded machine
// their percentages may differ by one, and the store keeps whichever instance stored the race
// first.
void ExpectRowIsStoredRace(const Row& titles, const Row& row, const StoredRace& race, const Row* alsoShown = nullptr) {
  ASSERT_EQ(row.size(), titles.size());
  EXPECT_TRUE(race.complete);
  size_t checkpointColumns = 0;
  for (size_t c = 0; c < titles.size(); ++c) {
    const std::wstring& title = titles[c];
    const std::wstring& cell = row[c];
    SCOPED_TRACE(Utf8(title) + ": " + Utf8(cell));
    int k = 0;
    if (title == L"Race") {
      EXPECT_EQ(ParseNumber(cell), race.raceNumber);
    } else if (swscanf(title.c_str(), L"Sector %d", &k) == 1 || swscanf(title.c_str(), L"CP %d", &k) == 1) {
      ASSERT_GE(k, 1);
      ASSERT_LE(size_t(k), race.checkpoints.size());
      const StoredCheckpoint& checkpoint = race.checkpoints[size_t(k) - 1];
      EXPECT_EQ(ParseRaceTime(cell), title[0] == L'S' ? checkpoint.sector : checkpoint.time);
      if (title[0] == L'C') ++checkpointColumns;
    } else if (title == L"Race Time") {
      EXPECT_EQ(ParseRaceTime(cell), race.raceTime);
    } else if (title == L"Top Speed") {
      EXPECT_EQ(cell, SpeedText(race.topSpeed));
    } else if (title == L"Rumbles") {
      EXPECT_EQ(ParseNumber(cell), race.rumbles);
    } else if (title == L"Gearchanges") {
      EXPECT_EQ(ParseNumber(cell), race.gearChanges);
    } else if (title == L"Brakes Used") {
      EXPECT_EQ(ParseNumber(cell), race.brakesUsed);
    } else if (title == L"Fullspeed" || title == L"Wheel Slip") {
      // The store keeps the milliseconds the percentage is worked out from; the table rounds.
      const double exact = 100.0 * (title == L"Fullspeed" ? race.fullSpeedMs : race.wheelSlipMs) / race.raceTime;
      const int shown = ParseNumber(cell, L" %");
      EXPECT_GE(shown, 0);
      const int otherShown = alsoShown ? ParseNumber((*alsoShown)[c], L" %") : shown;
      EXPECT_LE(std::min(std::fabs(exact - shown), std::fabs(exact - otherShown)), 0.5) << "stored " << exact;
    } else {
      ADD_FAILURE() << "a column this test does not know";
    }
  }
  EXPECT_EQ(checkpointColumns, race.checkpoints.size());
}

// One checkpoint's stretch of a race: how long it takes, and the speed the car reaches.
struct Stretch {
  int ms;
  int kmh;
  const char* more;  // further drive settings
};

// A map's set-up, the car on the line: interface version 2 (no player name, so every race of the
// map counts for its bests), three checkpoints, one lap.
std::string MapSetup(const std::string& identifier, const std::string& name) {
  return "set InterfaceVersion 2\nset GameState Running\nset PlayerModel \"CanyonCar\"\n"
         "set MapIdentifier \"" + identifier + "\"\nset MapName \"" + name + "\"\n"
         "set CheckpointsPerLap 3\nset LapsPerRace 1\nset WheelContact 1 1 1 1\nrestart\nwait 1500\n";
}

// A complete race; each `drive` advances the race time by exactly its milliseconds.
std::string Race(const std::vector<Stretch>& stretches) {
  std::string text = "start\n";
  for (const Stretch& s : stretches)
    text += "drive " + std::to_string(s.ms) + " speed=" + std::to_string(s.kmh) + " " + s.more + "\ncheckpoint\n";
  return text + "drive 400 speed=0 brake\nwait 600\n";
}

// A complete race's stored trace against what the player drove: a sample for each update it
// published from the start to the finish (its `drive` steps at its default 60 a second, and
// each checkpoint; a loaded machine may miss a few, never add one), and each checkpoint first
// counted at its race time (at most one step late, where its update was missed).
void ExpectTraceAsDriven(const std::vector<TraceSample>& trace, const std::vector<Stretch>& stretches) {
  constexpr int kRate = 60;
  size_t published = 1;  // the start
  for (const Stretch& s : stretches) published += size_t(s.ms * kRate + 999) / 1000 + 1;
  EXPECT_LE(trace.size(), published);
  EXPECT_GE(trace.size(), published - published / 20) << "of " << published << " updates published";
  int32_t at = 0;
  for (uint32_t k = 1; k <= stretches.size(); ++k) {
    SCOPED_TRACE("checkpoint " + std::to_string(k));
    at += stretches[k - 1].ms;
    const auto passed = std::find_if(trace.begin(), trace.end(), [&](const TraceSample& s) { return s.checkpointCount >= k; });
    ASSERT_NE(passed, trace.end());
    EXPECT_EQ(passed->checkpointCount, k);
    EXPECT_GE(passed->raceTime, at);
    EXPECT_LE(passed->raceTime, at + (1000 + kRate - 1) / kRate);
    ASSERT_NE(passed, trace.begin());
    EXPECT_LE((passed - 1)->raceTime, at) << "the sample before the checkpoint";
  }
}

// A map of the test's own, named for this run.
struct TestMap {
  std::string identifier;
  std::wstring name;
};
TestMap MakeTestMap(const char* stem) {
  char run[32];
  snprintf(run, sizeof run, "%08lX%04lX", static_cast<unsigned long>(GetTickCount64() & 0xFFFFFFFF),
           static_cast<unsigned long>(GetCurrentProcessId() & 0xFFFF));
  return {std::string(stem) + run, Wide(std::string(stem) + " " + run)};
}

// The colour that fills most of a cell of a list view, as the screen shows it.
COLORREF CellColour(RemoteReader& reader, HWND listView, int row, int column) {
  RECT rowRect, headerRect;
  if (!reader.RowRect(listView, row, rowRect) || !reader.HeaderItemRect(listView, column, headerRect)) return CLR_INVALID;
  POINT origin{headerRect.left + 2, rowRect.top + 1};
  ClientToScreen(listView, &origin);
  const int width = headerRect.right - headerRect.left - 4;
  const int height = rowRect.bottom - rowRect.top - 2;
  if (width <= 0 || height <= 0) return CLR_INVALID;
  HDC screen = GetDC(nullptr);
  std::map<COLORREF, int> counts;
  for (int y = 0; y < height; y += 2) {
    for (int x = 0; x < width; x += 2) ++counts[GetPixel(screen, origin.x + x, origin.y + y)];
  }
  ReleaseDC(nullptr, screen);
  COLORREF most = CLR_INVALID;
  int mostCount = 0;
  for (const auto& [colour, count] : counts) {
    if (count > mostCount) most = colour, mostCount = count;
  }
  return most;
}

// The pace bar's bar as the screen shows it, on the middle row of the strip: how many pixels
// of the ahead and behind colours, and whether each run touches the centre line (the column in
// the text colour) on its own side: ahead ends just left of it, behind starts just right of it.
struct BarOnScreen {
  int ahead = 0, behind = 0;
  bool aheadLeftOfCentre = false, behindRightOfCentre = false;
};
BarOnScreen ReadBarOnScreen(HWND paceBar) {
  constexpr COLORREF kAhead = RGB(0, 176, 80), kBehind = RGB(230, 40, 40);
  BarOnScreen seen;
  RECT client{};
  if (!GetClientRect(paceBar, &client)) return seen;
  POINT origin{0, client.bottom / 2};
  ClientToScreen(paceBar, &origin);
  const COLORREF centre = GetSysColor(COLOR_BTNTEXT);
  HDC screen = GetDC(nullptr);
  std::vector<COLORREF> row;
  for (int x = 0; x < client.right; ++x) row.push_back(GetPixel(screen, origin.x + x, origin.y));
  ReleaseDC(nullptr, screen);
  for (size_t x = 0; x < row.size(); ++x) {
    seen.ahead += row[x] == kAhead;
    seen.behind += row[x] == kBehind;
    if (x + 1 < row.size() && row[x] == kAhead && row[x + 1] == centre) seen.aheadLeftOfCentre = true;
    if (x > 0 && row[x] == kBehind && row[x - 1] == centre) seen.behindRightOfCentre = true;
  }
  return seen;
}

class SittingsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteSettingsKey();
    folder = TempDir();
  }
  void TearDown() override { DeleteSettingsKey(); }

  struct Instance {
    Process process;
    LapscopeWindow window;
    std::unique_ptr<RemoteReader> reader;
  };
  static void Launch(Instance& lapscope) {
    ASSERT_TRUE(StartLapscope(lapscope.process));
    HWND main = WaitForMainWindow(lapscope.process.id());
    ASSERT_NE(main, nullptr);
    lapscope.window = FindControls(main);
    lapscope.reader.reset(new RemoteReader(lapscope.process.id()));
    ASSERT_TRUE(lapscope.reader->ok());
    ASSERT_TRUE(WaitForStatusText(*lapscope.reader, lapscope.window.statusBar, 0, L"Waiting for the game..."));
  }
  static void Close(Instance& lapscope) {
    CloseWindowFromOutside(lapscope.window.main);
    EXPECT_EQ(lapscope.process.WaitForExit(), 0);
  }
  // Starts the player on a scenario written into the test's folder.
  void StartGame(Process& game, const char* name, const std::string& scenario) {
    const std::wstring path = folder + Wide(name) + L".scn";
    ASSERT_TRUE(WriteTextFile(path, scenario));
    ASSERT_TRUE(StartPlayer(game, L"--once \"" + path + L"\""));
  }
  // Waits until the table shows `count` finished rows (no empty cell) and returns them.
  static std::vector<Row> FinishedRows(Instance& lapscope, size_t count, Row& titles) {
    std::vector<Row> rows;
    WaitForFinishedRows(*lapscope.reader, lapscope.window.raceTable, count, titles, rows);
    return rows;
  }
  static std::wstring Pace(Instance& lapscope) { return PaceBarText(lapscope.window.paceBar); }
  // The pace bar's text once it shows `expected`; what it showed last otherwise.
  static void ExpectPace(Instance& lapscope, const std::wstring& expected) {
    std::wstring text;
    WaitUntil([&] { return (text = Pace(lapscope)) == expected; });
    EXPECT_EQ(Utf8(text), Utf8(expected));
  }

  std::wstring folder;
};

const Row kTitles = {L"Race",      L"Sector 1",  L"CP 1",       L"Sector 2",    L"CP 2",
                     L"Sector 3",  L"CP 3",      L"Race Time",  L"Top Speed",   L"Rumbles",
                     L"Gearchanges", L"Brakes Used", L"Fullspeed", L"Wheel Slip"};

TEST_F(SittingsE2E, SecondSittingRacesAgainstTheFirstsBestsAndTheStoreHoldsWhatTheTableShowed) {
  const TestMap map = MakeTestMap("Sitting");

  // First sitting: race 1 (5.800, the best first sector), a race abandoned after its first
  // checkpoint (stored, not shown, and no best: its 1.000 s sector would be the fastest), and
  // race 2 (5.400, the best; its second and third sectors the best). Sum of best: 5.200.
  Instance first;
  ASSERT_NO_FATAL_FAILURE(Launch(first));
  const std::vector<Stretch> firstRace = {{1600, 200, ""}, {2200, 230, "rumble=0.8"}, {2000, 240, "slip"}};
  const std::vector<Stretch> secondRace = {{1800, 210, ""}, {1800, 250, "steer=0.3"}, {1800, 220, ""}};
  {
    Process game;
    ASSERT_NO_FATAL_FAILURE(StartGame(game, "first", MapSetup(map.identifier, Utf8(map.name)) + Race(firstRace) +
                                                          "restart\nwait 500\nstart\ndrive 1000 speed=150\ncheckpoint\n"
                                                          "drive 500\nrestart\nwait 500\n" + Race(secondRace)));
    EXPECT_EQ(game.WaitForExit(60000), 0);
  }
  Row titles;
  const std::vector<Row> firstRows = FinishedRows(first, 2, titles);
  ASSERT_EQ(titles, kTitles);
  ASSERT_EQ(firstRows.size(), 2u);
  const Row firstTimes = {L"0:01.600", L"0:01.600", L"0:02.200", L"0:03.800", L"0:02.000", L"0:05.800", L"0:05.800"};
  const Row secondTimes = {L"0:01.800", L"0:01.800", L"0:01.800", L"0:03.600", L"0:01.800", L"0:05.400", L"0:05.400"};
  EXPECT_EQ(Row(firstRows[0].begin() + 1, firstRows[0].begin() + 8), firstTimes);
  EXPECT_EQ(Row(firstRows[1].begin() + 1, firstRows[1].begin() + 8), secondTimes);
  EXPECT_EQ(firstRows[1][8], SpeedText(250));
  // Nothing remembered of this map yet: the session's best is the reference. Race 2 finished
  // 0.400 ahead of race 1, the reference while it was driven.
  ExpectPace(first, L"CP 3 -0.400  Best 0:05.400  Optimal 0:05.200");
  Close(first);

  // The store, with Lapscope closed: the three races once each, in the order they ended.
  std::vector<StoredRace> stored;
  ASSERT_NO_FATAL_FAILURE(ReadStore(map.identifier, stored));
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_FALSE(stored[1].complete);
  EXPECT_FALSE(stored[1].hasLogLine);
  ASSERT_EQ(stored[1].checkpoints.size(), 1u);
  EXPECT_EQ(stored[1].checkpoints[0].time, 1000);
  for (const StoredRace* race : {&stored[0], &stored[2]}) {
    EXPECT_EQ(race->mapName, Utf8(map.name));
    EXPECT_EQ(race->playerModel, "CanyonCar");
    EXPECT_TRUE(race->logLineWritten);
  }
  // Each race's trace, kept with it (Keep Race Traces is on by default): from its start to
  // its end, the race time never running back, its checkpoints passed as the race passed them.
  for (const StoredRace& race : stored) {
    std::vector<TraceSample> trace;
    ASSERT_NO_FATAL_FAILURE(ReadTrace(race.id, trace));
    ASSERT_FALSE(trace.empty());
    EXPECT_GE(trace.front().raceTime, 0);
    for (size_t i = 1; i < trace.size(); ++i) EXPECT_GE(trace[i].raceTime, trace[i - 1].raceTime) << i;
    EXPECT_EQ(trace.back().checkpointCount, race.checkpoints.size());
    if (race.complete) {
      EXPECT_EQ(trace.back().raceTime, race.raceTime);
      ExpectTraceAsDriven(trace, &race == &stored[0] ? firstRace : secondRace);
    }
  }
  {
    SCOPED_TRACE("first sitting, race 1");
    ExpectRowIsStoredRace(titles, firstRows[0], stored[0]);
  }
  {
    SCOPED_TRACE("first sitting, race 2");
    ExpectRowIsStoredRace(titles, firstRows[1], stored[2]);
  }

  // Second sitting, the same map: before any race the pace shows the remembered personal best
  // and sum of best. Then a slower race (5.900) with the fastest first sector ever, 1.500,
  // checked at each checkpoint while the player waits.
  Instance second;
  ASSERT_NO_FATAL_FAILURE(Launch(second));
  Process game;
  ASSERT_NO_FATAL_FAILURE(StartGame(game, "second", MapSetup(map.identifier, Utf8(map.name)) +
                                                        "wait-for line.flag\nstart\n"
                                                        "drive 1500 speed=205\ncheckpoint\nwait-for cp1.flag\n"
                                                        "drive 2300 speed=235\ncheckpoint\nwait-for cp2.flag\n"
                                                        "drive 2100 speed=245\ncheckpoint\n"
                                                        "drive 400 speed=0 brake\nwait 600\n"));
  ExpectPace(second, L"PB 0:05.400  Sum of Best 0:05.200");
  ASSERT_TRUE(TouchFile(folder + L"line.flag"));
  // Ahead of the personal best by 0.300; possible: 1.500 + the gold sectors 1.800 + 1.800.
  // The pace bar shows it while the race is under way: green, left of its centre.
  ExpectPace(second, L"CP 1 -0.300  PB 0:05.400  Possible 0:05.100  Sum of Best 0:05.200");
  ASSERT_TRUE(BringToForeground(second.window.main));
  BarOnScreen bar;
  WaitUntil([&] { return (bar = ReadBarOnScreen(second.window.paceBar)).aheadLeftOfCentre; });
  EXPECT_TRUE(bar.aheadLeftOfCentre);
  EXPECT_GT(bar.ahead, 0);
  EXPECT_EQ(bar.behind, 0);
  ASSERT_TRUE(TouchFile(folder + L"cp1.flag"));
  // Then behind by 0.200: red, right of it.
  ExpectPace(second, L"CP 2 +0.200  PB 0:05.400  Possible 0:05.600  Sum of Best 0:05.200");
  WaitUntil([&] { return (bar = ReadBarOnScreen(second.window.paceBar)).behindRightOfCentre; });
  EXPECT_TRUE(bar.behindRightOfCentre);
  EXPECT_GT(bar.behind, 0);
  EXPECT_EQ(bar.ahead, 0);
  ASSERT_TRUE(TouchFile(folder + L"cp2.flag"));
  EXPECT_EQ(game.WaitForExit(60000), 0);
  const std::vector<Row> secondRows = FinishedRows(second, 1, titles);
  ASSERT_EQ(titles, kTitles);
  ASSERT_EQ(secondRows.size(), 1u);
  EXPECT_EQ(Row(secondRows[0].begin(), secondRows[0].begin() + 8),
            (Row{L"1", L"0:01.500", L"0:01.500", L"0:02.300", L"0:03.800", L"0:02.100", L"0:05.900", L"0:05.900"}));
  // The new first sector joins the gold sectors: sum of best 1.500 + 1.800 + 1.800.
  ExpectPace(second, L"CP 3 +0.500  PB 0:05.400  Sum of Best 0:05.100");

  // The marks: the race is the session's best in every time column, but only its first sector
  // and first checkpoint beat all earlier sittings; those are drawn apart from the others.
  // The top speed (245) is below the remembered 250: a session best only.
  ASSERT_TRUE(BringToForeground(second.window.main));
  std::map<std::wstring, COLORREF> colour;
  for (size_t c = 0; c < titles.size(); ++c)
    colour[titles[c]] = CellColour(*second.reader, second.window.raceTable, 0, int(c));
  ASSERT_NE(colour[L"Rumbles"], CLR_INVALID);
  EXPECT_EQ(colour[L"Sector 1"], colour[L"CP 1"]);
  EXPECT_NE(colour[L"Sector 1"], colour[L"Sector 2"]);
  EXPECT_NE(colour[L"Sector 1"], colour[L"Rumbles"]);
  for (const wchar_t* sessionBest : {L"CP 2", L"Sector 3", L"CP 3", L"Race Time", L"Top Speed"})
    EXPECT_EQ(colour[sessionBest], colour[L"Sector 2"]) << Utf8(sessionBest);
  EXPECT_NE(colour[L"Sector 2"], colour[L"Rumbles"]);
  Close(second);

  // The store now holds the second sitting's race too, as its table showed it.
  ASSERT_NO_FATAL_FAILURE(ReadStore(map.identifier, stored));
  ASSERT_EQ(stored.size(), 4u);
  {
    SCOPED_TRACE("second sitting, race 1");
    ExpectRowIsStoredRace(titles, secondRows[0], stored[3]);
  }
  EXPECT_EQ(stored[3].raceTime, 5900);
  // The race log holds the three finished races' lines, once each.
  const std::string log = LogOfMap(map.name);
  for (const StoredRace* race : {&stored[0], &stored[2], &stored[3]}) {
    EXPECT_EQ(Occurrences(log, "\r\n" + race->logLine + "\r\n"), 1u) << race->logLine;
  }
  EXPECT_EQ(Occurrences(log, "\r\n"), Occurrences(log, kByteOrderMark) + 3) << "a title line per file, three races";
}

// Two Lapscope windows watching the same game: each race is stored once and logged once, and
// both tables show what the store holds. (A Lapscope that found the store busy while the other
// one wrote the same race once logged it as well: a line now waits with its race until the
// store has answered.)
TEST_F(SittingsE2E, TwoInstancesStoreAndLogEachRaceOnce) {
  const TestMap map = MakeTestMap("Twins");
  Instance one, two;
  ASSERT_NO_FATAL_FAILURE(Launch(one));
  ASSERT_NO_FATAL_FAILURE(Launch(two));
  {
    Process game;
    ASSERT_NO_FATAL_FAILURE(StartGame(game, "twins", MapSetup(map.identifier, Utf8(map.name)) +
                                                         Race({{1200, 180, ""}, {1300, 220, ""}, {1100, 200, ""}}) +
                                                         "restart\nwait 500\nstart\ndrive 900 speed=150\ncheckpoint\n"
                                                         "drive 500\nrestart\nwait 500\n" +
                                                         Race({{1250, 190, ""}, {1150, 230, ""}, {1050, 210, ""}})));
    EXPECT_EQ(game.WaitForExit(60000), 0);
  }
  Row titles, otherTitles;
  const std::vector<Row> rows = FinishedRows(one, 2, titles);
  const std::vector<Row> otherRows = FinishedRows(two, 2, otherTitles);
  ASSERT_EQ(titles, kTitles);
  ASSERT_EQ(otherTitles, kTitles);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(otherRows.size(), 2u);
  // Both saw the same races: every cell alike but the sampled percentages, within one.
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < titles.size(); ++c) {
      SCOPED_TRACE(Utf8(titles[c]));
      if (titles[c] == L"Fullspeed" || titles[c] == L"Wheel Slip") {
        EXPECT_LE(std::abs(ParseNumber(rows[r][c], L" %") - ParseNumber(otherRows[r][c], L" %")), 1);
      } else {
        EXPECT_EQ(rows[r][c], otherRows[r][c]);
      }
    }
  }
  Close(one);
  Close(two);

  std::vector<StoredRace> stored;
  ASSERT_NO_FATAL_FAILURE(ReadStore(map.identifier, stored));
  ASSERT_EQ(stored.size(), 3u) << "two finished races and one abandoned, once each";
  EXPECT_FALSE(stored[1].complete);
  ExpectRowIsStoredRace(titles, rows[0], stored[0], &otherRows[0]);
  ExpectRowIsStoredRace(titles, rows[1], stored[2], &otherRows[1]);
  const std::string log = LogOfMap(map.name);
  EXPECT_EQ(Occurrences(log, "\r\n" + stored[0].logLine + "\r\n"), 1u);
  EXPECT_EQ(Occurrences(log, "\r\n" + stored[2].logLine + "\r\n"), 1u);
  EXPECT_EQ(Occurrences(log, "\r\n"), Occurrences(log, kByteOrderMark) + 2) << "a title line per file, two races";
}

}  // namespace
