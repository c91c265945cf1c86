#include <cmath>
#include <limits>
#include <memory>

#include "monitor/monitor.h"
#include "monitor/monitor_fixture.h"
#include "table/export.h"
#include "table/table_state.h"

namespace {

const std::u16string kEmpty;

std::u16string Centred(const std::u16string& s) { return u"\t" + s; }

using LiveReadouts = MonitorTest;

TEST_F(LiveReadouts, FirstUpdateWritesEveryReadoutOnce) {
  Publish(RacingBlock());

  const struct {
    int part;
    std::u16string text;
    bool centred;
  } expected[] = {
      {0, u"Game: Running", false},   {1, u"Race: Running", false},  {2, u"Canyon Loop", false},
      {3, u"CarSport", true},         {4, u"1:23.045", true},        {5, u"Lap: 0/3", true},
      {6, u"CP: 0", true},            {7, u"212 km/h", true},        {8, u"6500 rpm", true},
      {9, u"Gear: 3", true},          {13, u"Braking", true},        {14, u"Ann FRA 12", false},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.part);
    EXPECT_EQ(part(e.part).writes, 1);
    EXPECT_EQ(part(e.part).tip, e.text);
    EXPECT_EQ(part(e.part).text, e.centred ? Centred(e.text) : e.text);
  }
  // The gauges carry steering, throttle and rumble; their parts stay untouched.
  for (int p : {10, 11, 12}) EXPECT_EQ(part(p).writes, 0) << p;
  EXPECT_EQ(sink.steering.writes, 1);
  EXPECT_EQ(sink.steering.position, 25);
  EXPECT_EQ(sink.progressWrites[0], 1);
  EXPECT_EQ(sink.Throttle(), 50);
  EXPECT_EQ(sink.progressWrites[1], 1);
  EXPECT_EQ(sink.Rumble(), 0);
  EXPECT_EQ(std::u16string(Exporting.ExportFileName), u"Canyon Loop");

  // The same values again, under a new counter, write nothing more.
  sink.ForgetWrites();
  Publish();
  EXPECT_EQ(sink.TotalWrites(), 0);
  EXPECT_EQ(sink.steering.writes + sink.progressWrites[0] + sink.progressWrites[1], 0);
}

TEST_F(LiveReadouts, FirstUpdateSkipsValuesEqualToTheirSentinels) {
  TelemetryBlock b{};
  WriteU32(b, kOffInterfaceVersion, 3);
  WriteI32(b, kOffGameState, kGameRunning);
  WriteI32(b, kOffRaceState, -16);
  WriteU32(b, kOffCheckpointCount, 0xFFFFFFFFu);
  WriteI32(b, kOffRaceTime, -2);
  WriteI32(b, kOffSpeed, -1);
  WriteF32(b, kOffEngineRpm, -1.0f);
  WriteI32(b, kOffGear, -1);
  WriteF32(b, kOffSteering, -2.0f);
  WriteF32(b, kOffThrottle, -1.0f);
  for (size_t i = 0; i < 4; ++i) WriteI32(b, kOffWheelSlip + 4 * i, -1);
  WriteF32(b, kOffRumbleIntensity, -1.0f);
  WriteI32(b, kOffBraking, -1);
  WriteText(b, kPlayerModelSlot, "Unassigned");
  // Map identifier, map name and the identity texts stay empty.
  Publish(b);

  EXPECT_EQ(sink.order, std::vector<int>{0});
  EXPECT_EQ(part(0).text, u"Game: Running");
  EXPECT_EQ(sink.steering.writes + sink.progressWrites[0] + sink.progressWrites[1], 0);
}

TEST_F(LiveReadouts, NothingHappensWhileTheCounterStands) {
  // A first copy with counter 0 equals the initial lastSeen counter.
  pair.current = RacingBlock();
  WriteU32(block(), kOffUpdateCounter, 0);
  Process();
  EXPECT_EQ(sink.TotalWrites(), 0);
  EXPECT_EQ(Monitor.LastInterfaceVersion, 3u);

  Publish();
  sink.ForgetWrites();
  // Every field changes but the counter does not.
  WriteI32(block(), kOffSpeed, 5);
  WriteI32(block(), kOffGameState, kGameMenus);
  WriteText(block(), kMapNameSlot, "Other");
  WriteU32(block(), kOffInterfaceVersion, 2);
  Process();
  Process();
  EXPECT_EQ(sink.TotalWrites(), 0);
  EXPECT_EQ(Monitor.LastInterfaceVersion, 3u);
}

