/*
 * Checks the scenario language from its text to the telemetry blocks it yields. Most tests use
 * Play, which parses with ReadScenario, runs the commands with PlayCommands and returns a
 * RecordingOutput. That output never sleeps: it adds up the waits and notes them beside the next
 * stored block. The block given by reference holds the state after the last command, while stored
 * holds a copy for every store; passing the same block to a second Play carries the state on. The
 * last tests read real scenario files and depend on their content.
 */
#include "scenario.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// Keeps what a scenario publishes, and the game time waited before each store.
struct RecordingOutput : ScenarioOutput {
  // stored[i] and waitBefore[i] belong together: Store adds to both, and nothing else does.
  std::vector<TelemetryBlock> stored;
  std::vector<uint32_t> waitBefore;
  std::vector<std::string> echoes;
  std::vector<std::string> filesWaitedFor;
  // Milliseconds waited since the last Store. Several waits in a row add up here; a wait after the
  // last store stays and shows only in totalWait.
  uint32_t pendingWait = 0;
  uint64_t totalWait = 0;

  void Store(const TelemetryBlock& block) override {
    stored.push_back(block);
    waitBefore.push_back(pendingWait);
    pendingWait = 0;
  }
  void Wait(uint32_t ms) override {
    pendingWait += ms;
    totalWait += ms;
  }
  // Returns at once, so a scenario with wait-for plays to its end although no file ever appears.
  void WaitForFile(const std::string& path) override { filesWaitedFor.push_back(path); }
  void Echo(const std::string& text) override { echoes.push_back(text); }
};

// Uses EXPECT because gtest's ASSERT macros return without a value and so can't stand in a
// function that returns one.
std::vector<Command> Read(const std::string& text) {
  std::vector<Command> commands;
  int line = 0;
  std::string error;
  EXPECT_TRUE(ReadScenario(text, commands, line, error)) << "line " << line << ": " << error;
  return commands;
}

// Starts from the caller's block and leaves the end state in it. The result of PlayCommands is
// dropped, so tests that care about loop call it themselves.
RecordingOutput Play(const std::string& text, TelemetryBlock& block, uint32_t rateHz = 50) {
  RecordingOutput out;
  PlayCommands(Read(text), block, out, rateHz);
  return out;
}

RecordingOutput Play(const std::string& text) {
  TelemetryBlock block{};
  return Play(text, block);
}

std::string Text(const TelemetryBlock& block, TextSlot slot) {
  return std::string(reinterpret_cast<const char*>(block.bytes + slot.offset), TextLength(block, slot));
}

uint32_t Counter(const TelemetryBlock& block) { return ReadU32(block, kOffUpdateCounter); }

