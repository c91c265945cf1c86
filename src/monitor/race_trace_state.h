// The state of the race's trace and of the live gap (race_trace_recording.*), kept in the
// monitor's state so that its one reset covers it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/race_course.h"
#include "base/race_trace.h"

// What identifies the reference race: the remembered personal best by its id in the store, or
// a race of this sitting by its row; and its times, which change when another race takes its
// place.
struct ReferenceKey {
  bool has = false;
  int64_t storeId = 0;
  uint32_t rowId = 0;
  int32_t raceTime = 0;
  size_t checkpoints = 0;
  bool operator==(const ReferenceKey& other) const {
    return has == other.has && storeId == other.storeId && rowId == other.rowId && raceTime == other.raceTime &&
           checkpoints == other.checkpoints;
  }
};

struct RaceTraceState {
  bool running = false;    // a race is under way
  bool recording = false;  // and its samples are kept
  bool handOver = false;   // the samples are those of the race that just ended, not yet taken
  bool updated = false;    // the race had an update
  int32_t respawns = 0;    // as the race's last update gave them
  uint32_t checkpointsNoted = 0;  // checkpoints passed, as the race's row records them
  uint32_t checkpointsFed = 0;    // of which the live gap was told
  std::vector<TraceSample> samples;
  bool hasLastRow = false;  // the row of the race that just ended, for its samples as a reference
  uint32_t lastRowId = 0;

  ReferenceKey followed;      // the reference prepared
  CourseReference reference;
  std::vector<TraceSample> loaded;  // its trace as the keeper gave it
  LiveGap live;
};