TEST_F(LiveReadouts, EnteringTheMenusBlanksTheReadoutsAndKeepsTheLap) {
  TelemetryBlock b = RacingBlock();
  Publish(b);
  WriteU32(b, kOffCheckpointCount, 12);  // 12 / (5 + 1) = 2, so lap 3 of 3
  Publish(b);
  ASSERT_EQ(Monitor.ShownLap, 3u);
  ASSERT_EQ(part(5).tip, u"Lap: 3/3");
  sink.ForgetWrites();

  WriteI32(b, kOffGameState, kGameMenus);
  Publish(b);
  std::vector<int> expectedOrder;
  for (int p = 0; p < kStatusPartCount; ++p) expectedOrder.push_back(p);
  EXPECT_EQ(sink.order, expectedOrder);
  EXPECT_EQ(part(0).text, u"Game: Menus");
  for (int p = 1; p < kStatusPartCount; ++p) {
    EXPECT_EQ(part(p).tip, kEmpty) << p;
    EXPECT_EQ(part(p).text, kEmpty) << p;
  }
  EXPECT_EQ(sink.steering.clears, 1);
  EXPECT_EQ(sink.steering.position, 0);
  EXPECT_EQ(sink.Throttle(), 0);
  EXPECT_EQ(sink.Rumble(), 0);
  EXPECT_EQ(Monitor.ShownLap, 3u);

  // Staying in the menus writes nothing, whatever else changes.
  sink.ForgetWrites();
  WriteI32(b, kOffSpeed, 99);
  Publish(b);
  EXPECT_EQ(sink.TotalWrites(), 0);
  EXPECT_EQ(sink.steering.writes + sink.steering.clears, 0);

  // Leaving the menus writes every read-out anew; the blanked map identifier shows lap 0.
  WriteI32(b, kOffGameState, kGameRunning);
  Publish(b);
  for (int p = 0; p < kStatusPartCount; ++p) {
    if (p >= 10 && p <= 12) continue;  // the gauges' parts
    EXPECT_EQ(part(p).writes, 1) << p;
  }
  EXPECT_EQ(part(5).tip, u"Lap: 0/3");
  EXPECT_EQ(Monitor.ShownLap, 0u);
  EXPECT_EQ(part(7).tip, u"99 km/h");
}

TEST_F(LiveReadouts, MenusAtTheFirstUpdateResetAtOnce) {
  TelemetryBlock b = RacingBlock();
  WriteI32(b, kOffGameState, kGameMenus);
  Publish(b);
  EXPECT_EQ(part(0).text, u"Game: Menus");
  EXPECT_EQ(part(7).writes, 1);
  EXPECT_EQ(part(7).text, kEmpty);
  // lastSeen holds the sentinels, the counter and the game state only.
  EXPECT_EQ(ReadI32(pair.lastSeen, kOffGameState), kGameMenus);
  EXPECT_EQ(ReadI32(pair.lastSeen, kOffSpeed), -1);
  EXPECT_EQ(TextLength(pair.lastSeen, kMapNameSlot), 0u);
}

TEST_F(LiveReadouts, UnknownStatesShowEmptyTexts) {
  TelemetryBlock b = RacingBlock();
  WriteI32(b, kOffGameState, 7);
  WriteI32(b, kOffRaceState, 3);
  Publish(b);
  EXPECT_EQ(part(0).writes, 1);
  EXPECT_EQ(part(0).text, kEmpty);
  EXPECT_EQ(part(1).writes, 1);
  EXPECT_EQ(part(1).text, kEmpty);
  EXPECT_EQ(part(7).tip, u"212 km/h");  // the pass goes on as in a running game
}