// Several cases sit just past a limit: 2147483648 is one more than an int32_t holds, 0x100000000
// one more than a uint32_t, and 7 raw bytes at offset 1690 would end at 1697 in a block of 1696.
TEST(ScenarioReading, BadLinesGiveTheirLineAndAReason) {
  const struct {
    const char* text;
    int line;
    const char* reason;
  } cases[] = {
      {"publish\npubish\n", 2, "unknown command 'pubish'"},
      {"set Speed fast", 1, "Speed takes a signed 32-bit number, not 'fast'"},
      {"set Speed 2147483648", 1, "Speed takes a signed"},
      {"set Speed -2147483649", 1, "Speed takes a signed"},
      {"set CheckpointCount -1", 1, "unsigned"},
      {"set InterfaceVersion 0x100000000", 1, "unsigned"},
      {"set Steering left", 1, "Steering takes a number"},
      {"set Steering 0x10", 1, "Steering takes a number"},
      {"set GameState Sleeping", 1, "GameState takes"},
      {"set Speed \"12\"", 1, "Speed takes"},
      {"set Speed 1 2", 1, "takes 1 value, found 2"},
      {"set MapName Winter", 1, "double quotes"},
      {"set MapName \"Winter", 1, "closing double quote"},
      {"set MapName \"Win\\qter\"", 1, "unknown escape"},
      {"set MapName \"Win\"ter", 1, "blank must follow"},
      {"set MapName Win\"ter\"", 1, "double quote inside a word"},
      {"set PlayerTrigram \"ABCD\"", 1, "at most 3 bytes"},
      {"set CheckpointTime 126 5", 1, "1 to 125"},
      {"set CheckpointTime 0 5", 1, "1 to 125"},
      {"set CheckpointTime 3", 1, "takes 2 values"},
      {"set WheelSlip 1 0 0", 1, "takes 4 values, found 3"},
      {"set WheelContact 1 0 0 x", 1, "four signed"},
      {"set raw 1690 00112233445566", 1, "beyond the 1696-byte block"},
      {"set raw 1696 00", 1, "beyond"},
      {"set raw 10 0g", 1, "pairs of hexadecimal digits"},
      {"set raw 10 012", 1, "pairs of hexadecimal digits"},
      {"set raw 10", 1, "offset and hexadecimal bytes"},
      {"set Horsepower 3", 1, "unknown field 'Horsepower'"},
      {"set", 1, "needs a field"},
      {"wait", 1, "wait takes one time"},
      {"wait -5", 1, "wait takes one time"},
      {"wait 86400001", 1, "wait takes one time"},
      {"drive 0", 1, "duration"},
      {"drive", 1, "duration"},
      {"drive 100 speed=fast", 1, "bad value in 'speed=fast'"},
      {"drive 100 turbo", 1, "unknown setting 'turbo'"},
      {"drive 100 brake=1", 1, "unknown setting"},
      {"publish now", 1, "takes no values"},
      {"\"publish\"", 1, "begins with a command"},
      {"publish\nrepeat 2\npublish\n", 2, "repeat without end"},
      {"repeat 2\nrepeat 3\nend\n", 1, "repeat without end"},
      {"repeat\nend", 1, "repeat takes one count"},
      {"end", 1, "end without repeat"},
      {"loop\npublish", 2, "nothing may follow loop"},
      {"repeat 1\nloop\nend", 2, "inside repeat"},
      {"wait-for", 1, "one file path"},
      {"play-capture a b", 1, "one file path"},
  };
  for (const auto& c : cases) {
    std::vector<Command> commands;
    int line = 0;
    std::string error;
    EXPECT_FALSE(ReadScenario(c.text, commands, line, error)) << c.text;
    EXPECT_EQ(line, c.line) << c.text;
    // The reason is matched as a part of the message, so wording around it may change without
    // breaking a case.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << " gave: " << error;
  }
}

TEST(ScenarioReading, TooLongTextsAndDeepNestingAreRefused) {
  std::string error;
  int line = 0;
  std::vector<Command> commands;
  EXPECT_TRUE(ReadScenario("set MapName \"" + std::string(255, 'm') + "\"", commands, line, error)) << error;
  EXPECT_FALSE(ReadScenario("set MapName \"" + std::string(256, 'm') + "\"", commands, line, error));
  EXPECT_NE(error.find("at most 255 bytes of text; this one has 256"), std::string::npos) << error;

  std::string nested;
  for (int i = 0; i < 16; ++i) nested += "repeat 1\n";
  for (int i = 0; i < 16; ++i) nested += "end\n";
  EXPECT_TRUE(ReadScenario(nested, commands, line, error)) << error;
  EXPECT_FALSE(ReadScenario("repeat 1\n" + nested + "end\n", commands, line, error));
  EXPECT_EQ(line, 17);
  EXPECT_NE(error.find("16 deep"), std::string::npos);
}

// The reader keeps open repeat blocks between calls, so a caller can hand over lines from a stream
// one at a time. A finished top-level command is added to ready, and commands within a repeat go
// into its body.
TEST(ScenarioReading, ReadsLinesAsTheyArrive) {
  ScenarioReader reader;
  std::vector<Command> ready;
  std::string error;
  ASSERT_TRUE(ReadScenarioLine(reader, "publish", 1, ready, error));
  EXPECT_EQ(ready.size(), 1u);
  ASSERT_TRUE(ReadScenarioLine(reader, "repeat 2", 2, ready, error));
  ASSERT_TRUE(ReadScenarioLine(reader, "  publish  # inside", 3, ready, error));
  EXPECT_EQ(ready.size(), 1u) << "a repeat block is ready only at its end";
  int line = 0;
  EXPECT_FALSE(FinishScenario(reader, line, error));
  EXPECT_EQ(line, 2);
  ASSERT_TRUE(ReadScenarioLine(reader, "end", 4, ready, error));
  ASSERT_EQ(ready.size(), 2u);
  EXPECT_EQ(ready[1].kind, CommandKind::kRepeat);
  // body holds the publish once; the count 2 is not unrolled while reading.
  EXPECT_EQ(ready[1].body.size(), 1u);
  EXPECT_TRUE(FinishScenario(reader, line, error));
}

