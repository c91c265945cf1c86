#include <climits>

#include "monitor/format.h"
#include "monitor/monitor.h"
#include "monitor/race_facts.h"
#include "monitor/race_recording.h"
#include "monitor/race_stats.h"
#include "monitor/race_trace_recording.h"
#include "table/export.h"

namespace {

constexpr size_t kIdentityUnits = kTextUnits - 1;

const char16_t* GameStateText(int32_t state) {
  switch (state) {
    case kGameStarting: return u"Game: Starting";
    case kGameMenus: return u"Game: Menus";
    case kGameRunning: return u"Game: Running";
    case kGamePaused: return u"Game: Paused";
    default: return u"";
  }
}

const char16_t* RaceStateText(int32_t state) {
  switch (state) {
    case kRaceBeforeStart: return u"Race: BeforeStart";
    case kRaceRunning: return u"Race: Running";
    case kRaceFinished: return u"Race: Finished";
    default: return u"";
  }
}

// Truncates towards zero as the processor's conversion does: a NaN or a value outside the
// 32-bit range gives INT_MIN instead of undefined behaviour.
int TruncateToInt(double value) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT_MIN;
  return static_cast<int>(value);
}

// Appends as much of `more` as keeps the identity text at 255 units.
void AppendIdentity(char16_t (&text)[kTextUnits], size_t& length, const char16_t* more) {
  while (*more && length < kIdentityUnits) text[length++] = *more++;
  text[length] = 0;
}

// The menus were entered: everything the game shows in a race is blanked, and lastSeen goes
// back to its sentinels so that the first update after the menus writes every read-out again.
void EnterMenus(SnapshotPair& pair) {
  // A race under way is left unfinished.
  KeepEndedRace(pair.current, false, nullptr);
  ResetSnapshotForMenus(pair);
  SetStatusPartPlain(kPartGameState, GameStateText(kGameMenus));
  for (int part = 1; part < kStatusPartCount; ++part) SetStatusPartPlain(part, u"");
  StatusSink* bar = Outputs.StatusBar;
  if (!bar) return;
  if (bar->HasGauge(Gauge::Steering)) bar->ClearSteering();
  if (bar->HasGauge(Gauge::Throttle)) bar->SetProgress(Gauge::Throttle, 0);
  if (bar->HasGauge(Gauge::Rumble)) bar->SetProgress(Gauge::Rumble, 0);
}

