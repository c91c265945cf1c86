// lapscope-player: publishes telemetry the way the game does, for the demo, the end-to-end
// tests and reproducible reports. It creates the shared memory "ManiaPlanet_Telemetry",
// plays a scenario or a capture into it, and records captures from a running game.
// The scenario format and the options are described in tools/README.md.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "capture.h"
#include "scenario.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;   // the system refused something: shared memory, a file
constexpr int kExitBadInput = 2;  // bad usage, scenario line or capture

const char kUsage[] =
    "Usage:\n"
    "  lapscope-player [options] [play] SCENARIO.scn   play a scenario\n"
    "  lapscope-player [options] --stdin               play commands from standard input as they come\n"
    "  lapscope-player [options] play-capture FILE     play a recorded capture\n"
    "  lapscope-player check SCENARIO.scn              only check a scenario\n"
    "  lapscope-player record FILE SECONDS             record a running game's updates\n"
    "Options:\n"
    "  --once        play once, even when the scenario ends with loop\n"
    "  --loop        play over and over, even without loop\n"
    "  --speed X     run the clock X times as fast (0.01 to 100, default 1)\n"
    "  --rate HZ     publications per second of drive (1 to 1000, default 60)\n"
    "  --gap MS      keep each publication at least MS milliseconds before the next (0 to 1000, default 10)\n"
    "  --hold        keep the shared memory open after the end, until the player is stopped\n"
    "Exit codes: 0 done, 1 the system refused (shared memory, files), 2 bad usage, scenario or capture.\n";

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
  out.resize(size_t(n) - 1);
  return out;
}

std::wstring FromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], n);
  out.resize(size_t(n) - 1);
  return out;
}

void Fail(const std::string& message) { std::fprintf(stderr, "lapscope-player: %s\n", message.c_str()); }

bool ReadWholeFile(const std::wstring& path, std::string& bytes, std::string& error) {
  FILE* f = _wfopen(path.c_str(), L"rb");
  if (!f) {
    error = "cannot open " + ToUtf8(path);
    return false;
  }
  bytes.clear();
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    bytes.append(buffer, n);
    if (bytes.size() > kCaptureMaxSize) break;  // nothing we read is that large
  }
  std::fclose(f);
  return true;
}

bool IsAbsolutePath(const std::wstring& path) {
  return (path.size() >= 1 && (path[0] == L'\\' || path[0] == L'/')) || (path.size() >= 2 && path[1] == L':');
}

// A path written in a scenario is relative to the scenario's folder.
std::wstring ResolvePath(const std::wstring& folder, const std::string& utf8) {
  std::wstring path = FromUtf8(utf8);
  if (IsAbsolutePath(path) || folder.empty()) return path;
  return folder + L"\\" + path;
}

