// The real Lapscope.exe records while one of its modal loops runs: the About box, a menu of
// the menu bar or a context menu held open, the window being moved or sized, the Rebuild Race
// Log question, the Save As dialog, the race chart being moved and its Save Chart As. Each
// sitting drives the same races on a map of its own while the loop stays open; the table, the
// race store and the race log it leaves must equal those of a sitting with nothing open.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/expect_table.h"
#include "resource.h"
#include "store/race_store.h"

using namespace e2e;

namespace {

// The races of a sitting: a complete race with brakes, slip, rumble and gear changes in it,
// a race given up after its first checkpoint, and another complete race. The player stops at
// "on the line" (the car waiting, nothing driven yet), after the first race and at the end.
std::string SittingScenario(const std::string& mapIdentifier, const std::string& mapName) {
  return "set InterfaceVersion 2\nset GameState Running\nset PlayerModel \"CanyonCar\"\n"
         "set MapIdentifier \"" + mapIdentifier + "\"\nset MapName \"" + mapName + "\"\n"
         "set CheckpointsPerLap 3\nset LapsPerRace 1\nset WheelContact 1 1 1 1\nrestart\nwait 1500\n"
         "echo on the line\n"
         "start\ndrive 900 speed=190 steer=0.4\ncheckpoint\ndrive 600 speed=90 brake\n"
         "drive 500 speed=160 slip rumble=0.8\ncheckpoint\ndrive 800 speed=240\ncheckpoint\n"
         "drive 400 speed=0 brake\nwait 400\n"
         "echo first race\n"
         "start\ndrive 700 speed=150\ncheckpoint\ndrive 300 speed=170\nrestart\nwait 400\n"
         "start\ndrive 800 speed=200\ncheckpoint\ndrive 700 speed=210 slip\ncheckpoint\n"
         "drive 700 speed=230 rumble=0.6\ncheckpoint\ndrive 400 speed=0 brake\nwait 600\n"
         "echo done\n";
}

std::wstring LapscopeFolder() {
  wchar_t appData[MAX_PATH] = L"";
  SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData);
  return std::wstring(appData) + L"\\Quorvel\\Lapscope\\";
}

// A log line or title line without the fields that tell the day, the time and the map.
std::string WithoutDayAndMap(const std::string& line) {
  size_t at = 0;
  for (int field = 0; field < 4 && at != std::string::npos; ++field) at = line.find(',', at == 0 ? 0 : at + 1);
  return at == std::string::npos ? line : line.substr(at + 1);
}

// What a sitting left behind, apart from what tells its map and its time of day.
struct SittingRecord {
  Row titles;
  std::vector<Row> rows;
  std::vector<std::string> stored;  // each stored race, its values in one line
  std::vector<std::string> logged;  // the map's log lines (the title line too)
};

void ReadStoredRaces(const std::string& mapIdentifier, std::vector<std::string>& lines) {
  RaceStore store;
  const StoreOutcome opened = OpenRaceStore(store, Utf8(LapscopeFolder() + L"races.sqlite"));
  ASSERT_EQ(opened.status, StoreStatus::kOk) << opened.message;
  std::vector<StoredRace> races;
  const StoreOutcome loaded = LoadMapRaces(store, mapIdentifier, races);
  ASSERT_EQ(loaded.status, StoreStatus::kOk) << loaded.message;
  for (const StoredRace& race : races) {
    std::vector<TraceSample> samples;
    EXPECT_EQ(LoadRaceTrace(store, race.id, samples).status, StoreStatus::kOk);
    std::string line = "number " + std::to_string(race.raceNumber) + (race.complete ? " complete " : " incomplete ") +
                       std::to_string(race.raceTime) + " checkpoints";
    for (const StoredCheckpoint& checkpoint : race.checkpoints)
      line += " " + std::to_string(checkpoint.time) + "@" + std::to_string(checkpoint.speed);
    line += " top " + std::to_string(race.topSpeed) + " rumbles " + std::to_string(race.rumbles) + " gears " +
            std::to_string(race.gearChanges) + " brakes " + std::to_string(race.brakesUsed) + " fullspeed " +
            std::to_string(race.fullSpeedMs) + " slip " + std::to_string(race.wheelSlipMs) + " samples " +
            std::to_string(samples.size()) + " log " + (race.logLineWritten ? "written " : "not written ") +
            WithoutDayAndMap(race.logLine);
    lines.push_back(line);
  }
}