TEST_F(LiveReadouts, UnassignedModelHoldsTheRaceStateOpenAndKeepsTheLastModel) {
  TelemetryBlock b = RacingBlock();
  WriteText(b, kPlayerModelSlot, "Unassigned");
  Publish(b);
  Publish(b);
  // The race state is not copied, so its text is written in every update.
  EXPECT_EQ(part(1).writes, 2);
  EXPECT_EQ(part(3).writes, 0);
  EXPECT_EQ(ReadI32(pair.lastSeen, kOffRaceState), -16);

  WriteText(b, kPlayerModelSlot, "CarSport");
  Publish(b);
  Publish(b);
  EXPECT_EQ(part(1).writes, 3);
  EXPECT_EQ(ReadI32(pair.lastSeen, kOffRaceState), kRaceRunning);
  EXPECT_EQ(part(3).tip, u"CarSport");

  // Back to "Unassigned": the real model stays on show and stays in lastSeen.
  WriteText(b, kPlayerModelSlot, "Unassigned");
  Publish(b);
  EXPECT_EQ(part(3).writes, 1);
  EXPECT_EQ(part(3).tip, u"CarSport");
  WriteText(b, kPlayerModelSlot, "CarSport");
  Publish(b);
  EXPECT_EQ(part(3).writes, 1);  // not a change against the last real model
}

TEST_F(LiveReadouts, UnassignedMapIdentifierIsRememberedSoTheRealOneCountsAgain) {
  TelemetryBlock b = RacingBlock();
  Publish(b);
  EXPECT_EQ(part(5).writes, 1);
  Monitor.ShownLap = 2;

  WriteText(b, kMapIdentifierSlot, "Unassigned");
  Publish(b);
  EXPECT_EQ(part(5).writes, 1);  // no lap 0 for the placeholder
  EXPECT_EQ(Monitor.ShownLap, 2u);

  WriteText(b, kMapIdentifierSlot, "map-1");
  Publish(b);
  EXPECT_EQ(part(5).writes, 2);
  EXPECT_EQ(part(5).tip, u"Lap: 0/3");
  EXPECT_EQ(Monitor.ShownLap, 0u);
}

TEST_F(LiveReadouts, FloatsCompareAsNumbers) {
  TelemetryBlock b = RacingBlock();
  WriteF32(b, kOffSteering, 0.0f);
  WriteF32(b, kOffEngineRpm, std::numeric_limits<float>::quiet_NaN());
  Publish(b);
  ASSERT_EQ(sink.steering.writes, 1);
  ASSERT_EQ(part(8).writes, 1);

  WriteF32(b, kOffSteering, -0.0f);
  Publish(b);
  Publish(b);
  EXPECT_EQ(sink.steering.writes, 1);  // -0.0 equals +0.0
  EXPECT_EQ(part(8).writes, 3);        // a NaN is a change in every update

  WriteF32(b, kOffEngineRpm, 7000.0f);
  Publish(b);
  Publish(b);
  EXPECT_EQ(part(8).writes, 4);
  EXPECT_EQ(part(8).tip, u"7000 rpm");
}

TEST_F(LiveReadouts, IdentityComposesNameCodeAndSuffix) {
  const std::string longName(253, 'n');
  const struct {
    const char* name;
    const char* trigram;
    const char* suffix;
    std::u16string expected;
  } cases[] = {
      {"Ann", "fra", "12", u"Ann FRA 12"},
      {"Ann", "fr", "12", u"Ann FR 12"},
      {"Ann", "fra", "", u"Ann FRA"},
      {"Ann", "", "12", u"Ann 12"},
      {"Ann", "\xC3\xA9" "a", "12", u"Ann 12"},  // a first byte of 128 or more: no code
      {"Ann", "a\xC3\xA9", "x", u"Ann A x"},     // the code ends before such a byte
      {"Ann", "z9!", "x", u"Ann Z9! x"},         // only a to z change case
      {"", "fra", "12", u""},
      {"Ren\xC3\xA9", "fra", "\xE2\x82\xAC", u"Ren\u00E9 FRA \u20AC"},
      {longName.c_str(), "fra", "12", std::u16string(253, u'n') + u" F"},  // cut at 255 units
  };
  TelemetryBlock b = RacingBlock();
  Publish(b);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.size());
    WriteText(b, kPlayerNameSlot, "changed");
    Publish(b);
    WriteText(b, kPlayerNameSlot, c.name);
    WriteText(b, kPlayerTrigramSlot, c.trigram);
    WriteText(b, kPlayerSuffixSlot, c.suffix);
    Publish(b);
    EXPECT_EQ(part(14).text, c.expected);
    EXPECT_EQ(part(14).tip, c.expected);
  }
}