// One Play sets the fields, then they are read back by offset, so a field written to the wrong
// place shows. The text also tries the reader's edges: a # within quotes belongs to the value, an
// escape such as \x41 gives one byte (here A), and RaceState takes a plain number as well as a
// name.
TEST(ScenarioSet, EveryFieldLandsAtItsOffset) {
  TelemetryBlock block{};
  Play(
      "\xEF\xBB\xBF# a byte-order mark, CR LF line ends, comments and any letter case\r\n"
      "set InterfaceVersion 3\r\n"
      "SET gamestate Paused   # by name\r\n"
      "set RaceState 0x7FFFFFFF\n"
      "set PlayerModel \"CanyonCar\"\n"
      "set MapIdentifier \"abc#def\"\n"
      "set MapName \"C\xC3\xB4te \\\"Nord\\\" \\\\ \\x41\"\n"
      "set RaceTime -1500\n"
      "set Respawns 4\n"
      "set CheckpointCount 0xFFFFFFFF\n"
      "set CheckpointTime 1 1234\n"
      "set CheckpointTime 125 -7\n"
      "set CheckpointsPerLap 5\n"
      "set LapsPerRace 3\n"
      "set Timestamp -2147483648\n"
      "set Steering -0.456\n"
      "set Throttle 1e0\n"
      "set Braking 1\n"
      "set EngineRpm nan\n"
      "set Gear -1\n"
      "set WheelContact 1 1 0 -1\n"
      "set WheelSlip 0 0 1 1\n"
      "set RumbleIntensity -inf\n"
      "set Speed 287\n"
      "set PlayerTrigram \"fra\"\n"
      "set PlayerSuffix \"\"\n"
      "set PlayerName \"Ann\"\n"
      "set raw 1408 41424344\n",
      block);
  EXPECT_EQ(ReadU32(block, kOffInterfaceVersion), 3u);
  EXPECT_EQ(ReadI32(block, kOffGameState), kGamePaused);
  EXPECT_EQ(ReadI32(block, kOffRaceState), 0x7FFFFFFF);
  EXPECT_EQ(Text(block, kPlayerModelSlot), "CanyonCar");
  EXPECT_EQ(Text(block, kMapIdentifierSlot), "abc#def");
  EXPECT_EQ(Text(block, kMapNameSlot), "C\xC3\xB4te \"Nord\" \\ A");
  EXPECT_EQ(ReadI32(block, kOffRaceTime), -1500);
  EXPECT_EQ(ReadI32(block, kOffRespawns), 4);
  EXPECT_EQ(ReadU32(block, kOffCheckpointCount), 0xFFFFFFFFu);
  EXPECT_EQ(ReadI32(block, kOffCheckpointTimes), 1234);
  // CheckpointTime counts from 1, and entry n lies 4 * (n - 1) bytes into the table: entry 125 is
  // at 4 * 124 = 496.
  EXPECT_EQ(ReadI32(block, kOffCheckpointTimes + 4 * 124), -7);
  EXPECT_EQ(ReadU32(block, kOffCheckpointsPerLap), 5u);
  EXPECT_EQ(ReadU32(block, kOffLapsPerRace), 3u);
  // The text gave -2147483648; read as unsigned, the same 32 bits are 0x80000000.
  EXPECT_EQ(ReadU32(block, kOffTimestamp), 0x80000000u);
  EXPECT_FLOAT_EQ(ReadF32(block, kOffSteering), -0.456f);
  EXPECT_EQ(ReadF32(block, kOffThrottle), 1.0f);
  EXPECT_EQ(ReadI32(block, kOffBraking), 1);
  EXPECT_TRUE(std::isnan(ReadF32(block, kOffEngineRpm)));
  EXPECT_EQ(ReadI32(block, kOffGear), -1);
  // Four values of 4 bytes each, in the order written: offset 12 is the fourth, given as -1.
  EXPECT_EQ(ReadI32(block, kOffWheelContact + 12), -1);
  EXPECT_EQ(ReadI32(block, kOffWheelContact + 8), 0);
  EXPECT_EQ(ReadI32(block, kOffWheelSlip + 8), 1);
  EXPECT_EQ(ReadF32(block, kOffRumbleIntensity), -HUGE_VALF);
  EXPECT_EQ(ReadI32(block, kOffSpeed), 287);
  EXPECT_EQ(Text(block, kPlayerTrigramSlot), "fra");
  EXPECT_EQ(Text(block, kPlayerSuffixSlot), "");
  EXPECT_EQ(Text(block, kPlayerNameSlot), "Ann");
  // raw wrote over the unread bytes between suffix and name, with no NUL in the slot.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.bytes + 1408), 4), "ABCD");
}