std::vector<std::string> LogLines(const std::string& mapName) {
  const std::wstring folder = LapscopeFolder() + L"Races\\";
  std::vector<std::string> lines;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"* " + std::wstring(mapName.begin(), mapName.end()) + L".csv").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return lines;
  do {
    std::string bytes = ReadWholeFile(folder + found.cFileName);
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
    for (size_t at = 0; at < bytes.size();) {
      const size_t end = std::min(bytes.find("\r\n", at), bytes.size());
      lines.push_back(WithoutDayAndMap(bytes.substr(at, end - at)));
      at = end + 2;
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return lines;
}

bool InMoveOrSize(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && (info.flags & GUI_INMOVESIZE);
}

// A modal loop that a sitting holds open: `open` starts it (at the scenario's echo `opensAt`)
// and returns the window that shows while it runs, or the window it moves or sizes; `close`
// ends it.
struct HeldLoop {
  const char* name;
  const char* opensAt;
  bool movesWindow;
  std::function<HWND(const LapscopeWindow&, DWORD processId)> open;
  std::function<void(const LapscopeWindow&, HWND shown)> close;
};

HWND RaceChart(DWORD processId) { return WaitForTopWindow(processId, L"LapscopeRaceChart"); }
HWND OpenRaceChart(const LapscopeWindow& window, DWORD processId) {
  PostMessageW(window.main, WM_COMMAND, IDM_RACE_CHART, 0);
  return RaceChart(processId);
}
// A move or size from the keyboard, the way the window menu starts it; `key` picks the border.
HWND StartMoveOrSize(HWND window, WPARAM command, WPARAM key) {
  if (!window) return nullptr;
  PostMessageW(window, WM_SYSCOMMAND, command, 0);
  if (key) PostMessageW(window, WM_KEYDOWN, key, 0);
  return WaitUntil([&] { return InMoveOrSize(window); }, 10000) ? window : nullptr;
}
void EndMoveOrSize(HWND window) { PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0); }
HWND Dialog(DWORD processId, const wchar_t* caption) { return WaitForTopWindow(processId, L"#32770", caption); }
void Cancel(HWND dialog) { PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); }
HWND PopupMenu(DWORD processId) { return WaitForTopWindow(processId, L"#32768"); }
// A menu's loop ends when its owner is told to cancel modes.
void CancelMenu(const LapscopeWindow& window) { PostMessageW(window.main, WM_CANCELMODE, 0, 0); }
HWND Header(const LapscopeWindow& window) {
  return reinterpret_cast<HWND>(SendMessageW(window.raceTable, LVM_GETHEADER, 0, 0));
}

const std::vector<HeldLoop> kHeldLoops = {
    {"the About box", "on the line", false,
     [](const LapscopeWindow& w, DWORD id) {
       PostMessageW(w.main, WM_COMMAND, IDM_ABOUT, 0);
       return Dialog(id, L"About Lapscope");
     },
     [](const LapscopeWindow&, HWND about) { PostMessageW(about, WM_COMMAND, IDOK, 0); }},
    {"the Edit menu of the menu bar", "on the line", false,
     [](const LapscopeWindow& w, DWORD id) {
       PostMessageW(w.main, WM_SYSCOMMAND, SC_KEYMENU, 'e');
       return PopupMenu(id);
     },
     [](const LapscopeWindow& w, HWND) { CancelMenu(w); }},
    {"the table's context menu", "on the line", false,
     [](const LapscopeWindow& w, DWORD id) {
       PostMessageW(w.main, WM_CONTEXTMENU, WPARAM(w.raceTable), MAKELPARAM(-1, -1));
       return PopupMenu(id);
     },
     [](const LapscopeWindow& w, HWND) { CancelMenu(w); }},
    {"the header's context menu", "on the line", false,
     [](const LapscopeWindow& w, DWORD id) {
       RECT header{};
       GetWindowRect(Header(w), &header);
       PostMessageW(w.main, WM_CONTEXTMENU, WPARAM(w.raceTable),
                    MAKELPARAM((header.left + header.right) / 2, (header.top + header.bottom) / 2));
       return PopupMenu(id);
     },
     [](const LapscopeWindow& w, HWND) { CancelMenu(w); }},
    {"moving the window", "on the line", true,
     [](const LapscopeWindow& w, DWORD) { return StartMoveOrSize(w.main, SC_MOVE, 0); },
     [](const LapscopeWindow&, HWND main) { EndMoveOrSize(main); }},
    {"sizing the window", "on the line", true,
     [](const LapscopeWindow& w, DWORD) { return StartMoveOrSize(w.main, SC_SIZE, VK_LEFT); },
     [](const LapscopeWindow&, HWND main) { EndMoveOrSize(main); }},
    {"the Rebuild Race Log question", "on the line", false,
     [](const LapscopeWindow& w, DWORD id) {
       PostMessageW(w.main, WM_COMMAND, IDM_REBUILD_RACE_LOG, 0);
       return Dialog(id, L"Rebuild Race Log");
     },
     [](const LapscopeWindow&, HWND box) { Cancel(box); }},
    {"the Save As dialog", "first race", false,  // Export asks for a row
     [](const LapscopeWindow& w, DWORD id) {
       PostMessageW(w.main, WM_COMMAND, IDM_EXPORT, 0);
       return Dialog(id, nullptr);
     },
     [](const LapscopeWindow&, HWND dialog) { Cancel(dialog); }},
    {"moving the race chart", "on the line", true,
     [](const LapscopeWindow& w, DWORD id) { return StartMoveOrSize(OpenRaceChart(w, id), SC_MOVE, 0); },
     [](const LapscopeWindow&, HWND chart) { EndMoveOrSize(chart); }},
    {"the race chart's Save Chart As", "on the line", false,
     [](const LapscopeWindow& w, DWORD id) {
       HWND chart = OpenRaceChart(w, id);
       if (!chart) return HWND(nullptr);
       PostMessageW(chart, WM_COMMAND, MAKEWPARAM(IDC_CHART_SAVE, BN_CLICKED), 0);
       return Dialog(id, nullptr);
     },
     [](const LapscopeWindow&, HWND dialog) { Cancel(dialog); }},
};