TEST_F(LiveReadouts, IdentityFollowsEachTextAndOnlyFromVersionThree) {
  TelemetryBlock b = RacingBlock();
  Publish(b);
  ASSERT_EQ(part(14).writes, 1);
  WriteText(b, kPlayerSuffixSlot, "7");
  Publish(b);
  EXPECT_EQ(part(14).writes, 2);
  EXPECT_EQ(part(14).text, u"Ann FRA 7");
  Publish(b);
  EXPECT_EQ(part(14).writes, 2);

  WriteU32(b, kOffInterfaceVersion, 2);
  WriteText(b, kPlayerNameSlot, "Bob");
  Publish(b);
  EXPECT_EQ(part(14).writes, 2);
  EXPECT_EQ(Monitor.LastInterfaceVersion, 2u);
}

TEST_F(LiveReadouts, IdentityNeverIsReadUnderVersionTwo) {
  TelemetryBlock b = RacingBlock();
  WriteU32(b, kOffInterfaceVersion, 2);
  Publish(b);
  EXPECT_EQ(part(14).writes, 0);
  EXPECT_EQ(TextLength(pair.lastSeen, kPlayerNameSlot), 0u);
}

// Lap arithmetic: each row publishes checkpoint counts in turn and lists the lap text after
// each ("" where part 5 keeps its text). The race start has shown lap 1 before.
TEST_F(LiveReadouts, LapFollowsTheCheckpointCount) {
  const struct {
    uint32_t version, perLap, laps;
    std::vector<uint32_t> counts;
    std::vector<std::u16string> shown;
  } cases[] = {
      {2, 5, 3, {1, 4, 5, 9, 10, 15}, {u"", u"", u"Lap: 2/3", u"", u"Lap: 3/3", u""}},
      {3, 4, 3, {1, 4, 5, 10, 15}, {u"", u"", u"Lap: 2/3", u"Lap: 3/3", u""}},
      {2, 5, 0, {1, 5, 10}, {u"", u"Lap: 2", u"Lap: 3"}},
      {3, 4, 0, {1, 5, 6}, {u"", u"", u""}},       // total 1: lap 1 is all there is
      {2, 0, 3, {1, 5, 10}, {u"", u"", u""}},      // no lap without checkpoints per lap
      {3, 0xFFFFFFFFu, 3, {1, 5, 0xFFFFFFFFu}, {u"", u"", u""}},  // divisor wraps to 0
      {2, 0xFFFFFFFFu, 3, {0xFFFFFFFFu}, {u"Lap: 2/3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " per lap " << c.perLap << " laps " << c.laps);
    SetUp();
    TelemetryBlock b = RacingBlock();
    WriteU32(b, kOffInterfaceVersion, c.version);
    WriteU32(b, kOffCheckpointsPerLap, c.perLap);
    WriteU32(b, kOffLapsPerRace, c.laps);
    Publish(b);
    Monitor.ShownLap = 1;
    for (size_t i = 0; i < c.counts.size(); ++i) {
      sink.ForgetWrites();
      WriteU32(b, kOffCheckpointCount, c.counts[i]);
      Publish(b);
      if (c.shown[i].empty()) {
        EXPECT_EQ(part(5).writes, 0) << "count " << c.counts[i] << " shows " << std::string(part(5).tip.begin(), part(5).tip.end());
      } else {
        EXPECT_EQ(part(5).writes, 1) << "count " << c.counts[i];
        EXPECT_EQ(part(5).tip, c.shown[i]);
        EXPECT_EQ(part(5).text, Centred(c.shown[i]));
      }
    }
  }
}

TEST_F(LiveReadouts, LapOneOfOneUnderVersionThreeWithoutLapCount) {
  TelemetryBlock b = RacingBlock();
  WriteU32(b, kOffCheckpointsPerLap, 4);
  WriteU32(b, kOffLapsPerRace, 0);
  Publish(b);
  WriteU32(b, kOffCheckpointCount, 1);
  Publish(b);
  EXPECT_EQ(part(5).tip, u"Lap: 1/1");
  EXPECT_EQ(Monitor.ShownLap, 1u);
}

TEST_F(LiveReadouts, CheckpointReadoutFollowsEveryCountAndNeverLowersTheLap) {
  TelemetryBlock b = RacingBlock();
  Publish(b);
  WriteU32(b, kOffCheckpointCount, 7);
  Publish(b);
  EXPECT_EQ(part(6).tip, u"CP: 7");
  EXPECT_EQ(part(5).tip, u"Lap: 2/3");
  sink.ForgetWrites();

  WriteU32(b, kOffCheckpointCount, 0);  // a restart
  Publish(b);
  EXPECT_EQ(part(6).tip, u"CP: 0");
  EXPECT_EQ(part(5).writes, 0);
  EXPECT_EQ(Monitor.ShownLap, 2u);

  WriteU32(b, kOffCheckpointCount, 126);  // beyond the checkpoint table: still shown
  Publish(b);
  EXPECT_EQ(part(6).tip, u"CP: 126");
  EXPECT_EQ(ReadU32(pair.lastSeen, kOffCheckpointCount), 126u);
}

TEST_F(LiveReadouts, GaugesTruncateSteeringAndRoundProgressHalfUp) {
  const struct {
    float steering, throttle, rumble;
    int selStart, selEnd, position, throttlePos, rumblePos;
  } cases[] = {
      {0.456f, 0.006f, 0.004f, 0, 45, 45, 1, 0},
      {-0.456f, 0.994f, 0.995f, -45, 0, -45, 99, 100},
      {1.5f, 1.0f, 0.0f, 0, 150, 150, 100, 0},
      {-1.0f, -0.006f, 0.5f, -100, 0, -100, 0, 50},
  };
  TelemetryBlock b = RacingBlock();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steering);
    WriteF32(b, kOffSteering, c.steering);
    WriteF32(b, kOffThrottle, c.throttle);
    WriteF32(b, kOffRumbleIntensity, c.rumble);
    Publish(b);
    EXPECT_EQ(sink.steering.selStart, c.selStart);
    EXPECT_EQ(sink.steering.selEnd, c.selEnd);
    EXPECT_EQ(sink.steering.position, c.position);
    EXPECT_EQ(sink.Throttle(), c.throttlePos);
    EXPECT_EQ(sink.Rumble(), c.rumblePos);
  }
}