TEST(ScenarioSet, NegativeZeroAndAShorterTextOverwriteCleanly) {
  TelemetryBlock block{};
  Play("set Steering -0\nset MapName \"Winter Coast\"\nset MapName \"Bay\"\n", block);
  // -0 equals 0 in a comparison, so only the sign bit tells whether the minus survived.
  EXPECT_TRUE(std::signbit(ReadF32(block, kOffSteering)));
  // The rest of the slot is cleared, so no tail of the longer name stays behind.
  for (size_t i = 3; i < kMapNameSlot.size; ++i) ASSERT_EQ(block.bytes[kMapNameSlot.offset + i], 0) << i;
}

TEST(ScenarioPublish, EachPublicationChangesTheCounterOnceAndWriteChangesItNever) {
  TelemetryBlock block{};
  // write stores the block as it stands, and publish first adds one to the counter. From a zeroed
  // block the five stores carry 1, 1, 2, 0xFFFFFFFF and 0.
  RecordingOutput out = Play(
      "set Speed 10\npublish\nset Speed 20\nwrite\npublish\n"
      "set UpdateCounter 0xFFFFFFFF\nwrite\npublish\n",
      block);
  ASSERT_EQ(out.stored.size(), 5u);
  EXPECT_EQ(Counter(out.stored[0]), 1u);
  EXPECT_EQ(ReadI32(out.stored[0], kOffSpeed), 10);
  EXPECT_EQ(Counter(out.stored[1]), 1u) << "write keeps the counter";
  EXPECT_EQ(ReadI32(out.stored[1], kOffSpeed), 20);
  EXPECT_EQ(Counter(out.stored[2]), 2u);
  EXPECT_EQ(Counter(out.stored[3]), 0xFFFFFFFFu);
  EXPECT_EQ(Counter(out.stored[4]), 0u) << "the counter wraps";
}

TEST(ScenarioPublish, RepeatWaitEchoAndWaitForPlayInOrder) {
  // Each of three rounds publishes, skips the inner repeat 0 and waits 40 ms. So the stores are 3
  // + 1 = 4, and the last wait of the loop falls before the publish at the end, which makes
  // waitBefore[3] 40 and the total 3 * 40 = 120.
  RecordingOutput out = Play(
      "repeat 3\n  publish\n  repeat 0\n    publish\n  end\n  wait 40\nend\n"
      "echo ready  \"for the\"  test\nwait-for \"go file.txt\"\npublish\n");
  ASSERT_EQ(out.stored.size(), 4u);
  EXPECT_EQ(out.waitBefore[1], 40u);
  EXPECT_EQ(out.waitBefore[3], 40u);
  EXPECT_EQ(out.totalWait, 120u);
  ASSERT_EQ(out.echoes.size(), 1u);
  EXPECT_EQ(out.echoes[0], "ready for the test");
  ASSERT_EQ(out.filesWaitedFor.size(), 1u);
  EXPECT_EQ(out.filesWaitedFor[0], "go file.txt");
}

TEST(ScenarioPublish, LoopEndsThePassAndTellsTheCaller) {
  TelemetryBlock block{};
  RecordingOutput out;
  // true means the pass ended at loop, and it is left to the caller to play it again. The counter
  // reads 2 after both calls because the block carries over.
  EXPECT_TRUE(PlayCommands(Read("publish\nloop\n"), block, out, 50));
  EXPECT_FALSE(PlayCommands(Read("publish\n"), block, out, 50));
  EXPECT_EQ(Counter(block), 2u);
}

