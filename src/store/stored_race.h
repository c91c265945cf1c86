// One race as the store keeps it: numbers, not display texts. Times are milliseconds, speeds
// km/h, texts UTF-8 as the game gave them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The telemetry block holds 125 checkpoint entries; a race with more cannot be stored.
constexpr size_t kMaxStoredCheckpoints = 125;

struct StoredCheckpoint {
  int32_t time = 0;    // race time at the checkpoint
  int32_t sector = 0;  // time since the previous checkpoint (the first: since the start)
  int32_t speed = 0;   // km/h at the checkpoint
};

struct StoredRace {
  int64_t id = 0;  // the store's id; set by StoreRace and by the readers

  std::string mapIdentifier;
  std::string mapName;
  std::string playerModel;
  // The player's identity as the game reports it (interface version 3 and later), empty
  // before: name, trigram code and suffix, each as it stands in the block.
  std::string playerName;
  std::string playerCode;
  std::string playerSuffix;
  uint32_t interfaceVersion = 0;
  uint32_t checkpointsPerLap = 0;
  uint32_t lapsPerRace = 0;

  // When the race started: UTC milliseconds since 1970, and local time minus UTC in minutes.
  int64_t startUtcMs = 0;
  int32_t startOffsetMinutes = 0;
  // The game's own clock at the start: the block's Timestamp less the race time, in the same
  // update (both advance together while a race runs), wrapping at 2^32. Every instance of
  // Lapscope that watches the same game sees the same value, unlike the wall clock, which is
  // why it is part of what identifies a race.
  uint32_t gameClockAtStart = 0;

  bool complete = false;   // crossed the finish line; only then is raceTime the race's time
  int32_t raceNumber = 0;  // the number the table gave the race
  int32_t raceTime = 0;    // when complete
  std::vector<StoredCheckpoint> checkpoints;

  // Counted from the start until the race ended.
  int32_t topSpeed = 0;  // km/h
  int32_t respawns = 0;
  int32_t rumbles = 0;
  int32_t gearChanges = 0;
  int32_t brakesUsed = 0;
  // What the Fullspeed and Wheel Slip percentages are worked out from: milliseconds at full
  // throttle and with a slipping wheel; the percentage is 100 * value / raceTime.
  uint32_t fullSpeedMs = 0;
  uint32_t wheelSlipMs = 0;

  // The race's line in the race log and the title line above it, as the log writes them
  // (UTF-8, without the line end), when the race has one, and whether it is in the file yet.
  bool hasLogLine = false;
  std::string logHeader;
  std::string logLine;
  bool logLineWritten = false;

  // The race's trace (base/race_trace.h), encoded by EncodeTrace: one sample per update while it
  // ran; empty when none was recorded (Keep Race Traces off, a race whose start came before
  // monitoring began). Stored beside the race, in the same transaction.
  std::vector<uint8_t> trace;

  // The identity of the race's row in the table (the list view's, which names the row
  // wherever sorting moves it) while this run shows it; none when the race has no row. Not
  // stored: it lets the row find its race in the store.
  std::optional<uint32_t> tableRowId;
};

// Whether the race's times can be real (see IsPlausibleRace): only such races count for bests.
bool IsPlausibleStoredRace(const StoredRace& race);
