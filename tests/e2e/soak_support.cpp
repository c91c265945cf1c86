#include "e2e/soak_support.h"

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "e2e/e2e_support.h"
#include "resource.h"

namespace e2e {

namespace {

// How long the program may take to catch up with the player's publications at a pause and at
// the end, on a machine that others load too; a table that is right returns at once.
constexpr DWORD kCatchUpMs = 20000;

// A race time as the table shows it, worked out here on its own: m:ss.mmm below an hour.
std::wstring RaceTimeText(int ms) {
  wchar_t text[32];
  swprintf(text, 32, L"%d:%02d.%03d", ms / 60000, ms % 60000 / 1000, ms % 1000);
  return text;
}

// What the generator knows while it writes: the map, auto-removal and the table so far.
struct PlanWriter {
  SoakPlan& plan;
  Random random;
  int checkpoints = 3;
  int raceNumber = 0;
  int mapIndex = 0;
  int pause = 0;
  size_t columns = 0;  // columns of the table so far: rows deleted keep theirs
  bool stopAfterEachRace = false;

  void Line(const std::string& line) { plan.scenario += line + "\n"; }
  void Line(const char* format, int a, int b = 0) {
    char line[256];
    std::snprintf(line, sizeof line, format, a, b);
    Line(std::string(line));
  }

  // A new table: the rows go, and the titles start again with the next race.
  void ClearTable() {
    plan.rows.clear();
    raceNumber = 0;
    columns = 0;
  }

  void ChangeMap() {
    ++mapIndex;
    checkpoints = 2 + random.Below(3);
    Line("set MapIdentifier \"SoakMap%08d\"", mapIndex);
    Line("set MapName \"Soak Map %d\"", mapIndex);
    Line("set CheckpointsPerLap %d", checkpoints);
    Line("publish");
    ClearTable();
  }

  // The menus, then the same map again: the first map identifier after them empties the table.
  void VisitMenus() {
    Line("set GameState Menus");
    Line("publish");
    Line("set GameState Running");
    Line("publish");
    ClearTable();
    ++plan.menuVisits;
  }

  // The table so far as the list view shows it: rows deleted keep their columns.
  std::vector<SoakRow> TableNow() const {
    std::vector<SoakRow> rows = plan.rows;
    for (SoakRow& row : rows) row.resize(columns);
    return rows;
  }

  void Pause(int races, bool toggle) {
    // A moment of game time before the pause; the check still waits for the program to catch up.
    Line("wait 20000");
    Line("echo pause %d", pause);
    Line("wait-for pause-%d", pause);
    ++pause;
    plan.pauses.push_back(SoakPause{races, toggle, TableNow()});
    if (toggle) {
      plan.autoRemoveAtEnd = !plan.autoRemoveAtEnd;
      ++plan.toggles;
    }
  }

