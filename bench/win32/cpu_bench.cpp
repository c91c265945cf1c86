// CPU use of Lapscope.exe under Wine next to a minimal windowed reader: a window with a list
// view and a status bar that drains its messages, takes the consistent copy and sleeps at the
// same timer period, and draws nothing of its own. Both are measured in turns (Lapscope, reader;
// reader, Lapscope; ...) so that the load of a shared machine falls on both alike:
//   idle: attached to a block that never changes;
//   busy: attached to a race published 100 times a second (race time, speed, engine speed,
//         steering and throttle change in every update, a checkpoint every 2 seconds, the
//         finish and a new race every 32 seconds). Each program's turn is a whole race, the
//         second it sees from the start line: its first race, which also makes the table's
//         columns, is measured and printed apart. So every turn does the same work.
// Every program gets the same start: its window is found, placed at the same position and
// size, and left to settle for 2 s before its turn. Lapscope starts each time from no stored
// settings but those of its run (kLapscopeRuns).
// Each figure is the process's CPU, its wineserver's and the X server's, read from the Linux
// processes' schedstat (nanoseconds; the times that Wine reports itself come in 10 ms ticks).
// The X server belongs in the figure: only Lapscope draws, and the drawing is done there.
// A program's ratio is taken against the reader's turn of the same round, and the report
// gives the median of the rounds' ratios.
// Usage: cpu_bench [SECONDS [ROUNDS [LAPSCOPE.EXE [OTHER.EXE]]]]   (default 20 s an idle turn,
//        3 rounds, the Lapscope.exe beside this program; OTHER.EXE, another build to compare
//        with, takes a turn of its own in every round)
//        cpu_bench --reader   (the minimal reader; started by the benchmark)
//        cpu_bench --race SECONDS   (only publishes the busy race, for a program started apart
//        to be watched under a profiler)
#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "common/win32/fake_game.h"
#include "e2e/e2e_support.h"
#include "shell/settings.h"
#include "telemetry/telemetry_block.h"

namespace {

const wchar_t* const kReaderClass = L"LapscopeBenchReader";
constexpr uint32_t kSuspendPeriod = 5;
constexpr int kUpdatesPerSecond = 100;
constexpr uint32_t kStepsPerRace = 3200;  // 32 s: 0.5 s on the line, 30 s racing, 1.5 s finished

uint32_t TimerPeriod() {
  TIMECAPS caps;
  if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) return kSuspendPeriod;
  return ClampSuspendPeriod(kSuspendPeriod, caps.wPeriodMin, caps.wPeriodMax);
}

// Every program's main window is placed here before its turn, the reader's as Lapscope's.
constexpr int kWindowX = 0, kWindowY = 0, kWindowWidth = 1200, kWindowHeight = 750;

// ---- The minimal windowed reader -------------------------------------------------------

HWND ReaderList = nullptr, ReaderStatus = nullptr;

LRESULT CALLBACK ReaderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: {
      // The list view above the status bar, as in Lapscope's window.
      SendMessageW(ReaderStatus, WM_SIZE, 0, 0);
      RECT status{}, client{};
      GetWindowRect(ReaderStatus, &status);
      GetClientRect(window, &client);
      MoveWindow(ReaderList, 0, 0, client.right, client.bottom - (status.bottom - status.top), TRUE);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

int RunReader() {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = ReaderProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kReaderClass;
  RegisterClassW(&windowClass);
  HWND main = CreateWindowExW(0, windowClass.lpszClassName, L"reader", WS_OVERLAPPEDWINDOW, kWindowX, kWindowY,
                              kWindowWidth, kWindowHeight, nullptr, nullptr, windowClass.hInstance, nullptr);
  ReaderList = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 0, 0, main, nullptr,
                               windowClass.hInstance, nullptr);
  ReaderStatus = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, main,
                                 nullptr, windowClass.hInstance, nullptr);
  int edges[15];
  for (int i = 0; i < 15; ++i) edges[i] = i < 14 ? 80 * (i + 1) : -1;
  SendMessageW(ReaderStatus, SB_SETPARTS, 15, reinterpret_cast<LPARAM>(edges));
  SendMessageW(main, WM_SIZE, 0, 0);
  ShowWindow(main, SW_SHOW);

  const uint32_t period = TimerPeriod();
  timeBeginPeriod(period);
  HANDLE mapping = nullptr;
  const volatile uint8_t* view = nullptr;
  TelemetryBlock copy;
  MSG message;
  for (;;) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) return 0;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (view) {
      uint32_t before, after;
      do {
        before = *reinterpret_cast<const volatile uint32_t*>(view + kOffUpdateCounter);
        std::memcpy(copy.bytes, const_cast<const uint8_t*>(view), kTelemetryBlockSize);
        after = *reinterpret_cast<const volatile uint32_t*>(view + kOffUpdateCounter);
      } while (before != after);
    } else {
      if (!mapping) mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, kTelemetryMappingName);
      if (mapping) view = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kTelemetryMappingSize));
    }
    Sleep(period);
  }
}