// "Name CODE suffix": the code is at most three bytes of the trigram, a to z upper-cased,
// ending before the first byte of 128 or more. An empty name shows nothing at all.
void ShowPlayerIdentity(SnapshotPair& pair) {
  static const TextSlot kIdentitySlots[] = {kPlayerNameSlot, kPlayerTrigramSlot, kPlayerSuffixSlot};
  bool changed = false;
  for (const TextSlot& slot : kIdentitySlots) {
    if (TextChanged(pair, slot)) {
      CopyField(pair, slot);
      changed = true;
    }
  }
  if (!changed) return;

  char16_t text[kTextUnits];
  size_t length = ReadText(pair.current, kPlayerNameSlot, text);
  if (length != 0) {
    const uint8_t* trigram = pair.current.bytes + kOffPlayerTrigram;
    const size_t trigramLength = TextLength(pair.current, kPlayerTrigramSlot);
    char code[3];
    size_t n = 0;
    while (n < 3 && n < trigramLength && trigram[n] < 0x80) {
      const uint8_t c = trigram[n];
      code[n++] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    char16_t piece[kTextUnits];
    if (Utf8ToUtf16(code, n, piece) != 0) {
      AppendIdentity(text, length, u" ");
      AppendIdentity(text, length, piece);
    }
    if (ReadText(pair.current, kPlayerSuffixSlot, piece) != 0) {
      AppendIdentity(text, length, u" ");
      AppendIdentity(text, length, piece);
    }
  }
  SetStatusPartPlain(kPartIdentity, text);
}

// Derives the lap from the checkpoint count. Under interface version 3 the game counts the
// finish line as a checkpoint of its own, hence the extra checkpoint per lap. A lap number
// never goes down here.
void LapStep(const TelemetryBlock& current) {
  const uint32_t k = ReadU32(current, kOffCheckpointCount);
  uint32_t perLap = ReadU32(current, kOffCheckpointsPerLap);
  uint32_t laps = ReadU32(current, kOffLapsPerRace);
  if (perLap == 0) return;
  if (ReadU32(current, kOffInterfaceVersion) >= 3) {
    perLap += 1;  // 0xFFFFFFFF wraps to 0: no lap can be derived from such a block
    if (laps == 0) laps = 1;
  }
  if (perLap == 0) return;
  uint32_t lap = k / perLap;
  if (k != 0 && (lap < laps || laps == 0)) lap += 1;
  if (lap > Monitor.ShownLap) {
    Monitor.ShownLap = lap;
    ShowLap(lap, laps);
  }
}

// Steering shows on its trackbar with the selection from the centre to the thumb; the thumb
// truncates while the fallback text rounds.
void ShowSteering(float steering) {
  StatusSink* bar = Outputs.StatusBar;
  if (!bar) return;
  const double s = steering;
  if (bar->HasGauge(Gauge::Steering)) {
    const int v = TruncateToInt(s * 100.0);
    bar->SetSteering(s < 0 ? v : 0, s < 0 ? 0 : v, v);
  } else {
    char16_t text[kTextUnits];
    FormatText(text, kTextUnits, u"Steering: %3.0f %%", s * 100.0);
    SetStatusPart(kPartSteering, text);
  }
}

// Throttle and rumble show on their progress bars, rounded half up to whole percents.
void ShowPercentGauge(Gauge gauge, int part, const char16_t* format, float value) {
  StatusSink* bar = Outputs.StatusBar;
  if (!bar) return;
  const double t = value;
  if (bar->HasGauge(gauge)) {
    bar->SetProgress(gauge, TruncateToInt(t * 100.0 + 0.5));
  } else {
    char16_t text[kTextUnits];
    FormatText(text, kTextUnits, format, t * 100.0);
    SetStatusPart(part, text);
  }
}

}  // namespace