class ModalLoopsE2E : public ::testing::Test {
 protected:
  void SetUp() override { DeleteSettingsKey(); }
  void TearDown() override { DeleteSettingsKey(); }

  // One sitting of the races on a map of its own; `held`, when given, is open from its echo
  // until the races are in the table, which is read while it still runs.
  static void Sit(const HeldLoop* held, SittingRecord& record) {
    static int sittings = 0;
    char stem[64];
    snprintf(stem, sizeof stem, "Modal%08lX%02d", static_cast<unsigned long>(GetTickCount64() & 0xFFFFFFFF), ++sittings);
    const std::string mapIdentifier = stem;
    const std::string mapName = std::string("Modal Track ") + stem;

    Process lapscope;
    ASSERT_TRUE(StartLapscope(lapscope));
    HWND main = WaitForMainWindow(lapscope.id());
    ASSERT_NE(main, nullptr);
    const LapscopeWindow window = FindControls(main);
    RemoteReader reader(lapscope.id());
    ASSERT_TRUE(reader.ok());
    ASSERT_TRUE(WaitForStatusText(reader, window.statusBar, 0, L"Waiting for the game..."));

    HWND shown = nullptr;
    // Each publication is kept 200 ms, so that a sitting with nothing open sees every one of
    // them also on a busy machine.
    const long played = PlayTextStoppingAtEchoes(
        SittingScenario(mapIdentifier, mapName), L"--once --rate 5 --gap 200", [&](const std::string& echo) {
          Row titles;
          std::vector<Row> rows;
          if (echo == "first race") {
            EXPECT_TRUE(WaitForFinishedRows(reader, window.raceTable, 1, titles, rows)) << "the first race";
          }
          if (held && echo == held->opensAt) {
            shown = held->open(window, lapscope.id());
            EXPECT_NE(shown, nullptr) << held->name << " did not open";
          }
          if (echo != "done") return;
          EXPECT_TRUE(WaitForFinishedRows(reader, window.raceTable, 2, titles, rows)) << "the two complete races";
          EXPECT_TRUE(WaitForStatusText(reader, window.statusBar, 1, L"Race: Finished", 5000)) << "the read-outs";
          record.titles = titles;
          record.rows = rows;
        });
    EXPECT_EQ(played, 0);
    if (held && shown) {
      held->close(window, shown);
      // A moved window stays; a dialog or menu goes.
      EXPECT_TRUE(WaitUntil([&] { return InMoveOrSize(shown) ? false : held->movesWindow || !IsWindowVisible(shown); },
                            10000))
          << held->name << " did not end";
    }
    CloseWindowFromOutside(window.main);
    EXPECT_EQ(lapscope.WaitForExit(30000), 0);
    ASSERT_NO_FATAL_FAILURE(ReadStoredRaces(mapIdentifier, record.stored));
    record.logged = LogLines(mapName);
  }
};

TEST_F(ModalLoopsE2E, EveryRaceIsRecordedWhileAModalLoopRuns) {
  SittingRecord plain;
  ASSERT_NO_FATAL_FAILURE(Sit(nullptr, plain));
  ASSERT_EQ(plain.rows.size(), 2u) << "a sitting with nothing open";
  ASSERT_EQ(plain.stored.size(), 3u) << "the race given up is stored too";
  ASSERT_EQ(plain.logged.size(), 3u) << "the title line and the two complete races";
  for (const HeldLoop& held : kHeldLoops) {
    SCOPED_TRACE(held.name);
    SittingRecord sitting;
    ASSERT_NO_FATAL_FAILURE(Sit(&held, sitting));
    EXPECT_EQ(sitting.titles, plain.titles);
    EXPECT_EQ(sitting.rows, plain.rows);
    EXPECT_EQ(sitting.stored, plain.stored);
    EXPECT_EQ(sitting.logged, plain.logged);
  }
}

}  // namespace