std::wstring FolderOf(const std::wstring& path) {
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

double NowMs() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return double(now.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

void SleepUntil(double deadline) {
  for (double now = NowMs(); now < deadline; now = NowMs()) {
    double left = deadline - now;
    Sleep(left >= 2.0 ? DWORD(left - 1.0) : (left >= 1.0 ? 1 : 0));
  }
}

struct Options {
  double speed = 1.0;
  uint32_t rateHz = 60;
  uint32_t gapMs = 10;
  bool once = false;
  bool loop = false;
  bool hold = false;
  bool fromStdin = false;
};

// The shared memory that Lapscope reads, and the player's clock.
class SharedMemoryOutput : public ScenarioOutput {
 public:
  SharedMemoryOutput(const Options& options, std::wstring folder) : options_(options), folder_(std::move(folder)) {}
  ~SharedMemoryOutput() override {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
  }

  // Creates the shared memory, or joins it when it already exists (for instance because a
  // reader still holds it from an earlier run): the update counter and the game's clock then
  // continue from the values they have there, so that the reader sees every new publication.
  bool Open(TelemetryBlock& block) {
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, DWORD(kTelemetryMappingSize),
                                  kTelemetryMappingName);
    if (!mapping_) {
      Fail("cannot create the shared memory ManiaPlanet_Telemetry (error " + std::to_string(GetLastError()) + ")");
      return false;
    }
    view_ = static_cast<uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, kTelemetryMappingSize));
    if (!view_) {
      Fail("cannot map the shared memory ManiaPlanet_Telemetry (error " + std::to_string(GetLastError()) + ")");
      return false;
    }
    std::memset(block.bytes, 0, sizeof block.bytes);
    TelemetryBlock existing;
    std::memcpy(existing.bytes, view_, kTelemetryBlockSize);
    WriteU32(block, kOffUpdateCounter, ReadU32(existing, kOffUpdateCounter));
    // The game's clock goes on too, as a game that runs on between two scenarios would: two
    // plays of one scenario are two races to a reader, not one race seen twice.
    // A new shared memory starts the game's clock at a moment of its own, as a game started
    // now would, so that no two plays publish the same race to a reader that keeps races.
    ScenarioClockBase = ReadU32(existing, kOffUpdateCounter) == 0 ? GetTickCount() : ReadU32(existing, kOffTimestamp);
    WriteU32(block, kOffTimestamp, ScenarioClockBase);
    clock_ = NowMs();
    return true;
  }

  // The body first and the counter last, so that a reader that checks the counter before
  // and after its copy does not take a half-written block for a new update.
  void Store(const TelemetryBlock& block) override {
    SleepUntil(lastStore_ + options_.gapMs);
    std::memcpy(view_, block.bytes, kOffUpdateCounter);
    std::memcpy(view_ + kOffUpdateCounter + 4, block.bytes + kOffUpdateCounter + 4,
                kTelemetryBlockSize - kOffUpdateCounter - 4);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::memcpy(view_ + kOffUpdateCounter, block.bytes + kOffUpdateCounter, 4);
    lastStore_ = NowMs();
    if (clock_ < lastStore_ - 1000.0) clock_ = lastStore_;  // fell behind: don't rush to catch up
  }

  // Waits are measured from where the scenario's clock stands, not from now, so that a
  // long drive keeps its pace.
  void Wait(uint32_t ms) override {
    clock_ += ms / options_.speed;
    SleepUntil(clock_);
  }

  void WaitForFile(const std::string& path) override {
    const std::wstring file = ResolvePath(folder_, path);
    while (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(10);
    Resync();
  }

  void Echo(const std::string& text) override {
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
  }

  // After waiting on something outside the scenario, its clock starts again from now.
  void Resync() {
    double now = NowMs();
    if (clock_ < now) clock_ = now;
  }

 private:
  const Options& options_;
  std::wstring folder_;
  HANDLE mapping_ = nullptr;
  uint8_t* view_ = nullptr;
  double clock_ = 0;
  double lastStore_ = -1e9;
};

// Loads the captures that a scenario plays, before anything is published.
bool LoadCaptures(std::vector<Command>& commands, const std::wstring& folder, const std::string& source) {
  for (Command& cmd : commands) {
    if (cmd.kind == CommandKind::kRepeat && !LoadCaptures(cmd.body, folder, source)) return false;
    if (cmd.kind != CommandKind::kPlayCapture) continue;
    std::string bytes, error;
    const std::wstring path = ResolvePath(folder, cmd.text);
    if (!ReadWholeFile(path, bytes, error) || !ReadCapture(bytes, cmd.capture, error)) {
      Fail(source + ":" + std::to_string(cmd.line) + ": " + ToUtf8(path) + ": " + error);
      return false;
    }
  }
  return true;
}

void HoldForever() {
  for (;;) Sleep(INFINITE);
}

int PlayFile(const Options& options, const std::wstring& path, bool checkOnly) {
  const std::string name = ToUtf8(path);
  std::string text, error;
  if (!ReadWholeFile(path, text, error)) {
    Fail(error);
    return kExitBadInput;
  }
  std::vector<Command> commands;
  int errorLine = 0;
  if (!ReadScenario(text, commands, errorLine, error)) {
    Fail(name + ":" + std::to_string(errorLine) + ": " + error);
    return kExitBadInput;
  }
  const std::wstring folder = FolderOf(path);
  if (!LoadCaptures(commands, folder, name)) return kExitBadInput;
  if (checkOnly) return kExitOk;

  SharedMemoryOutput output(options, folder);
  TelemetryBlock block;
  if (!output.Open(block)) return kExitFailed;
  for (;;) {
    const bool looped = PlayCommands(commands, block, output, options.rateHz);
    if (options.once || !(looped || options.loop)) break;
  }
  if (options.hold) HoldForever();
  return kExitOk;
}