// The game's finish: the last checkpoint and Finished arrive in one publication.
TEST(ScenarioRace, TheLastCheckpointFinishesTheRaceInTheSamePublication) {
  // finishingCount is checkpoints per lap times laps. With InterfaceVersion 3 the lap line adds
  // one per lap, so 4 and 3 give (4 + 1) * 3 = 15, and 0 laps count as one: (3 + 1) * 1 = 4. Under
  // version 2 a zero in either field means the race has no last checkpoint.
  const struct {
    const char* setup;
    uint32_t finishingCount;  // 0: never finishes by itself
  } cases[] = {
      {"set InterfaceVersion 2\nset CheckpointsPerLap 5\nset LapsPerRace 3\n", 15},
      {"set InterfaceVersion 3\nset CheckpointsPerLap 4\nset LapsPerRace 3\n", 15},  // lap line counts
      {"set InterfaceVersion 3\nset CheckpointsPerLap 3\nset LapsPerRace 0\n", 4},   // at least one lap
      {"set InterfaceVersion 2\nset CheckpointsPerLap 3\nset LapsPerRace 0\n", 0},
      {"set InterfaceVersion 2\nset CheckpointsPerLap 0\nset LapsPerRace 3\n", 0},
  };
  for (const auto& c : cases) {
    TelemetryBlock block{};
    RecordingOutput out = Play(std::string(c.setup) + "start\nrepeat 20\n  drive 100\n  checkpoint\nend\n", block);
    uint32_t finishedAt = 0;
    for (const TelemetryBlock& b : out.stored) {
      if (ReadI32(b, kOffRaceState) == kRaceFinished) {
        finishedAt = ReadU32(b, kOffCheckpointCount);
        break;
      }
    }
    EXPECT_EQ(finishedAt, c.finishingCount) << c.setup;
  }
}

TEST(ScenarioRace, CheckpointsRecordTheRaceTimeAndStartComesFromBeforeStart) {
  TelemetryBlock block{};
  RecordingOutput out = Play(
      "set RaceState Finished\npublish\n"
      "start\ndrive 1000\ncheckpoint\ndrive 500\nrespawn\ndrive 250\ncheckpoint\n",
      block);
  // start from Finished publishes BeforeStart first, then Running at race time 0.
  ASSERT_GE(out.stored.size(), 3u);
  // stored[0] is the scenario's own publish of Finished, so start's two publications are at 1 and
  // 2.
  EXPECT_EQ(ReadI32(out.stored[1], kOffRaceState), kRaceBeforeStart);
  EXPECT_EQ(ReadI32(out.stored[2], kOffRaceState), kRaceRunning);
  EXPECT_EQ(ReadI32(out.stored[2], kOffRaceTime), 0);
  EXPECT_EQ(ReadU32(block, kOffCheckpointCount), 2u);
  EXPECT_EQ(ReadI32(block, kOffCheckpointTimes), 1000);
  // 1000 + 500 + 250: respawn adds to its own counter and leaves the race time as it is.
  EXPECT_EQ(ReadI32(block, kOffCheckpointTimes + 4), 1750);
  EXPECT_EQ(ReadI32(block, kOffRespawns), 1);

  // start from BeforeStart is a single publication; restart clears the race.
  RecordingOutput again = Play("restart\nstart\n", block);
  ASSERT_EQ(again.stored.size(), 2u);
  EXPECT_EQ(ReadI32(again.stored[0], kOffRaceState), kRaceBeforeStart);
  EXPECT_EQ(ReadU32(again.stored[0], kOffCheckpointCount), 0u);
  // This entry held 1750, so restart has to clear times as well as the count.
  EXPECT_EQ(ReadI32(again.stored[0], kOffCheckpointTimes + 4), 0);
  EXPECT_EQ(ReadI32(again.stored[0], kOffRespawns), 0);
  EXPECT_EQ(ReadI32(again.stored[1], kOffRaceState), kRaceRunning);
}

TEST(ScenarioRace, CheckpointsBeyondTheTimeTableOnlyCount) {
  TelemetryBlock block{};
  // Sets the count directly to the size of the table, which has 125 entries, so that the next
  // checkpoint is the first without a slot of its own.
  WriteU32(block, kOffCheckpointCount, 125);
  const TelemetryBlock before = block;
  Play("checkpoint\n", block);
  EXPECT_EQ(ReadU32(block, kOffCheckpointCount), 126u);
  // Only the count and the update counter changed: nothing was written past entry 125.
  for (size_t i = 0; i < kTelemetryBlockSize; ++i) {
    if (i >= kOffCheckpointCount && i < kOffCheckpointCount + 4) continue;
    if (i >= kOffUpdateCounter && i < kOffUpdateCounter + 4) continue;
    ASSERT_EQ(block.bytes[i], before.bytes[i]) << "byte " << i;
  }
}

