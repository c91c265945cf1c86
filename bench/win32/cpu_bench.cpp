// CPU time of Lapscope.exe under Wine: attached to a block that never changes, compared with
// a minimal reader doing only the same work (open and map, copy 1696 bytes between two
// counter readings, sleep SuspendPeriod at the same timer resolution); then while the block
// is published at 100 Hz with every read-out changing.
// Usage: cpu_bench [SECONDS]   (default 20; Lapscope.exe is taken from this program's folder)
//        cpu_bench --reader-only | --reader-pump   (the minimal readers; started by the benchmark)
#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>

#include "e2e_support.h"
#include "shell/settings.h"
#include "telemetry/telemetry_block.h"

namespace {

constexpr uint32_t kSuspendPeriod = 5;

uint32_t TimerPeriod() {
  TIMECAPS caps;
  if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) return kSuspendPeriod;
  return ClampSuspendPeriod(kSuspendPeriod, caps.wPeriodMin, caps.wPeriodMax);
}

// The minimal reader: the polling loop's work and nothing else. With `pump`, it also owns a
// window and looks for messages once per cycle, as any window's loop must.
int RunReader(bool pump) {
  const uint32_t period = TimerPeriod();
  timeBeginPeriod(period);
  if (pump) CreateWindowExW(0, L"STATIC", L"reader", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                            nullptr, nullptr, nullptr);
  HANDLE mapping = nullptr;
  const volatile uint8_t* view = nullptr;
  TelemetryBlock copy;
  MSG message;
  for (;;) {
    while (pump && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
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

std::wstring OwnFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

bool Start(const std::wstring& exe, const std::wstring& arguments, PROCESS_INFORMATION& info) {
  std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  return CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info) != 0;
}

double CpuSeconds(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return -1;
  auto seconds = [](FILETIME t) { return (double(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 1e7; };
  return seconds(kernel) + seconds(user);
}

// Wine accounts a process's times in scheduler ticks of 10 ms, too coarse for a process that
// mostly sleeps. Linux keeps nanoseconds per thread in /proc/PID/task/TID/schedstat, which Wine
// shows on drive Z: (e2e::FindLinuxProcess finds the folder).
double LinuxCpuSeconds(const std::wstring& processDir) {
  if (processDir.empty()) return -1;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((processDir + L"task\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return -1;
  double total = 0;
  do {
    if (entry.cFileName[0] < L'0' || entry.cFileName[0] > L'9') continue;
    const std::string stat = e2e::ReadWholeFile(processDir + L"task\\" + entry.cFileName + L"\\schedstat");
    total += std::strtod(stat.c_str(), nullptr) / 1e9;
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return total;
}

struct CpuFigures {
  double windows = -1;  // GetProcessTimes
  double schedstat = -1;  // Linux schedstat, when readable
};

// CPU seconds a running process uses over `seconds` of wall time, after a short settling.
CpuFigures MeasureCpu(HANDLE process, const char* commandLineText, int seconds) {
  Sleep(2000);
  const std::wstring linuxProcess = e2e::FindLinuxProcess(commandLineText);
  const double before = CpuSeconds(process), linuxBefore = LinuxCpuSeconds(linuxProcess);
  Sleep(DWORD(seconds) * 1000);
  CpuFigures figures;
  figures.windows = CpuSeconds(process) - before;
  const double linuxAfter = LinuxCpuSeconds(linuxProcess);
  if (linuxBefore >= 0 && linuxAfter >= 0) figures.schedstat = linuxAfter - linuxBefore;
  return figures;
}

void Stop(PROCESS_INFORMATION& info, HWND main) {
  if (main) PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  if (WaitForSingleObject(info.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(info.hProcess, 1);
  WaitForSingleObject(info.hProcess, 5000);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

// Measures Lapscope.exe; negative figures when it could not be started.
CpuFigures MeasureLapscope(int seconds) {
  PROCESS_INFORMATION info{};
  if (!Start(OwnFolder() + L"Lapscope.exe", L"", info)) return CpuFigures{};
  HWND main = e2e::WaitForMainWindow(info.dwProcessId);
  const CpuFigures cpu = main ? MeasureCpu(info.hProcess, "Lapscope.exe", seconds) : CpuFigures{};
  Stop(info, main);
  return cpu;
}

CpuFigures MeasureReader(int seconds, bool pump) {
  PROCESS_INFORMATION info{};
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  const char* mode = pump ? "--reader-pump" : "--reader-only";
  if (!Start(self, std::wstring(mode, mode + std::strlen(mode)), info)) return CpuFigures{};
  const CpuFigures cpu = MeasureCpu(info.hProcess, mode, seconds);
  TerminateProcess(info.hProcess, 0);
  Stop(info, nullptr);
  return cpu;
}

void Report(const char* what, const CpuFigures& cpu, int seconds) {
  std::printf("  %-58s GetProcessTimes %.3f s (%.2f %%)", what, cpu.windows, 100.0 * cpu.windows / seconds);
  if (cpu.schedstat >= 0) std::printf(", Linux schedstat %.4f s (%.3f %%)", cpu.schedstat, 100.0 * cpu.schedstat / seconds);
  std::printf("\n");
}

// A block in which the player races: every read-out has a value.
TelemetryBlock RaceBlock(uint32_t counter, uint32_t step) {
  TelemetryBlock b{};
  WriteU32(b, kOffInterfaceVersion, 3);
  WriteU32(b, kOffUpdateCounter, counter);
  WriteI32(b, kOffGameState, kGameRunning);
  WriteI32(b, kOffRaceState, kRaceRunning);
  WriteText(b, kPlayerModelSlot, "CanyonCar");
  WriteText(b, kMapIdentifierSlot, "bench-map");
  WriteText(b, kMapNameSlot, "Bench Circuit");
  WriteI32(b, kOffRaceTime, int32_t(step * 10));
  WriteU32(b, kOffCheckpointCount, step / 100);  // a checkpoint every second
  for (uint32_t k = 1; k <= step / 100 && k <= kCheckpointTimesCount; ++k)
    WriteI32(b, kOffCheckpointTimes + 4 * (k - 1), int32_t(k * 1000));
  WriteU32(b, kOffCheckpointsPerLap, 5);
  WriteU32(b, kOffLapsPerRace, 3);
  WriteI32(b, kOffTimestamp, int32_t(step * 10));
  WriteF32(b, kOffSteering, float(int(step % 200) - 100) / 100.0f);
  WriteF32(b, kOffThrottle, float(step % 101) / 100.0f);
  WriteI32(b, kOffBraking, int32_t(step % 2));
  WriteF32(b, kOffEngineRpm, 3000.0f + float(step % 500));
  WriteI32(b, kOffGear, int32_t(1 + step % 5));
  for (int w = 0; w < 4; ++w) WriteI32(b, kOffWheelContact + 4 * w, 1);
  WriteI32(b, kOffWheelSlip, int32_t(step % 2));
  WriteF32(b, kOffRumbleIntensity, float(step % 3) / 2.0f);
  WriteI32(b, kOffSpeed, int32_t(100 + step % 200));
  WriteText(b, kPlayerNameSlot, "Bench");
  return b;
}

void Publish(uint8_t* view, const TelemetryBlock& block) {
  // The body first, the counter last.
  std::memcpy(view, block.bytes, kOffUpdateCounter);
  std::memcpy(view + kOffUpdateCounter + 4, block.bytes + kOffUpdateCounter + 4,
              kTelemetryBlockSize - kOffUpdateCounter - 4);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  std::memcpy(view + kOffUpdateCounter, block.bytes + kOffUpdateCounter, 4);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 1 && std::wcscmp(argv[1], L"--reader-only") == 0) return RunReader(false);
  if (argc > 1 && std::wcscmp(argv[1], L"--reader-pump") == 0) return RunReader(true);
  const int seconds = argc > 1 ? _wtoi(argv[1]) : 20;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: cpu_bench [SECONDS]\n");
    return 2;
  }

  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kTelemetryMappingSize,
                                      kTelemetryMappingName);
  uint8_t* view = mapping ? static_cast<uint8_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0)) : nullptr;
  if (!view) {
    std::fprintf(stderr, "cpu_bench: cannot create the shared memory\n");
    return 1;
  }
  Publish(view, RaceBlock(1, 1));

  std::printf("CPU time over %d s (GetProcessTimes), SuspendPeriod %u ms:\n", seconds, unsigned(TimerPeriod()));
  const CpuFigures idle = MeasureLapscope(seconds);
  const CpuFigures reader = MeasureReader(seconds, false);
  const CpuFigures pumping = MeasureReader(seconds, true);
  Report("Lapscope.exe, block never changes:", idle, seconds);
  Report("minimal reader, same work:", reader, seconds);
  Report("minimal reader with a window, one PeekMessage per cycle:", pumping, seconds);
  const struct { const char* name; const CpuFigures& base; } ratios[] = {{"minimal reader", reader},
                                                                         {"reader with a window", pumping}};
  for (const auto& r : ratios) {
    if (idle.schedstat >= 0 && r.base.schedstat > 0)
      std::printf("  ratio to the %s (schedstat): %.2f (target <= 1.5)\n", r.name, idle.schedstat / r.base.schedstat);
    if (idle.windows >= 0 && r.base.windows > 0)
      std::printf("  ratio to the %s (GetProcessTimes): %.2f\n", r.name, idle.windows / r.base.windows);
  }

  std::atomic<bool> stop{false};
  std::thread writer([&] {
    timeBeginPeriod(1);
    uint32_t counter = 2, step = 0;
    const ULONGLONG start = GetTickCount64();
    while (!stop) {
      Publish(view, RaceBlock(counter++, step++));
      // 100 Hz on average, whatever a single sleep lasts.
      const ULONGLONG due = start + step * 10;
      const ULONGLONG now = GetTickCount64();
      if (due > now) Sleep(DWORD(due - now));
    }
    timeEndPeriod(1);
  });
  const CpuFigures busy = MeasureLapscope(seconds);
  stop = true;
  writer.join();
  Report("Lapscope.exe, 100 Hz publications, every read-out changing:", busy, seconds);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  return 0;
}
