// The telemetry player's scenario language: one command per line, read into a list of
// commands, and the changes each command makes to the player's copy of the block.
// Platform-free, so that the reader is tested natively; playing (shared memory, clock,
// files) lives in player.cpp. The format is described in tools/README.md.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "capture.h"
#include "telemetry/telemetry_block.h"

// One field write of a `set` command, done with the block's own writers.
struct FieldWrite {
  enum Kind { kU32, kI32, kF32, kText, kRaw } kind;
  size_t offset;      // kU32, kI32, kF32, kRaw
  TextSlot slot;      // kText
  uint32_t u32;       // kU32
  int32_t i32;        // kI32
  float f32;          // kF32
  std::string bytes;  // kText (without the NUL), kRaw
};

// How `drive` moves the car during one stretch.
struct DriveParams {
  uint32_t durationMs = 0;
  bool hasSpeed = false;     // speed=KMH: reached at the end, linearly
  int32_t speed = 0;
  bool hasThrottle = false;  // throttle=X: fixed, else full unless slowing down or braking
  float throttle = 0;
  bool hasGear = false;      // gear=N: fixed, else chosen from the speed
  int32_t gear = 0;
  float steer = 0;           // steer=X: amplitude of a slow left-right wave
  float rumble = 0;          // rumble=X: rumble intensity around X
  bool brake = false;        // brake: brake applied for the whole stretch
  bool slip = false;         // slip: the rear wheels slip for the whole stretch
};

enum class CommandKind {
  kSet, kPublish, kWrite, kWait, kRepeat, kLoop, kDrive, kCheckpoint, kRestart, kStart,
  kRespawn, kEcho, kWaitFor, kPlayCapture,
};

struct Command {
  CommandKind kind = CommandKind::kPublish;
  int line = 0;
  std::vector<FieldWrite> writes;  // kSet
  uint32_t count = 0;              // kWait: milliseconds; kRepeat: repetitions
  std::string text;                // kEcho: the text; kWaitFor, kPlayCapture: the path (UTF-8)
  DriveParams drive;               // kDrive
  std::vector<Command> body;       // kRepeat
  std::vector<CaptureRecord> capture;  // kPlayCapture: filled by the player before playing
};

// Reads a scenario line by line, so that commands can also be played as they arrive.
struct ScenarioReader {
  std::vector<Command> open;  // repeat blocks not closed yet, innermost last
  bool looped = false;        // a top-level `loop` has been read
};

// Reads one line (without its line end). Each top-level command that the line completes is
// appended to `ready`. On a bad line returns false with `error` set; the reader is then
// unusable.
bool ReadScenarioLine(ScenarioReader& reader, const std::string& line, int lineNumber,
                      std::vector<Command>& ready, std::string& error);
// At the end of the input: fails, with the line of the repeat, when a block is still open.
bool FinishScenario(const ScenarioReader& reader, int& errorLine, std::string& error);
// Reads a whole scenario text (UTF-8, an optional byte-order mark, LF or CR LF line ends).
bool ReadScenario(const std::string& text, std::vector<Command>& commands, int& errorLine,
                  std::string& error);

// Where a played scenario goes: the player's shared memory, or a test's record of it.
class ScenarioOutput {
 public:
  virtual ~ScenarioOutput() = default;
  // Makes the block visible to readers, UpdateCounter included (already set by the caller).
  virtual void Store(const TelemetryBlock& block) = 0;
  // Lets `ms` milliseconds of game time pass.
  virtual void Wait(uint32_t ms) = 0;
  virtual void WaitForFile(const std::string& path) = 0;
  virtual void Echo(const std::string& text) = 0;
};

// Plays commands against the block: `publish` and the helpers that publish increment
// UpdateCounter and store the block. `drive` publishes `rateHz` times per second of game
// time. Returns true when a `loop` command was reached (the caller decides whether to
// start over).
bool PlayCommands(const std::vector<Command>& commands, TelemetryBlock& block,
                  ScenarioOutput& output, uint32_t rateHz);

// Changes to the block. None of them publishes.
void ApplyWrites(TelemetryBlock& block, const std::vector<FieldWrite>& writes);

// The game's clock when the play began. A scenario's Timestamp values count from it, so that a
// second play of a scenario goes on from where the first left the clock, as a game that runs
// on would: to a reader its races are new races, not the same races seen again.
extern uint32_t ScenarioClockBase;
// The car is back at the start line: race state BeforeStart, race time, checkpoints and
// respawns cleared.
void RestartRace(TelemetryBlock& block);
// The race begins: race state Running at race time 0.
void StartRace(TelemetryBlock& block);
// The next checkpoint is passed at the current race time. When it completes the race
// (CheckpointsPerLap x LapsPerRace, both nonzero) the race state becomes Finished too, so
// that both arrive in one publication as the game sends them.
void PassCheckpoint(TelemetryBlock& block);
void AddRespawn(TelemetryBlock& block);
// Moves the car `stepMs` further into a `drive` stretch; `elapsedMs` is the time since
// the stretch began after this step and `startSpeed` the speed when it began. Advances
// Timestamp, and RaceTime while the race runs.
void DriveStep(TelemetryBlock& block, const DriveParams& params, int32_t startSpeed,
               uint32_t elapsedMs, uint32_t stepMs);
// The gear and engine speed that `drive` shows for a speed.
int32_t GearForSpeed(int32_t speed);
float RpmForSpeed(int32_t speed, int32_t gear);