int PlayCaptureFile(const Options& options, const std::wstring& path) {
  std::string bytes, error;
  Command cmd;
  cmd.kind = CommandKind::kPlayCapture;
  if (!ReadWholeFile(path, bytes, error) || !ReadCapture(bytes, cmd.capture, error)) {
    Fail(ToUtf8(path) + ": " + error);
    return kExitBadInput;
  }
  SharedMemoryOutput output(options, FolderOf(path));
  TelemetryBlock block;
  if (!output.Open(block)) return kExitFailed;
  const std::vector<Command> commands(1, cmd);
  do {
    PlayCommands(commands, block, output, options.rateHz);
  } while (options.loop && !options.once);
  if (options.hold) HoldForever();
  return kExitOk;
}

// Plays each command as soon as its line (or, for repeat, its end) has arrived, so that a
// test can drive the player step by step through a pipe.
int PlayStdin(const Options& options) {
  SharedMemoryOutput output(options, std::wstring());
  TelemetryBlock block;
  if (!output.Open(block)) return kExitFailed;
  ScenarioReader reader;
  std::string line, error;
  int lineNumber = 0;
  char buffer[4096];
  bool atEnd = false;
  while (!atEnd) {
    line.clear();
    for (;;) {
      if (!std::fgets(buffer, sizeof buffer, stdin)) {
        atEnd = true;
        break;
      }
      line += buffer;
      if (!line.empty() && line.back() == '\n') break;
    }
    if (atEnd && line.empty()) break;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    ++lineNumber;
    std::vector<Command> ready;
    if (!ReadScenarioLine(reader, line, lineNumber, ready, error)) {
      Fail("stdin:" + std::to_string(lineNumber) + ": " + error);
      return kExitBadInput;
    }
    for (Command& cmd : ready) {
      if (cmd.kind == CommandKind::kLoop) {
        Fail("stdin:" + std::to_string(lineNumber) + ": loop needs a scenario file");
        return kExitBadInput;
      }
    }
    if (!LoadCaptures(ready, std::wstring(), "stdin")) return kExitBadInput;
    output.Resync();
    PlayCommands(ready, block, output, options.rateHz);
  }
  int errorLine = 0;
  if (!FinishScenario(reader, errorLine, error)) {
    Fail("stdin:" + std::to_string(errorLine) + ": " + error);
    return kExitBadInput;
  }
  if (options.hold) HoldForever();
  return kExitOk;
}

// Records every update of a running game (or player) until `seconds` have passed.
int Record(const std::wstring& path, double seconds) {
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, kTelemetryMappingName);
  if (!mapping) {
    Fail("no shared memory ManiaPlanet_Telemetry to record: start the game first");
    return kExitFailed;
  }
  const uint8_t* view = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kTelemetryBlockSize));
  if (!view) {
    Fail("cannot map the shared memory ManiaPlanet_Telemetry (error " + std::to_string(GetLastError()) + ")");
    CloseHandle(mapping);
    return kExitFailed;
  }
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) {
    Fail("cannot write " + ToUtf8(path));
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    return kExitFailed;
  }
  const bool raised = timeBeginPeriod(1) == TIMERR_NOERROR;
  std::fprintf(stderr, "lapscope-player: recording to %s\n", ToUtf8(path).c_str());
  std::fflush(stderr);
  std::string header = CaptureHeader();
  bool written = std::fwrite(header.data(), 1, header.size(), f) == header.size();
  const double start = NowMs();
  uint32_t lastCounter = 0;
  size_t records = 0;
  TelemetryBlock copy;
  while (written && NowMs() - start < seconds * 1000.0) {
    // The same consistent copy as Lapscope takes: the counter before and after agree.
    uint32_t before, after;
    int tries = 0;
    do {
      std::memcpy(&before, view + kOffUpdateCounter, 4);
      std::memcpy(copy.bytes, view, kTelemetryBlockSize);
      std::memcpy(&after, view + kOffUpdateCounter, 4);
    } while (before != after && ++tries < 1000);
    const uint32_t counter = ReadU32(copy, kOffUpdateCounter);
    if (before == after && (records == 0 || counter != lastCounter)) {
      std::string record = CaptureRecordBytes(uint32_t(NowMs() - start), copy);
      written = std::fwrite(record.data(), 1, record.size(), f) == record.size();
      lastCounter = counter;
      ++records;
    }
    Sleep(1);
  }
  written = std::fclose(f) == 0 && written;
  if (raised) timeEndPeriod(1);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  if (!written) {
    Fail("writing " + ToUtf8(path) + " failed");
    return kExitFailed;
  }
  std::fprintf(stderr, "lapscope-player: recorded %lu updates to %s\n", static_cast<unsigned long>(records),
               ToUtf8(path).c_str());
  return kExitOk;
}