// ---- CPU time of Linux processes -----------------------------------------------------

using e2e::ReadWholeFile;

// The /proc folder (seen on drive Z:) of the Linux process whose program (its first
// command-line word) holds `program` and whose other words hold `argument`, and, when
// `environmentText` is given, whose environment holds that too; empty if none.
std::wstring FindLinuxProcess(const std::string& program, const std::string& argument,
                              const std::string& environmentText) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW(L"Z:\\proc\\*", &entry);
  if (search == INVALID_HANDLE_VALUE) return std::wstring();
  std::wstring found;
  do {
    if (entry.cFileName[0] < L'0' || entry.cFileName[0] > L'9') continue;
    const std::wstring dir = std::wstring(L"Z:\\proc\\") + entry.cFileName + L"\\";
    const std::string commandLine = ReadWholeFile(dir + L"cmdline");
    const std::string first = commandLine.substr(0, commandLine.find('\0'));
    if (first.find(program) == std::string::npos) continue;
    std::string rest = commandLine.substr(first.size());
    for (char& c : rest)
      if (c == '\0') c = ' ';
    if (rest.find(argument) == std::string::npos) continue;
    if (!environmentText.empty() && ReadWholeFile(dir + L"environ").find(environmentText) == std::string::npos)
      continue;
    found = dir;
    break;
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return found;
}

std::string PrefixEnvironmentText() {
  char prefix[1024] = "";
  if (!GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix)) return std::string();
  return std::string("WINEPREFIX=") + prefix + '\0';
}