  void Race(bool complete) {
    const int speed = 100 + random.Below(250);
    const int passed = complete ? checkpoints : random.Below(checkpoints);
    Line("start");
    Line("set Speed %d", speed);
    SoakRow row{std::to_wstring(++raceNumber)};
    int time = 0;
    for (int k = 1; k <= passed; ++k) {
      const int sector = 5000 + random.Below(35000);
      time += sector;
      Line("set RaceTime %d", time);
      Line("checkpoint");
      row.push_back(RaceTimeText(sector));
      row.push_back(RaceTimeText(time));
    }
    if (complete) {
      // A clean run: no rumble, no gear change, no brake, no throttle, no slip.
      for (const std::wstring& cell : {RaceTimeText(time), SpeedText(speed), std::wstring(L"0"), std::wstring(L"0"),
                                       std::wstring(L"0"), std::wstring(L"0 %"), std::wstring(L"0 %")})
        row.push_back(cell);
      ++plan.complete;
    } else {
      Line("restart");
      ++plan.incomplete;
    }
    if (row.size() > columns) columns = row.size();
    if (!complete && plan.autoRemoveAtEnd) {
      --raceNumber;
      ++plan.removed;
    } else {
      plan.rows.push_back(row);
    }
    if (stopAfterEachRace) {
      plan.raceStops.push_back(TableNow());
      Line("echo race %d", int(plan.raceStops.size()));
      Line("wait-for race-%d", int(plan.raceStops.size()));
    }
  }
};

}  // namespace

SoakPlan MakeSoakPlan(int races, int pauseEvery, unsigned seed, bool stopAfterEachRace) {
  SoakPlan plan;
  if (races < 6 || pauseEvery < 1) return plan;
  PlanWriter w{plan, Random{seed | 1}};
  w.stopAfterEachRace = stopAfterEachRace;
  w.Line("# Generated: " + std::to_string(races) + " races, a pause every " + std::to_string(pauseEvery) + ".");
  w.Line("set InterfaceVersion 2");
  w.Line("set GameState Running");
  w.Line("set PlayerModel \"CanyonCar\"");
  w.Line("set LapsPerRace 1");
  w.Line("set WheelContact 1 1 1 1");
  w.ChangeMap();
  w.plan.mapChanges = 0;  // the first map is no change
  w.Line("restart");
  w.Pause(0, false);
  // The forced changes: a new map a third of the way, the menus halfway; random ones
  // (about one in 25 races) only before the last two pauses, so that the final table spans
  // several of them.
  for (int race = 1; race <= races; ++race) {
    const bool early = race < races - 2 * pauseEvery;
    if (race == races / 3 || (early && w.random.Below(50) == 0)) {
      w.ChangeMap();
      ++plan.mapChanges;
    }
    if (race == races / 2 || (early && w.random.Below(50) == 0)) w.VisitMenus();
    w.Race(race == races || w.random.Below(10) >= 3);
    if (race % pauseEvery == 0 || race == races) w.Pause(race, race != races && (race == pauseEvery || w.random.Below(2)));
  }
  w.Line("echo done");

  plan.titles = {L"Race"};
  for (int k = 1; k <= w.checkpoints; ++k) {
    plan.titles.push_back(L"Sector " + std::to_wstring(k));
    plan.titles.push_back(L"CP " + std::to_wstring(k));
  }
  for (const wchar_t* title : {L"Race Time", L"Top Speed", L"Rumbles", L"Gearchanges", L"Brakes Used", L"Fullspeed",
                               L"Wheel Slip"})
    plan.titles.push_back(title);
  // A restarted race's row has only the cells it reached.
  for (SoakRow& row : plan.rows) row.resize(plan.titles.size());
  return plan;
}

namespace {

BOOL CALLBACK CountWindow(HWND window, LPARAM lParam) {
  auto* count = reinterpret_cast<std::pair<DWORD, DWORD>*>(lParam);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != count->first) return TRUE;
  ++count->second;
  EnumChildWindows(window, [](HWND, LPARAM children) -> BOOL {
    ++*reinterpret_cast<DWORD*>(children);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&count->second));
  return TRUE;
}

// "Name:   N kB" in a /proc/PID/status text, in bytes; 0 when missing.
SIZE_T StatusFigure(const std::string& status, const char* name) {
  const size_t at = status.find(std::string("\n") + name + ":");
  if (at == std::string::npos) return 0;
  return SIZE_T(std::strtoull(status.c_str() + at + std::strlen(name) + 2, nullptr, 10)) * 1024;
}

SoakSample Sample(HANDLE process, DWORD processId, const std::wstring& linuxProcess, int races) {
  SoakSample s;
  s.races = races;
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory)) {
    s.privateBytes = memory.PrivateUsage;
    s.workingSet = memory.WorkingSetSize;
  }
  if (!linuxProcess.empty()) {
    const std::string status = ReadWholeFile(linuxProcess + L"status");
    s.residentAnonymous = StatusFigure(status, "RssAnon");
    s.data = StatusFigure(status, "VmData");
  }
  s.userObjects = GetGuiResources(process, GR_USEROBJECTS);
  s.gdiObjects = GetGuiResources(process, GR_GDIOBJECTS);
  GetProcessHandleCount(process, &s.handles);
  std::pair<DWORD, DWORD> count{processId, 0};
  EnumWindows(CountWindow, reinterpret_cast<LPARAM>(&count));
  s.windows = count.second;
  return s;
}

}  // namespace