TEST_F(LiveReadouts, GaugeValuesOutsideTheIntegerRangeStayDefined) {
  TelemetryBlock b = RacingBlock();
  WriteF32(b, kOffSteering, std::numeric_limits<float>::quiet_NaN());
  WriteF32(b, kOffThrottle, std::numeric_limits<float>::infinity());
  WriteF32(b, kOffRumbleIntensity, -3.0e38f);
  Publish(b);
  EXPECT_EQ(sink.steering.position, std::numeric_limits<int>::min());
  EXPECT_EQ(sink.Throttle(), std::numeric_limits<int>::min());
  EXPECT_EQ(sink.Rumble(), std::numeric_limits<int>::min());
}

TEST_F(LiveReadouts, MissingGaugesFallBackToCentredTexts) {
  sink.gauges = false;
  const struct {
    float steering, throttle, rumble;
    std::u16string steeringText, throttleText, rumbleText;
  } cases[] = {
      {0.456f, 0.006f, 1.0f, u"Steering:  46 %", u"Throttle:   1 %", u"Rumble: 100 %"},
      {-0.456f, 0.5f, 0.0f, u"Steering: -46 %", u"Throttle:  50 %", u"Rumble:   0 %"},
      {1.5f, 0.994f, 0.25f, u"Steering: 150 %", u"Throttle:  99 %", u"Rumble:  25 %"},
  };
  TelemetryBlock b = RacingBlock();
  for (const auto& c : cases) {
    WriteF32(b, kOffSteering, c.steering);
    WriteF32(b, kOffThrottle, c.throttle);
    WriteF32(b, kOffRumbleIntensity, c.rumble);
    Publish(b);
    EXPECT_EQ(part(10).tip, c.steeringText);
    EXPECT_EQ(part(10).text, Centred(c.steeringText));
    EXPECT_EQ(part(11).tip, c.throttleText);
    EXPECT_EQ(part(12).tip, c.rumbleText);
  }

  // The menus reset has no gauges to zero and blanks the parts.
  WriteI32(b, kOffGameState, kGameMenus);
  Publish(b);
  EXPECT_EQ(part(10).text, kEmpty);
  EXPECT_EQ(part(11).text, kEmpty);
  EXPECT_EQ(part(12).text, kEmpty);
}