// Seconds on a CPU, summed over the process's threads; -1 when unreadable.
double LinuxCpuSeconds(const std::wstring& processDir) {
  if (processDir.empty()) return -1;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((processDir + L"task\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return -1;
  double total = 0;
  do {
    if (entry.cFileName[0] < L'0' || entry.cFileName[0] > L'9') continue;
    const std::string stat = ReadWholeFile(processDir + L"task\\" + entry.cFileName + L"\\schedstat");
    total += std::strtod(stat.c_str(), nullptr) / 1e9;
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return total;
}

struct Turn {
  double process = -1, server = -1, x = -1;  // CPU seconds over the turn; -1 unreadable
  double seconds = 0;
  uint32_t updates = 0;
  // The program's whole cost: its process, its wineserver and the X server that draws for it.
  double Total() const { return process < 0 || server < 0 || x < 0 ? -1 : process + server + x; }
  double Percent() const { return 100.0 * Total() / seconds; }
  // The same without the X server, as this benchmark reported it until 2026-12-17.
  double PercentWithoutX() const { return 100.0 * (process + server) / seconds; }
};

std::wstring ServerProcess, XProcess;

void FindSharedProcesses() {
  ServerProcess = FindLinuxProcess("wineserver", "", PrefixEnvironmentText());
  // scripts/wine-run.sh names its X server's process; a display started otherwise is found
  // by its number on the server's command line.
  char pid[32] = "";
  char display[64] = "";
  if (GetEnvironmentVariableA("LAPSCOPE_XVFB_PID", pid, sizeof pid))
    XProcess = std::wstring(L"Z:\\proc\\") + std::wstring(pid, pid + strlen(pid)) + L"\\";
  else if (GetEnvironmentVariableA("DISPLAY", display, sizeof display))
    XProcess = FindLinuxProcess("Xvfb", std::string(" ") + display + " ", std::string());
}

std::atomic<uint32_t> Published{0};

// The first program started in a prefix starts its services too, and they go on working now
// and then for half a minute (at 5, 15 and 25 s here): the wineserver's work for them would
// fall on the first turn. Waits (at most 2 minutes) for ten quiet seconds in a row, each under
// 10 ms of the wineserver's CPU (reading the processes' times costs it about 4 ms); returns
// the seconds waited.
int WaitForAQuietPrefix() {
  int seconds = 0, quiet = 0;
  while (quiet < 10 && seconds < 120) {
    const double before = LinuxCpuSeconds(ServerProcess);
    Sleep(1000);
    const double after = LinuxCpuSeconds(ServerProcess);
    ++seconds;
    if (before < 0 || after < 0) break;  // its CPU cannot be read
    quiet = after - before < 0.010 ? quiet + 1 : 0;
  }
  return seconds;
}

// CPU of a running process over `seconds`.
Turn Measure(const std::string& program, const std::string& argument, int seconds) {
  const std::wstring target = FindLinuxProcess(program, argument, PrefixEnvironmentText());
  const double p0 = LinuxCpuSeconds(target), s0 = LinuxCpuSeconds(ServerProcess), x0 = LinuxCpuSeconds(XProcess);
  const uint32_t u0 = Published;
  LARGE_INTEGER frequency, from, to;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&from);
  Sleep(DWORD(seconds) * 1000);
  const double p1 = LinuxCpuSeconds(target), s1 = LinuxCpuSeconds(ServerProcess), x1 = LinuxCpuSeconds(XProcess);
  QueryPerformanceCounter(&to);
  Turn turn;
  turn.seconds = double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
  turn.updates = Published - u0;
  if (p0 >= 0 && p1 >= 0) turn.process = p1 - p0;
  if (s0 >= 0 && s1 >= 0) turn.server = s1 - s0;
  if (x0 >= 0 && x1 >= 0) turn.x = x1 - x0;
  return turn;
}

bool Start(const std::wstring& exe, const std::wstring& arguments, PROCESS_INFORMATION& info) {
  std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  return CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info) != 0;
}

void Stop(PROCESS_INFORMATION& info, HWND main) {
  if (main) PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  if (WaitForSingleObject(info.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(info.hProcess, 1);
  WaitForSingleObject(info.hProcess, 5000);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 128 ? char(c) : '?';
  return out;
}

void PrintTurn(const char* who, const Turn& t);

// Set while the race is published: a program's turn is then its second race (see the top).
bool Racing = false;

// Between turns the car waits on the start line of the next race, so that every program
// attaches before its first race starts.
enum RaceControl { kRacing, kOnTheLine, kGo };
std::atomic<int> Control{kRacing};

void WaitOnTheLine() { Control = kOnTheLine; }

// The race that the car waits for starts now (returns once it has).
void StartTheRace() {
  Control = kGo;
  while (Control == kGo) Sleep(1);
}

// A started program's turn: its window placed like every other's, 2 s of settling, then the
// measurement. `firstRace` receives its first race while racing.
Turn MeasureTurn(HWND main, const std::string& program, const std::string& argument, int seconds, Turn& firstRace) {
  SetWindowPos(main, nullptr, kWindowX, kWindowY, kWindowWidth, kWindowHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  Sleep(2000);
  if (!Racing) return Measure(program, argument, seconds);
  const int raceSeconds = int(kStepsPerRace) / kUpdatesPerSecond;
  StartTheRace();
  firstRace = Measure(program, argument, raceSeconds);
  PrintTurn("1st race", firstRace);
  return Measure(program, argument, raceSeconds);
}

// A stored setting written before Lapscope starts.
struct StoredValue {
  const wchar_t* name;
  DWORD value;
};

// One program of a round: a Lapscope.exe with the settings it starts with, or the reader.
struct Program {
  std::string label;
  std::wstring exe;                  // empty for the minimal reader
  std::vector<StoredValue> settings;  // Lapscope's, written after the stored ones are removed
};

// The ways Lapscope is run beside the reader. A feature that changes what Lapscope costs
// behind a setting adds a run here with that setting, e.g. {"Lapscope, X on", {{L"X", 1}}}.
struct LapscopeRun {
  const char* label;
  std::vector<StoredValue> settings;
};
const LapscopeRun kLapscopeRuns[] = {
    {"Lapscope", {}},  // as it starts by default: the pace bar shown, race traces kept
    {"Lapscope, bar and traces off", {{L"PaceBar", 0}, {L"KeepRaceTraces", 0}}},
};

Turn MeasureLapscope(const Program& program, int seconds, Turn& firstRace) {
  // Every start from the same stored settings: none but the run's own. The window's placement,
  // which Lapscope stores at its end, is set again by MeasureTurn anyway.
  DeleteSettingsKey();
  for (const StoredValue& setting : program.settings) WriteSetting(setting.name, setting.value);
  PROCESS_INFORMATION info{};
  if (Racing) WaitOnTheLine();
  if (!Start(program.exe, L"", info)) return Turn{};
  HWND main = e2e::WaitForMainWindow(info.dwProcessId);
  const std::wstring name = program.exe.substr(program.exe.find_last_of(L"\\/") + 1);
  const Turn turn = main ? MeasureTurn(main, Narrow(name), "", seconds, firstRace) : Turn{};
  Stop(info, main);
  return turn;
}

Turn MeasureReader(int seconds, Turn& firstRace) {
  PROCESS_INFORMATION info{};
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (Racing) WaitOnTheLine();
  if (!Start(self, L"--reader", info)) return Turn{};
  HWND main = e2e::WaitForTopWindow(info.dwProcessId, kReaderClass, nullptr, 30000);
  const Turn turn = main ? MeasureTurn(main, "cpu_bench.exe", "--reader", seconds, firstRace) : Turn{};
  TerminateProcess(info.hProcess, 0);
  Stop(info, nullptr);
  return turn;
}

// ---- The race ---------------------------------------------------------------------------

// Update `step` of an endless series of races: each update moves the race time, the speed,
// the engine speed, the steering and the throttle; a checkpoint every 2 seconds.
TelemetryBlock RaceBlock(uint32_t counter, uint32_t step) {
  const uint32_t race = step / kStepsPerRace, t = step % kStepsPerRace;
  const bool onTheLine = t < 50, finished = t >= 3050;
  const uint32_t driven = onTheLine ? 0 : std::min(t, 3050u) - 50;
  TelemetryBlock b{};
  WriteU32(b, kOffInterfaceVersion, 3);
  WriteU32(b, kOffUpdateCounter, counter);
  WriteI32(b, kOffGameState, kGameRunning);
  WriteI32(b, kOffRaceState, onTheLine ? kRaceBeforeStart : finished ? kRaceFinished : kRaceRunning);
  WriteText(b, kPlayerModelSlot, "CanyonCar");
  WriteText(b, kMapIdentifierSlot, "bench-map");
  WriteText(b, kMapNameSlot, "Bench Circuit");
  WriteText(b, kPlayerNameSlot, "Bench");
  WriteText(b, kPlayerTrigramSlot, "ben");
  WriteU32(b, kOffCheckpointsPerLap, 4);  // 5 with the lap line, 3 laps: 15 checkpoints
  WriteU32(b, kOffLapsPerRace, 3);
  const uint32_t checkpoints = finished ? 15 : driven / 200;
  WriteI32(b, kOffRaceTime, int32_t(driven * 10));
  WriteU32(b, kOffCheckpointCount, checkpoints);
  for (uint32_t k = 1; k <= checkpoints; ++k) WriteI32(b, kOffCheckpointTimes + 4 * (k - 1), int32_t(k * 2000));
  WriteI32(b, kOffTimestamp, int32_t(step * 10));
  const double wave = std::sin(double(step) / 40.0), phase = double(step % 300) / 300.0;
  const int speed = onTheLine ? 0 : int(120 + 80 * wave + race % 7);
  WriteI32(b, kOffSpeed, speed);
  WriteI32(b, kOffGear, 1 + speed / 50);
  WriteF32(b, kOffEngineRpm, float(3000 + 40 * (speed % 50) + step % 7));
  WriteF32(b, kOffSteering, float(0.8 * wave));
  WriteF32(b, kOffThrottle, float(0.55 + 0.45 * std::cos(double(step) / 23.0)));
  WriteI32(b, kOffBraking, phase > 0.9 ? 1 : 0);
  WriteF32(b, kOffRumbleIntensity, phase > 0.8 && phase < 0.85 ? 0.6f : 0.0f);
  for (int w = 0; w < 4; ++w) WriteI32(b, kOffWheelContact + 4 * w, 1);
  return b;
}

void Publish(uint8_t* view, const TelemetryBlock& block) {
  // The body first, the counter last.
  std::memcpy(view, block.bytes, kOffUpdateCounter);
  std::memcpy(view + kOffUpdateCounter + 4, block.bytes + kOffUpdateCounter + 4,
              kTelemetryBlockSize - kOffUpdateCounter - 4);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  std::memcpy(view + kOffUpdateCounter, block.bytes + kOffUpdateCounter, 4);
  Published += 1;
}

// Publishes the race 100 times a second until `stop` is set.
void PublishRace(uint8_t* view, const std::atomic<bool>& stop) {
  timeBeginPeriod(1);
  uint32_t counter = 2, step = 0;
  ULONGLONG start = GetTickCount64();
  while (!stop) {
    const int control = Control;
    if (control != kRacing) {
      if (step % kStepsPerRace != 0) step = (step / kStepsPerRace + 1) * kStepsPerRace;
      if (control == kOnTheLine) {
        Publish(view, RaceBlock(counter++, step));
        Sleep(1000 / kUpdatesPerSecond);
        continue;
      }
      start = GetTickCount64() - ULONGLONG(step) * (1000 / kUpdatesPerSecond);
      Control = kRacing;
    }
    Publish(view, RaceBlock(counter++, step++));
    // 100 a second on average, whatever a single sleep lasts.
    const ULONGLONG due = start + step * (1000 / kUpdatesPerSecond);
    const ULONGLONG now = GetTickCount64();
    if (due > now) Sleep(DWORD(due - now));
  }
  timeEndPeriod(1);
}

// ---- Report ------------------------------------------------------------------------------

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintTurn(const char* who, const Turn& t) {
  if (t.Total() < 0) {
    std::printf("    %-10s not measured\n", who);
    return;
  }
  std::printf("    %-10s %6.2f %% of a core (process %.2f %% + wineserver %.2f %% + X server %.2f %%)", who,
              t.Percent(), 100 * t.process / t.seconds, 100 * t.server / t.seconds, 100 * t.x / t.seconds);
  if (t.updates) std::printf(", %u updates, %.0f us an update", t.updates, 1e6 * t.Total() / t.updates);
  std::printf("\n");
}

// One program's figures over the rounds; the ratios are each against the reader's turn of
// the same round.
struct Series {
  std::vector<double> percent, ratio, ratioWithoutX, perUpdate;
};

// A turn's figures, and its ratios when `reader` is the reader's turn of the same round.
void Add(Series& series, const Turn& t, const Turn* reader) {
  if (t.Total() < 0) return;
  series.percent.push_back(t.Percent());
  if (t.updates) series.perUpdate.push_back(1e6 * t.Total() / t.updates);
  if (!reader || reader->Total() <= 0) return;
  series.ratio.push_back(t.Percent() / reader->Percent());
  series.ratioWithoutX.push_back(t.PercentWithoutX() / reader->PercentWithoutX());
}

std::string Listed(const std::vector<double>& values) {
  std::string text;
  char figure[32];
  for (double value : values) {
    std::snprintf(figure, sizeof figure, "%s%.2f", text.empty() ? "" : " ", value);
    text += figure;
  }
  return text;
}

void PrintSeries(const std::string& who, const Series& s, const Series& reader, double target) {
  if (s.ratio.empty()) return;
  std::printf("  %-10s ratio %.2f, the median of the rounds' ratios (%s; target <= %.1f); without the X server %.2f\n",
              who.c_str(), Median(s.ratio), Listed(s.ratio).c_str(), target, Median(s.ratioWithoutX));
  std::printf("  %-10s median %.2f %% of a core, reader %.2f %%", "", Median(s.percent), Median(reader.percent));
  if (!s.perUpdate.empty() && !reader.perUpdate.empty())
    std::printf("; per update %.0f us, reader %.0f us", Median(s.perUpdate), Median(reader.perUpdate));
  std::printf("\n");
}

// The programs take turns in a round, each round starting one place further on, so that
// every program has every place as often as the others (the first turn of a round came out
// the dearer, whichever program had it).
void Compare(const char* mode, const std::vector<Program>& programs, int seconds, int rounds, double target) {
  std::printf("%s:\n", mode);
  const size_t count = programs.size(), reader = count - 1;  // the reader comes last in the list
  std::vector<Series> turns(count), firsts(count);
  for (int round = 1; round <= rounds; ++round) {
    std::printf("  round %d\n", round);
    std::vector<Turn> turn(count), first(count);
    for (size_t place = 0; place < count; ++place) {
      const size_t p = (size_t(round) - 1 + place) % count;
      turn[p] = programs[p].exe.empty() ? MeasureReader(seconds, first[p])
                                        : MeasureLapscope(programs[p], seconds, first[p]);
      PrintTurn(programs[p].label.c_str(), turn[p]);
    }
    for (size_t p = 0; p < count; ++p) {
      Add(turns[p], turn[p], p == reader ? nullptr : &turn[reader]);
      Add(firsts[p], first[p], p == reader ? nullptr : &first[reader]);
    }
  }
  for (size_t p = 0; p < reader; ++p) PrintSeries(programs[p].label, turns[p], turns[reader], target);
  if (!Racing) return;
  std::printf("  the first race (it makes the table's columns):\n");
  for (size_t p = 0; p < reader; ++p) PrintSeries(programs[p].label, firsts[p], firsts[reader], target);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 1 && std::wcscmp(argv[1], L"--reader") == 0) return RunReader();
  const bool raceOnly = argc > 2 && std::wcscmp(argv[1], L"--race") == 0;
  const int seconds = raceOnly ? _wtoi(argv[2]) : argc > 1 ? _wtoi(argv[1]) : 20;
  const int rounds = argc > 2 ? _wtoi(argv[2]) : 3;
  if (seconds <= 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: cpu_bench [SECONDS [ROUNDS [LAPSCOPE.EXE [OTHER.EXE]]]] | --race SECONDS\n");
    return 2;
  }
  std::wstring lapscope;
  if (argc > 3) {
    lapscope = argv[3];
  } else {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    lapscope = self;
    lapscope = lapscope.substr(0, lapscope.find_last_of(L"\\/") + 1) + L"Lapscope.exe";
  }
  std::vector<Program> programs;
  for (const LapscopeRun& run : kLapscopeRuns) programs.push_back({run.label, lapscope, run.settings});
  if (argc > 4) programs.push_back({"other", argv[4], {}});
  programs.push_back({"reader", L"", {}});

  // The game's shared memory, in a throw-away prefix only (as every start of Lapscope from a
  // removed settings key below): a player's Lapscope would record these races.
  FakeGame game;
  game.Create(DWORD(kTelemetryMappingSize));
  uint8_t* view = game.view;
  if (!view) {
    std::fprintf(stderr, "cpu_bench: cannot create the shared memory\n");
    return 1;
  }
  if (raceOnly) {
    std::atomic<bool> stop{false};
    std::thread writer([&] { PublishRace(view, stop); });
    Sleep(DWORD(seconds) * 1000);
    stop = true;
    writer.join();
    std::printf("published %u updates\n", unsigned(Published));
    return 0;
  }
  FindSharedProcesses();
  if (ServerProcess.empty()) std::fprintf(stderr, "cpu_bench: the wineserver's CPU cannot be read\n");
  if (LinuxCpuSeconds(XProcess) < 0)
    std::fprintf(stderr, "cpu_bench: the X server's CPU cannot be read (run it with scripts/wine-run.sh)\n");
  std::printf("CPU in idle turns of %d s and busy turns of a race, %d rounds, SuspendPeriod %u ms, windows of %dx%d; each "
              "figure is the process, its wineserver and the X server (Linux schedstat)\n",
              seconds, rounds, unsigned(TimerPeriod()), kWindowWidth, kWindowHeight);

  Publish(view, RaceBlock(1, 1000));
  Published = 0;
  std::printf("the prefix was quiet after %d s\n", WaitForAQuietPrefix());
  Compare("idle, attached to a block that never changes", programs, seconds, rounds, 1.2);

  std::atomic<bool> stop{false};
  std::thread writer([&] { PublishRace(view, stop); });
  Racing = true;
  Compare("busy, a race published 100 times a second: each turn the second whole race", programs, seconds, rounds,
          2.0);
  stop = true;
  writer.join();
  return 0;
}