TEST(ScenarioDrive, PublishesAtTheRateAndReachesItsTargets) {
  TelemetryBlock block{};
  RecordingOutput out = Play(
      "set Timestamp 5000\nset Speed 100\nstart\n"
      "drive 1000 speed=200\n",
      block, 50);
  ASSERT_EQ(out.stored.size(), 51u);  // the start, then 50 steps
  for (size_t i = 1; i < out.stored.size(); ++i) {
    EXPECT_EQ(out.waitBefore[i], 20u);
    EXPECT_EQ(Counter(out.stored[i]), Counter(out.stored[i - 1]) + 1);
  }
  EXPECT_EQ(ReadI32(block, kOffRaceTime), 1000);
  EXPECT_EQ(ReadI32(block, kOffTimestamp), 6000);
  // stored[0] is the start, so index 25 is 25 of 50 steps in: 100 + (200 - 100) * 25 / 50 = 150.
  EXPECT_EQ(ReadI32(out.stored[25], kOffSpeed), 150);
  EXPECT_EQ(ReadI32(block, kOffSpeed), 200);
  // With no gear= given, gear and engine speed are worked out from the speed and must agree with
  // these two functions.
  EXPECT_EQ(ReadI32(block, kOffGear), GearForSpeed(200));
  EXPECT_EQ(ReadF32(block, kOffEngineRpm), RpmForSpeed(200, GearForSpeed(200)));
  EXPECT_EQ(ReadF32(block, kOffThrottle), 1.0f);
  EXPECT_EQ(ReadI32(block, kOffBraking), 0);
  // Over one period of its wave the steering swings both ways within its amplitude.
  RecordingOutput wave = Play("drive 2400 steer=0.5\n", block, 50);
  // Both begin at 0, so a swing to one side only would leave the other at 0 and fail its bound.
  float low = 0, high = 0;
  for (const TelemetryBlock& b : wave.stored) {
    low = std::min(low, ReadF32(b, kOffSteering));
    high = std::max(high, ReadF32(b, kOffSteering));
  }
  EXPECT_LT(low, -0.2f);
  EXPECT_GT(high, 0.2f);
  EXPECT_LE(high, 0.5f);
}

TEST(ScenarioDrive, BrakingSlippingAndTheClockBeforeTheStart) {
  TelemetryBlock block{};
  RecordingOutput out = Play(
      "set Speed 150\nset RaceState BeforeStart\n"
      "drive 100 speed=90 brake slip rumble=0.6 gear=7\n",
      block, 60);
  // One step is about 16.67 ms, no whole number, yet the steps have to add up to exactly 100 ms,
  // as the Timestamp check below shows.
  EXPECT_EQ(out.stored.size(), 6u);  // 100 ms at 60 Hz
  EXPECT_EQ(ReadI32(block, kOffRaceTime), 0) << "the race clock runs only in a race";
  EXPECT_EQ(ReadI32(block, kOffTimestamp), 100);
  EXPECT_EQ(ReadI32(block, kOffSpeed), 90);
  EXPECT_EQ(ReadI32(block, kOffBraking), 1);
  EXPECT_EQ(ReadF32(block, kOffThrottle), 0.0f);
  EXPECT_EQ(ReadI32(block, kOffGear), 7);
  EXPECT_EQ(ReadI32(block, kOffWheelSlip), 0);
  EXPECT_EQ(ReadI32(block, kOffWheelSlip + 12), 1);
  EXPECT_GE(ReadF32(block, kOffRumbleIntensity), 0.3f);

  // Same block, new drive: brake, slip and rumble last for one drive command only, while the speed
  // stays in the block.
  Play("drive 50\n", block);
  EXPECT_EQ(ReadI32(block, kOffBraking), 0);
  EXPECT_EQ(ReadI32(block, kOffWheelSlip + 12), 0);
  EXPECT_EQ(ReadF32(block, kOffRumbleIntensity), 0.0f);
  EXPECT_EQ(ReadI32(block, kOffSpeed), 90) << "without speed= the speed holds";
}

TEST(ScenarioDrive, GearsAndEngineSpeedFollowTheSpeed) {
  int32_t lastGear = GearForSpeed(0);
  EXPECT_EQ(lastGear, 1);
  EXPECT_EQ(RpmForSpeed(0, 1), 1500.0f);
  for (int32_t speed = 0; speed <= 400; ++speed) {
    const int32_t gear = GearForSpeed(speed);
    // With lastGear set at each pass, this refuses both a step down and a skipped gear as speed
    // rises by 1.
    EXPECT_TRUE(gear == lastGear || gear == lastGear + 1) << speed;
    const float rpm = RpmForSpeed(speed, gear);
    EXPECT_GE(rpm, 1500.0f);
    EXPECT_LE(rpm, 10000.0f);
    lastGear = gear;
  }
  EXPECT_EQ(lastGear, 6);
}