TEST_F(LiveReadouts, BrakingSpeedGearAndRaceTimeTexts) {
  TelemetryBlock b = RacingBlock();
  Publish(b);
  MeasurementSystem = 1;
  WriteI32(b, kOffBraking, 0);
  WriteI32(b, kOffSpeed, 100);
  WriteI32(b, kOffGear, -1);
  WriteI32(b, kOffRaceTime, 3600000);
  Publish(b);
  EXPECT_EQ(part(13).tip, kEmpty);
  EXPECT_EQ(part(13).text, u"\t");
  EXPECT_EQ(part(7).tip, u"62 mph");
  EXPECT_EQ(part(9).tip, u"Gear: -1");
  EXPECT_EQ(part(4).tip, u"1:00:00.000");
  WriteI32(b, kOffBraking, -7);
  Publish(b);
  EXPECT_EQ(part(13).tip, u"Braking");
}

TEST_F(LiveReadouts, MapNameIsProposedForExportWithForbiddenCharactersReplaced) {
  TelemetryBlock b = RacingBlock();
  WriteText(b, kMapNameSlot, "A\\b/c:d*e?f\"g<h>i|j\x01k\x1Fl \xC3\xA9");
  Publish(b);
  EXPECT_EQ(part(2).text, u"A\\b/c:d*e?f\"g<h>i|j\x01k\x1Fl \u00E9");
  EXPECT_EQ(std::u16string(Exporting.ExportFileName), u"A_b_c_d_e_f_g_h_i_j_k_l \u00E9");

  // An empty name empties part 2 but keeps the last proposal.
  WriteText(b, kMapNameSlot, "");
  Publish(b);
  EXPECT_EQ(part(2).writes, 2);
  EXPECT_EQ(part(2).text, kEmpty);
  EXPECT_EQ(std::u16string(Exporting.ExportFileName), u"A_b_c_d_e_f_g_h_i_j_k_l \u00E9");
}

TEST_F(LiveReadouts, WithoutStatusBarTheStateStillMoves) {
  Outputs.StatusBar = nullptr;
  TelemetryBlock b = RacingBlock();
  Publish(b);
  WriteU32(b, kOffCheckpointCount, 7);
  Publish(b);
  EXPECT_EQ(Monitor.ShownLap, 2u);
  EXPECT_EQ(std::u16string(Exporting.ExportFileName), u"Canyon Loop");
  EXPECT_EQ(ReadI32(pair.lastSeen, kOffSpeed), 212);
  WriteI32(b, kOffGameState, kGameMenus);
  Publish(b);
  EXPECT_EQ(ReadI32(pair.lastSeen, kOffSpeed), -1);
  EXPECT_EQ(sink.TotalWrites(), 0);
}

// Texts without a terminator end at their slot: nothing of the neighbouring bytes shows.
TEST_F(LiveReadouts, TextsWithoutTerminatorEndAtTheirSlot) {
  TelemetryBlock b = RacingBlock();
  std::memset(b.bytes + kOffPlayerModel, 'm', 64);
  std::memset(b.bytes + kOffMapIdentifier, 'i', 64);
  std::memset(b.bytes + kOffMapName, 'n', 256);
  std::memset(b.bytes + kOffPlayerTrigram, 't', 4);
  std::memset(b.bytes + kOffPlayerSuffix, 's', 4);
  std::memset(b.bytes + kOffPlayerSuffix + 4, 'Q', 4);  // not read
  std::memset(b.bytes + kOffPlayerName, 'p', 256);
  Publish(b);
  EXPECT_EQ(part(3).tip, std::u16string(64, u'm'));
  EXPECT_EQ(part(2).text, std::u16string(255, u'n'));
  EXPECT_EQ(std::u16string(Exporting.ExportFileName), std::u16string(255, u'n'));
  EXPECT_EQ(part(14).text, std::u16string(255, u'p'));

  std::memset(b.bytes + kOffPlayerName, 0, 256);
  WriteText(b, kPlayerNameSlot, "Ann");
  Publish(b);
  EXPECT_EQ(part(14).text, u"Ann TTT ssss");
  // A text that fills its slot compares equal to the same slot again.
  sink.ForgetWrites();
  Publish(b);
  EXPECT_EQ(sink.TotalWrites(), 0);
}

