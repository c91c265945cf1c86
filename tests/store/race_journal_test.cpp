// The journal of waiting races, as bytes: every field of a race comes back as written, and a
// file cut short or changed anywhere gives back every record that is still whole, says that it
// is damaged, and never reads outside its bytes.
#include "store/race_journal.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <tuple>
#include <string>
#include <vector>

namespace {

StoredRace Race(int number) {
  StoredRace race;
  race.mapIdentifier = "map-" + std::to_string(number);
  race.mapName = "Harbour \xC3\xBC Sprint";
  race.playerModel = "CarSport";
  race.playerName = "Ann";
  race.playerCode = "ANN";
  race.playerSuffix = "#1";
  race.interfaceVersion = 3;
  race.checkpointsPerLap = 2;
  race.lapsPerRace = 1;
  race.startUtcMs = 1774533909000 + number;
  race.startOffsetMinutes = -330;
  race.gameClockAtStart = 0xFFFFFFF0u + uint32_t(number);
  race.complete = number % 2 == 1;
  race.raceNumber = number;
  race.raceTime = race.complete ? 30000 + number : 0;
  for (int k = 1; k <= number % 4; ++k) race.checkpoints.push_back({10000 * k + number, 10000, 200 + k});
  race.topSpeed = 312;
  race.respawns = 1;
  race.rumbles = INT_MAX;
  race.gearChanges = INT_MIN;
  race.brakesUsed = 4;
  race.fullSpeedMs = 0xFFFFFFFFu;
  race.wheelSlipMs = 7;
  race.hasLogLine = number != 2;
  if (race.hasLogLine) {
    race.logHeader = "Race,Race Time";
    race.logLine = std::to_string(number) + ",\"0:30,LRJ1\"";  // the tag inside a record is no record
  }
  race.trace.assign(size_t(number) * 5, uint8_t(number));
  return race;
}

// Every field the journal keeps, side by side.
auto Fields(const StoredRace& r) {
  std::vector<std::array<int32_t, 3>> checkpoints;
  for (const StoredCheckpoint& c : r.checkpoints) checkpoints.push_back({c.time, c.sector, c.speed});
  return std::make_tuple(r.mapIdentifier, r.mapName, r.playerModel, r.playerName, r.playerCode, r.playerSuffix,
                         r.interfaceVersion, r.checkpointsPerLap, r.lapsPerRace, r.startUtcMs, r.startOffsetMinutes,
                         r.gameClockAtStart, r.complete, r.raceNumber, r.raceTime, checkpoints, r.topSpeed, r.respawns,
                         r.rumbles, r.gearChanges, r.brakesUsed, r.fullSpeedMs, r.wheelSlipMs, r.hasLogLine,
                         r.logHeader, r.logLine, r.logLineWritten, r.trace);
}

// Three records, and where each begins and ends.
struct ThreeRecords {
  std::string bytes;
  size_t ends[3];
  ThreeRecords() {
    for (int i = 0; i < 3; ++i) {
      AppendJournalRecord(Race(i + 1), i == 1, bytes);
      ends[i] = bytes.size();
    }
  }
};

TEST(RaceJournalTest, EveryFieldOfEveryRaceComesBackInOrder) {
  std::string bytes;
  std::vector<StoredRace> races;
  for (int number = 1; number <= 5; ++number) {
    races.push_back(Race(number));
    races.back().logLineWritten = number == 3;
    AppendJournalRecord(races.back(), number == 4, bytes);
  }
  const JournalReading reading = ReadJournal(bytes);
  EXPECT_FALSE(reading.damaged);
  ASSERT_EQ(reading.entries.size(), races.size());
  for (size_t i = 0; i < races.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Fields(reading.entries[i].race), Fields(races[i]));
    EXPECT_EQ(reading.entries[i].logHandedOver, i == 3);
  }
  EXPECT_EQ(ReadJournal(std::string()).entries.size(), 0u);
  EXPECT_FALSE(ReadJournal(std::string()).damaged) << "an empty file is a journal with nothing in it";
}

// Cut short at every length: the whole records before the cut are kept, and only a cut at a
// record's end leaves nothing damaged.
TEST(RaceJournalTest, AFileCutShortKeepsEveryWholeRecord) {
  const ThreeRecords three;
  for (size_t length = 0; length <= three.bytes.size(); ++length) {
    SCOPED_TRACE(length);
    const JournalReading reading = ReadJournal(three.bytes.substr(0, length));
    size_t whole = 0;
    while (whole < 3 && three.ends[whole] <= length) ++whole;
    ASSERT_EQ(reading.entries.size(), whole);
    for (size_t i = 0; i < whole; ++i) EXPECT_EQ(reading.entries[i].race.raceNumber, int(i + 1));
    const bool atRecordEnd =
        length == 0 || length == three.ends[0] || length == three.ends[1] || length == three.ends[2];
    EXPECT_EQ(reading.damaged, !atRecordEnd);
  }
}

// Any byte of the middle record changed: that record is lost, the others are kept. Bytes
// before, between and after the records, zeros left by a power cut among them, are damage and
// nothing more.
TEST(RaceJournalTest, ChangedBytesLoseOnlyTheirRecord) {
  const ThreeRecords three;
  for (size_t at = three.ends[0]; at < three.ends[1]; ++at) {
    SCOPED_TRACE(at);
    std::string bytes = three.bytes;
    bytes[at] = char(bytes[at] ^ 0x20);
    const JournalReading reading = ReadJournal(bytes);
    EXPECT_TRUE(reading.damaged);
    ASSERT_EQ(reading.entries.size(), 2u);
    EXPECT_EQ(reading.entries[0].race.raceNumber, 1);
    EXPECT_EQ(reading.entries[1].race.raceNumber, 3);
  }
  const std::string zeros(512, '\0');
  const struct {
    const char* name;
    std::string bytes;
    size_t kept;
  } cases[] = {
      {"zeros only", zeros, 0},
      {"zeros after", three.bytes + zeros, 3},
      {"garbage before", "LRJ1\xFF\xFF\xFF\xFFjunk" + three.bytes, 3},
      {"zeros between", three.bytes.substr(0, three.ends[1]) + zeros + three.bytes.substr(three.ends[1]), 3},
      {"a length beyond the file", three.bytes.substr(0, three.ends[2]) + "LRJ1\xFF\xFF\xFF\x7F" + "abcd", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const JournalReading reading = ReadJournal(c.bytes);
    EXPECT_TRUE(reading.damaged);
    EXPECT_EQ(reading.entries.size(), c.kept);
  }
}

TEST(RaceJournalTest, Crc32IsTheStandardOne) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
}

}  // namespace