bool ParseNumberOption(const wchar_t* text, double low, double high, double& value) {
  wchar_t* end = nullptr;
  double v = std::wcstod(text, &end);
  if (!end || *end != L'\0' || end == text || !(v >= low && v <= high)) return false;
  value = v;
  return true;
}

int BadUsage(const std::string& message) {
  Fail(message);
  std::fputs(kUsage, stderr);
  return kExitBadInput;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options options;
  std::vector<std::wstring> words;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    double value = 0;
    if (arg == L"--help" || arg == L"-h") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (arg == L"--once") {
      options.once = true;
    } else if (arg == L"--loop") {
      options.loop = true;
    } else if (arg == L"--hold") {
      options.hold = true;
    } else if (arg == L"--stdin") {
      options.fromStdin = true;
    } else if (arg == L"--speed") {
      if (i + 1 >= argc || !ParseNumberOption(argv[++i], 0.01, 100, value))
        return BadUsage("--speed needs a number from 0.01 to 100");
      options.speed = value;
    } else if (arg == L"--rate") {
      if (i + 1 >= argc || !ParseNumberOption(argv[++i], 1, 1000, value))
        return BadUsage("--rate needs a number from 1 to 1000");
      options.rateHz = uint32_t(value);
    } else if (arg == L"--gap") {
      if (i + 1 >= argc || !ParseNumberOption(argv[++i], 0, 1000, value))
        return BadUsage("--gap needs a number from 0 to 1000");
      options.gapMs = uint32_t(value);
    } else if (arg.size() > 1 && arg[0] == L'-' && arg[1] == L'-') {
      return BadUsage("unknown option " + ToUtf8(arg));
    } else {
      words.push_back(arg);
    }
  }

  // Sleep is only as fine as the system timer; ask for 1 ms while we play.
  const bool raised = timeBeginPeriod(1) == TIMERR_NOERROR;
  int code;
  if (options.fromStdin) {
    code = words.empty() ? PlayStdin(options) : BadUsage("--stdin takes no file");
  } else if (words.size() == 2 && words[0] == L"play-capture") {
    code = PlayCaptureFile(options, words[1]);
  } else if (words.size() == 3 && words[0] == L"record") {
    double seconds = 0;
    code = ParseNumberOption(words[2].c_str(), 0.001, 86400, seconds)
               ? Record(words[1], seconds)
               : BadUsage("record needs a time of up to 86400 seconds");
  } else if (words.size() == 2 && words[0] == L"check") {
    code = PlayFile(options, words[1], true);
  } else if (words.size() == 2 && words[0] == L"play") {
    code = PlayFile(options, words[1], false);
  } else if (words.size() == 1) {
    code = PlayFile(options, words[0], false);
  } else {
    code = BadUsage(words.empty() ? "no scenario given" : "cannot make sense of the arguments");
  }
  if (raised) timeEndPeriod(1);
  return code;
}