TEST(LiveReadoutsBadBytes, AllOnesBlocksStayInsideTheBlock) {
  ResetBaseState();
  ResetTableState();
  ResetMonitorState();
  RecordingSink sink;
  Outputs.StatusBar = &sink;
  // On the heap and exactly sized, so that any read past the pair is caught.
  auto pair = std::make_unique<SnapshotPair>();
  InitSnapshotPair(*pair);
  std::memset(pair->current.bytes, 0xFF, kTelemetryBlockSize);
  ProcessSnapshot(*pair);
  EXPECT_EQ(sink.parts[0].text, u"");  // game state -1
  EXPECT_EQ(sink.parts[1].text, u"");
  EXPECT_EQ(sink.parts[2].text, std::u16string(255, u'\uFFFD'));
  EXPECT_EQ(sink.parts[3].tip, std::u16string(64, u'\uFFFD'));
  EXPECT_EQ(sink.parts[4].tip, u"0:00.000");
  EXPECT_EQ(sink.parts[5].tip, u"Lap: 0/-1");
  EXPECT_EQ(sink.parts[14].text, std::u16string(255, u'\uFFFD'));
  // Checkpoint count, speed, gear and braking all ones equal their sentinels: no read-out.
  for (int p : {6, 7, 9, 13}) EXPECT_EQ(sink.parts[p].writes, 0) << p;
  EXPECT_EQ(RaceStats.GearChanges, 0);

  // Once a zero block stood in between, the all-ones values are changes like any other.
  std::memset(pair->current.bytes, 0x00, kTelemetryBlockSize);
  ProcessSnapshot(*pair);
  EXPECT_EQ(sink.parts[0].text, u"Game: Starting");
  std::memset(pair->current.bytes, 0xFF, kTelemetryBlockSize);
  ProcessSnapshot(*pair);
  EXPECT_EQ(sink.parts[6].tip, u"CP: -1");
  EXPECT_EQ(sink.parts[7].tip, u"-1 km/h");
  EXPECT_EQ(sink.parts[13].tip, u"Braking");
  EXPECT_EQ(RaceStats.GearChanges, 2);
  Outputs = MonitorOutputs{};
}

}  // namespace

namespace {

// A race at the game's pace: race time, speed, engine speed, steering and throttle move in
// every update, the gear and the brake now and then.
TelemetryBlock BurstBlock(int i) {
  TelemetryBlock b = RacingBlock();
  WriteI32(b, kOffRaceTime, 10000 + 10 * i);
  WriteI32(b, kOffSpeed, 100 + i % 150);
  WriteF32(b, kOffEngineRpm, 3000.0f + float(i % 400));
  WriteI32(b, kOffGear, 1 + i / 40 % 5);
  WriteF32(b, kOffSteering, float(i % 190 - 95) / 100.0f);
  WriteF32(b, kOffThrottle, float(i % 101) / 100.0f);
  WriteI32(b, kOffBraking, i / 25 % 2);
  return b;
}

}  // namespace

// The core hands every change of every update to the sink, in the update it belongs to; the
// status bar may draw less often, but never with anything but the last values.
TEST_F(LiveReadouts, EveryUpdateOfABurstReachesTheSinkAndTheLastOneStays) {
  Publish(BurstBlock(0));
  for (int i = 1; i <= 300; ++i) {
    sink.ForgetWrites();
    const TelemetryBlock previous = pair.lastSeen;
    Publish(BurstBlock(i));
    for (int p : {4, 7, 8}) EXPECT_EQ(part(p).writes, 1) << "update " << i << ", part " << p;
    EXPECT_EQ(sink.steering.writes, 1) << "update " << i;
    EXPECT_EQ(sink.progressWrites[0], 1) << "update " << i;
    EXPECT_EQ(part(9).writes, ReadI32(previous, kOffGear) != 1 + i / 40 % 5 ? 1 : 0) << "update " << i;
    EXPECT_EQ(part(13).writes, ReadI32(previous, kOffBraking) != i / 25 % 2 ? 1 : 0) << "update " << i;
  }

  // The last update: race time 13000, speed 100, 3300 rpm, gear 3, steering 0.15, throttle
  // 0.98, no brake.
  const struct {
    int part;
    std::u16string tip;
  } last[] = {{4, u"0:13.000"}, {7, u"100 km/h"}, {8, u"3300 rpm"}, {9, u"Gear: 3"}, {13, u""}};
  for (const auto& e : last) {
    EXPECT_EQ(part(e.part).tip, e.tip) << "part " << e.part;
    EXPECT_EQ(part(e.part).text, Centred(e.tip)) << "part " << e.part;
  }
  EXPECT_EQ(sink.steering.position, 15);
  EXPECT_EQ(sink.steering.selStart, 0);
  EXPECT_EQ(sink.steering.selEnd, 15);
  EXPECT_EQ(sink.Throttle(), 98);
}