// One pass over a new copy of the block. Each step acts only on a field that differs from
// its lastSeen value and then records the new value; the order of the steps matters for the
// race table (a race end is judged before the finishing checkpoint's cells are written, and
// the summary comes last, after every change of the finishing update was counted).
void ProcessSnapshot(SnapshotPair& pair) {
  const TelemetryBlock& cur = pair.current;
  char16_t text[kTextUnits];

  // 1. Nothing new unless the game changed its update counter.
  if (!IntChanged(pair, kOffUpdateCounter)) return;
  CopyField(pair, kOffUpdateCounter, 4);

  // 2. Remembered for the About box.
  Monitor.LastInterfaceVersion = ReadU32(cur, kOffInterfaceVersion);

  // 3. Game state; entering the menus resets and ends the pass.
  const int32_t gameState = ReadI32(cur, kOffGameState);
  if (IntChanged(pair, kOffGameState)) {
    if (gameState == kGameMenus) {
      EnterMenus(pair);
      return;
    }
    SetStatusPartPlain(kPartGameState, GameStateText(gameState));
    CopyField(pair, kOffGameState, 4);
  }

  // 4. Nothing else changes while the game stays in its menus.
  if (gameState == kGameMenus) return;

  // 5. Player identity, published from interface version 3 on.
  if (ReadU32(cur, kOffInterfaceVersion) >= 3) ShowPlayerIdentity(pair);

  // 6. Race state.
  if (IntChanged(pair, kOffRaceState)) {
    SetStatusPartPlain(kPartRaceState, RaceStateText(ReadI32(cur, kOffRaceState)));
    RaceStateStep(pair);
  }

  // 7. Checkpoint count: cells, lap, read-out, then the lastSeen count.
  if (IntChanged(pair, kOffCheckpointCount)) {
    CheckpointCellsStep(pair);
    LapStep(cur);
    FormatText(text, kTextUnits, u"CP: %d", ReadI32(cur, kOffCheckpointCount));
    SetStatusPart(kPartCheckpoint, text);
    CheckpointBookkeepingStep(pair);
  }

  // 8. Map name, also proposed as the export file name when not empty.
  if (TextChanged(pair, kMapNameSlot)) {
    if (ReadText(cur, kMapNameSlot, text) != 0) ProposeExportFileName(text);
    SetStatusPartPlain(kPartMapName, text);
    CopyField(pair, kMapNameSlot);
  }

  // 9. Player model; "Unassigned" leaves the last real model on show.
  if (TextChanged(pair, kPlayerModelSlot) && !IsUnassigned(cur, kPlayerModelSlot)) {
    ReadText(cur, kPlayerModelSlot, text);
    SetStatusPart(kPartPlayerModel, text);
    CopyField(pair, kPlayerModelSlot);
  }

  // 10. Race time.
  if (IntChanged(pair, kOffRaceTime)) {
    FormatRaceTime(text, ReadI32(cur, kOffRaceTime));
    SetStatusPart(kPartRaceTime, text);
    CopyField(pair, kOffRaceTime, 4);
  }

  // 11. Speed.
  if (IntChanged(pair, kOffSpeed)) {
    CountTopSpeed(cur);
    FormatSpeed(text, ReadI32(cur, kOffSpeed));
    SetStatusPart(kPartSpeed, text);
    CopyField(pair, kOffSpeed, 4);
  }

  // 12. Engine speed.
  if (FloatChanged(pair, kOffEngineRpm)) {
    FormatText(text, kTextUnits, u"%.0f rpm", static_cast<double>(ReadF32(cur, kOffEngineRpm)));
    SetStatusPart(kPartEngineSpeed, text);
    CopyField(pair, kOffEngineRpm, 4);
  }

  // 13. Gear.
  if (IntChanged(pair, kOffGear)) {
    CountGearChange(cur);
    FormatText(text, kTextUnits, u"Gear: %d", ReadI32(cur, kOffGear));
    SetStatusPart(kPartGear, text);
    CopyField(pair, kOffGear, 4);
  }

  // 14. Steering.
  if (FloatChanged(pair, kOffSteering)) {
    ShowSteering(ReadF32(cur, kOffSteering));
    CopyField(pair, kOffSteering, 4);
  }

  // 15. Throttle.
  if (FloatChanged(pair, kOffThrottle)) {
    TrackFullSpeed(cur);
    ShowPercentGauge(Gauge::Throttle, kPartThrottle, u"Throttle: %3.0f %%", ReadF32(cur, kOffThrottle));
    CopyField(pair, kOffThrottle, 4);
  }

  // 16. Wheel slip: statistics only, nothing is shown.
  if (WheelSlipChanged(pair)) {
    TrackWheelSlip(cur);
    CopyField(pair, kOffWheelSlip, 16);
  }

  // 17. Rumble.
  if (FloatChanged(pair, kOffRumbleIntensity)) {
    CountRumble(cur);
    ShowPercentGauge(Gauge::Rumble, kPartRumble, u"Rumble: %3.0f %%", ReadF32(cur, kOffRumbleIntensity));
    CopyField(pair, kOffRumbleIntensity, 4);
  }

  // 18. Braking: the read-out first, then the brake count.
  if (IntChanged(pair, kOffBraking)) {
    SetStatusPart(kPartBraking, ReadI32(cur, kOffBraking) != 0 ? u"Braking" : u"");
    CountBrakeUse(cur);
    CopyField(pair, kOffBraking, 4);
  }

  // 19. A new map identifier starts a new table.
  if (TextChanged(pair, kMapIdentifierSlot)) MapIdentifierStep(pair);

  // 20. The race under way: a sample of its trace and its gap to the reference, with this
  // update's checkpoint; before the summary, so that a race's finish is in its trace.
  RecordRaceUpdate(cur);

  // 21. The summary of a race that finished in this update, last of all.
  if (Monitor.SummaryPending) SummaryStep(pair);
}
