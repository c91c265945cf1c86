// The player's scenario reader on any text, and playing what it accepts.
//
// A refused scenario names a line that exists and says why. An accepted one only writes
// inside the block, nests repeats as deep as the reader allows, and, when small enough to
// play here, lets exactly the game time pass that its waits and drives state.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "scenario.h"

namespace {

constexpr uint64_t kPlayBudget = 20000;  // publications and waits played per input at most
constexpr uint32_t kRateHz = 60;

class CountingOutput : public ScenarioOutput {
 public:
  uint64_t stores = 0;
  uint64_t gameTimeMs = 0;
  void Store(const TelemetryBlock&) override { ++stores; }
  void Wait(uint32_t ms) override { gameTimeMs += ms; }
  void WaitForFile(const std::string&) override {}
  void Echo(const std::string&) override {}
};

uint64_t Capped(uint64_t v) { return v > kPlayBudget ? kPlayBudget + 1 : v; }

// Checks what the reader made; adds up the steps that playing takes (capped just past the
// budget) and the game time it lets pass, stopping at a loop as the player does.
bool Walk(const std::vector<Command>& commands, size_t depth, uint64_t& steps, uint64_t& timeMs) {
  FUZZ_CHECK(depth <= 16);
  for (const Command& cmd : commands) {
    steps = Capped(steps + 1);
    switch (cmd.kind) {
      case CommandKind::kSet:
        for (const FieldWrite& w : cmd.writes) {
          switch (w.kind) {
            case FieldWrite::kU32:
            case FieldWrite::kI32:
            case FieldWrite::kF32: FUZZ_CHECK(w.offset + 4 <= kTelemetryBlockSize); break;
            case FieldWrite::kText:
              FUZZ_CHECK(w.slot.offset + w.slot.size <= kTelemetryBlockSize);
              FUZZ_CHECK(w.bytes.size() < w.slot.size);
              break;
            case FieldWrite::kRaw: FUZZ_CHECK(w.offset + w.bytes.size() <= kTelemetryBlockSize); break;
          }
        }
        break;
      case CommandKind::kWait: timeMs += cmd.count; break;
      case CommandKind::kDrive:
        FUZZ_CHECK(cmd.drive.durationMs >= 1);
        timeMs += cmd.drive.durationMs;
        steps = Capped(steps + (uint64_t(cmd.drive.durationMs) * kRateHz + 999) / 1000);
        break;
      case CommandKind::kRepeat: {
        uint64_t bodySteps = 0, bodyTime = 0;
        const bool looped = Walk(cmd.body, depth + 1, bodySteps, bodyTime);
        if (looped) {
          // The first pass reaches the loop.
          steps = Capped(steps + bodySteps);
          if (cmd.count > 0) {
            timeMs += bodyTime;
            return true;
          }
          break;
        }
        // Each pass costs at least itself, so that an empty body repeated a million times counts.
        steps = Capped(steps + Capped((bodySteps + 1) * cmd.count));
        timeMs += bodyTime * cmd.count;
        break;
      }
      case CommandKind::kLoop: return true;
      default: break;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<Command> commands;
  int errorLine = 0;
  std::string error;
  if (!ReadScenario(text, commands, errorLine, error)) {
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    lines += !text.empty() && text.back() != '\n';
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(errorLine >= 1 && size_t(errorLine) <= lines);
    return 0;
  }

  uint64_t steps = 0, timeMs = 0;
  Walk(commands, 0, steps, timeMs);
  if (steps > kPlayBudget) return 0;
  TelemetryBlock block{};
  CountingOutput output;
  PlayCommands(commands, block, output, kRateHz);
  FUZZ_CHECK(output.gameTimeMs == timeMs);
  return 0;
}