TEST(ScenarioCapture, ReplaysBlocksWithTheirTimingAndAFreshCounter) {
  std::vector<Command> commands = Read("play-capture recorded.cap\n");
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].text, "recorded.cap");
  for (uint32_t i = 0; i < 3; ++i) {
    // Times 1000, 1016 and 1032: the waits come from the differences, so the first record plays at
    // once and the 1000 is never waited for.
    CaptureRecord record{1000 + 16 * i, {}};
    WriteI32(record.block, kOffSpeed, int32_t(100 + i));
    WriteU32(record.block, kOffUpdateCounter, 42);  // a capture may repeat a counter
    commands[0].capture.push_back(record);
  }
  TelemetryBlock block{};
  // The counter goes on from the block's own 7, not from the 42 in the records, and gives 8, 9 and
  // 10.
  WriteU32(block, kOffUpdateCounter, 7);
  RecordingOutput out;
  PlayCommands(commands, block, out, 50);
  ASSERT_EQ(out.stored.size(), 3u);
  EXPECT_EQ(out.waitBefore[0], 0u);
  EXPECT_EQ(out.waitBefore[2], 16u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Counter(out.stored[i]), 8 + i);
    EXPECT_EQ(ReadI32(out.stored[i], kOffSpeed), int32_t(100 + i));
  }
}

// Binary mode keeps line ends as they are in the file. A file that can't be opened gives an empty
// string, so a test that relies on its content has to check.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(BundledScenarios, AllRead) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(LAPSCOPE_SCENARIO_DIR)) {
    if (entry.path().extension() != ".scn") continue;
    std::vector<Command> commands;
    int line = 0;
    std::string error;
    EXPECT_TRUE(ReadScenario(ReadFile(entry.path()), commands, line, error))
        << entry.path().filename() << ":" << line << ": " << error;
    EXPECT_FALSE(commands.empty()) << entry.path().filename();
    ++count;
  }
  EXPECT_GE(count, 2u) << "the demo and the test scenarios live in " LAPSCOPE_SCENARIO_DIR;
}

// The end-to-end tests rely on what one-race.scn says about itself at its top.
TEST(BundledScenarios, OneRaceIsWhatItsHeaderSays) {
  const std::string text = ReadFile(std::filesystem::path(LAPSCOPE_SCENARIO_DIR) / "one-race.scn");
  TelemetryBlock block{};
  RecordingOutput out;
  EXPECT_FALSE(PlayCommands(Read(text), block, out, 60));
  // Nine stores, addressed by index from here on: a publish added to or taken from one-race.scn
  // moves those after it.
  ASSERT_EQ(out.stored.size(), 9u);
  EXPECT_EQ(ReadI32(out.stored[0], kOffRaceState), kRaceBeforeStart);
  EXPECT_EQ(ReadI32(out.stored[1], kOffRaceState), kRaceRunning);
  EXPECT_EQ(ReadI32(out.stored[6], kOffRaceState), kRaceRunning);
  EXPECT_EQ(ReadU32(out.stored[6], kOffCheckpointCount), 2u);
  EXPECT_EQ(ReadI32(out.stored[7], kOffRaceState), kRaceFinished);
  EXPECT_EQ(ReadU32(out.stored[7], kOffCheckpointCount), 3u);
  const int32_t times[] = {12340, 25670, 38900};
  const int32_t speeds[] = {210, 230, 250};
  // Positions in stored where the checkpoint count becomes 1, 2 and 3; the last is the block with
  // Finished.
  const size_t at[] = {3, 6, 7};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(ReadI32(block, kOffCheckpointTimes + 4 * k), times[k]);
    EXPECT_EQ(ReadI32(out.stored[at[k]], kOffSpeed), speeds[k]);
    EXPECT_EQ(ReadU32(out.stored[at[k]], kOffCheckpointCount), uint32_t(k + 1));
  }
  EXPECT_EQ(ReadI32(out.stored[7], kOffRaceTime), 38900);
}