SoakResult RunSoak(const SoakPlan& plan, int speed, int gapMs, const wchar_t* program) {
  SoakResult result;
  const ULONGLONG began = GetTickCount64();
  DeleteSettingsKey();
  const std::wstring folder = TempDir();
  const std::wstring scenario = folder + L"soak.scn";
  if (plan.pauses.empty() || !WriteTextFile(scenario, plan.scenario)) {
    result.failure = "no scenario";
    return result;
  }

  Process lapscope;
  if (!StartLapscope(lapscope, program)) {
    result.failure = "the program did not start";
    return result;
  }
  const HWND main = WaitForMainWindow(lapscope.id());
  const LapscopeWindow window = FindControls(main);
  RemoteReader reader(lapscope.id());
  if (!main || !window.raceTable || !reader.ok() ||
      !WaitForStatusText(reader, window.statusBar, 0, L"Waiting for the game...")) {
    result.failure = "no main window waiting for the game";
    return result;
  }
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, lapscope.id());
  const std::wstring linuxProcess = FindLinuxProcess(std::string(program, program + wcslen(program)).c_str());

  Process player;
  HANDLE output = nullptr;
  const std::wstring arguments = L"--once --speed " + std::to_wstring(speed) + L" --gap " + std::to_wstring(gapMs) +
                                 L" \"" + scenario + L"\"";
  if (!player.StartWithOutput(BinDir() + L"lapscope-player.exe", arguments, folder, output)) {
    result.failure = "the player did not start";
    CloseHandle(process);
    return result;
  }
  std::string line;
  size_t next = 0;
  while (ReadLine(output, line)) {
    if (line == "done") break;
    if (line.compare(0, 5, "race ") == 0) {
      const size_t race = size_t(std::atoi(line.c_str() + 5));
      if (race < 1 || race > plan.raceStops.size()) {
        result.failure = "the player said \"" + line + "\"";
        break;
      }
      const std::vector<SoakRow>& rows = plan.raceStops[race - 1];
      if (!WaitUntil([&] { return reader.Cells(window.raceTable) == rows; }, kCatchUpMs) &&
          result.firstRaceDiffering < 0)
        result.firstRaceDiffering = int(race);
      TouchFile(folder + L"race-" + std::to_wstring(race));
      continue;
    }
    const SoakPause* pause = next < plan.pauses.size() ? &plan.pauses[next] : nullptr;
    if (!pause || line != "pause " + std::to_string(next)) {
      result.failure = "the player said \"" + line + "\"";
      break;
    }
    result.samples.push_back(Sample(process, lapscope.id(), linuxProcess, pause->races));
    SoakSample& sample = result.samples.back();
    // The player holds its last publication while it waits here, but its pause can begin before the
    // program's next poll has taken that publication (the scenario's clock runs behind a loaded
    // machine): the table is judged once it is the planned one, or after a generous wait.
    sample.plannedRows = int(pause->rows.size());
    sample.sameTable = WaitUntil([&] { return reader.Cells(window.raceTable) == pause->rows; }, kCatchUpMs);
    sample.rows = reader.RowCount(window.raceTable);
    sample.judgedAt = GetTickCount64();
    if (result.firstPauseDiffering < 0 && !sample.sameTable) result.firstPauseDiffering = int(next);
    // Switched once the table is judged: the program must have taken the publications before
    // the pause first, or an incomplete race that ended just before it would meet the new setting.
    if (pause->toggleAutoRemove) {
      DWORD_PTR ignored = 0;
      if (!SendMessageTimeoutW(main, WM_COMMAND, MAKEWPARAM(IDM_AUTO_REMOVE, 0), 0, SMTO_NORMAL, 5000, &ignored)) {
        result.failure = "the Auto Remove command was not answered";
        break;
      }
    }
    TouchFile(folder + L"pause-" + std::to_wstring(next));
    ++next;
  }
  CloseHandle(output);
  if (result.failure.empty() && line != "done") result.failure = "the player ended early";
  if (player.WaitForExit(60000) != 0 && result.failure.empty()) result.failure = "the player failed";

  // The table as the scenario leaves it, once the program has taken the last publication.
  WaitUntil([&] {
    result.titles = reader.ColumnTitles(window.raceTable);
    result.rows = reader.Cells(window.raceTable);
    return result.titles == plan.titles && result.rows == plan.rows;
  }, kCatchUpMs);
  CloseHandle(process);

  CloseWindowFromOutside(main);
  result.lapscopeExit = lapscope.WaitForExit();
  DWORD type = 0;
  std::vector<uint8_t> bytes;
  if (ReadSetting(L"AutoDelete", type, bytes) && type == REG_DWORD && bytes.size() == 4)
    result.autoRemoveStored = bytes[0] | bytes[1] | bytes[2] | bytes[3];
  DeleteSettingsKey();
  result.seconds = double(GetTickCount64() - began) / 1000.0;
  return result;
}

std::string SoakSampleTable(const std::vector<SoakSample>& samples) {
  std::string table =
      "| Races | Rows (planned) | PrivateUsage KB | Working set KB | RssAnon KB | VmData KB | USER objects | "
      "GDI objects | Windows | Handles |\n|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  // Wine answers 0 for the figures it does not count (PrivateUsage, objects and handles of
  // another process): those are shown as not counted, never as a count of 0.
  auto figure = [](unsigned long long value) { return value ? std::to_string(value) : std::string("not counted"); };
  for (const SoakSample& s : samples) {
    char line[200];
    std::snprintf(line, sizeof line, "| %d | %d (%d%s) | %s | %llu | %llu | %llu | %s | %s | %lu | %s |\n", s.races,
                  s.rows, s.plannedRows, s.sameTable ? "" : ", differs", figure(s.privateBytes / 1024).c_str(),
                  (unsigned long long)(s.workingSet / 1024), (unsigned long long)(s.residentAnonymous / 1024),
                  (unsigned long long)(s.data / 1024), figure(s.userObjects).c_str(), figure(s.gdiObjects).c_str(),
                  (unsigned long)s.windows, figure(s.handles).c_str());
    table += line;
  }
  return table;
}

}  // namespace e2e