// One pass of the demo session shows everything Lapscope records.
TEST(BundledScenarios, TheDemoDrivesCompleteRacesARestartTheMenusAndTwoMaps) {
  const std::string text = ReadFile(std::filesystem::path(LAPSCOPE_SCENARIO_DIR) / "demo.scn");
  ASSERT_FALSE(text.empty());
  TelemetryBlock block{};
  RecordingOutput out;
  EXPECT_TRUE(PlayCommands(Read(text), block, out, 60)) << "the demo loops";

  std::set<std::string> maps;
  std::set<int32_t> speeds, gears;
  int finishes = 0, restarts = 0, menuVisits = 0, brakes = 0, slips = 0, rumbles = 0, lefts = 0, rights = 0;
  // Walks the stores in order and compares each with the one before, so finishes, restarts and
  // menu visits are counted once, at the change of state. The driving counts, such as brakes and
  // slips, add one for every block that shows them.
  for (size_t i = 0; i < out.stored.size(); ++i) {
    const TelemetryBlock& b = out.stored[i];
    maps.insert(Text(b, kMapIdentifierSlot));
    speeds.insert(ReadI32(b, kOffSpeed));
    gears.insert(ReadI32(b, kOffGear));
    brakes += ReadI32(b, kOffBraking) != 0;
    slips += ReadI32(b, kOffWheelSlip + 8) != 0;
    rumbles += ReadF32(b, kOffRumbleIntensity) > 0.05f;
    lefts += ReadF32(b, kOffSteering) < -0.1f;
    rights += ReadF32(b, kOffSteering) > 0.1f;
    if (i == 0) continue;
    const TelemetryBlock& prev = out.stored[i - 1];
    const int32_t was = ReadI32(prev, kOffRaceState), is = ReadI32(b, kOffRaceState);
    menuVisits += ReadI32(b, kOffGameState) == kGameMenus && ReadI32(prev, kOffGameState) != kGameMenus;
    if (was == kRaceRunning && is == kRaceFinished) {
      ++finishes;
      // The finish arrives with the last checkpoint: 15 on Winter Coast, 6 on Harbour Sprint.
      const uint32_t last = ReadU32(b, kOffCheckpointsPerLap) * ReadU32(b, kOffLapsPerRace);
      EXPECT_TRUE(last == 15 || last == 6) << last;
      // The count in this block is already complete and the one before it lacks one, so no
      // publication shows all checkpoints with the race still Running.
      EXPECT_EQ(ReadU32(b, kOffCheckpointCount), last);
      EXPECT_EQ(ReadU32(prev, kOffCheckpointCount), last - 1) << "the finish is the last checkpoint's publication";
    }
    if (was == kRaceRunning && is == kRaceBeforeStart) {
      ++restarts;
      EXPECT_LT(ReadU32(prev, kOffCheckpointCount),
                ReadU32(prev, kOffCheckpointsPerLap) * ReadU32(prev, kOffLapsPerRace));
    }
    if (is == kRaceRunning) {
      EXPECT_FALSE(IsUnassigned(b, kPlayerModelSlot));
      // Publications come at 50 to 100 Hz while driving, never in a burst.
      if (was == kRaceRunning) {
        // 20 ms between two Running blocks is 50 Hz. The first block of a race is left out, since
        // a longer wait may come before it.
        EXPECT_LE(out.waitBefore[i], 20u);
      }
    }
  }
  // A block can carry an empty or Unassigned identifier, which must not count as a map.
  maps.erase("");
  maps.erase("Unassigned");
  EXPECT_GE(maps.size(), 2u);
  for (const std::string& id : maps) EXPECT_EQ(id.size(), 27u) << id;
  EXPECT_GE(finishes, 4);
  EXPECT_GE(restarts, 1);
  EXPECT_GE(menuVisits, 1);
  EXPECT_GT(speeds.size(), 50u);
  EXPECT_GE(gears.size(), 4u);
  EXPECT_GT(brakes, 0);
  EXPECT_GT(slips, 0);
  EXPECT_GT(rumbles, 0);
  EXPECT_GT(lefts, 0);
  EXPECT_GT(rights, 0);
  // Long enough to watch, short enough to loop often.
  EXPECT_GT(out.totalWait, 60u * 1000);
  // The pass has to last between 60000 and 480000 ms, added up from the waits and not slept.
  EXPECT_LT(out.totalWait, 8u * 60 * 1000);
}

}  // namespace
