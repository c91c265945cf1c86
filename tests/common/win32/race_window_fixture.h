// A main window fed telemetry blocks one at a time, as the polling loop hands them over: the
// game running on map TestTrackA with CanyonCar, before the start.
#pragma once
#include <gtest/gtest.h>

#include "monitor/format.h"
#include "monitor/monitor.h"
#include "telemetry/telemetry_block.h"
#include "common/win32/win_fixture.h"

class RaceWindowTest : public ::testing::Test {
 protected:
  // The hidden main window and the race's first block, not yet published; speeds in km/h,
  // whatever the user's locale. `window` stays null when the window cannot be made.
  void OpenRaceWindow() {
    ResetProgramState();
    window = CreateHiddenMainWindow();
    MeasurementSystem = 0;
    InitSnapshotPair(pair);
    block = TelemetryBlock{};
    WriteU32(block, kOffInterfaceVersion, 3);
    WriteI32(block, kOffGameState, kGameRunning);
    WriteText(block, kPlayerModelSlot, "CanyonCar");
    WriteText(block, kMapIdentifierSlot, "TestTrackA");
    WriteI32(block, kOffRaceState, kRaceBeforeStart);
  }
  void TearDown() override {
    if (window && IsWindow(window)) DestroyWindow(window);
    DrainMessages();
    DeleteSettingsKey();
  }
  // The block as the next update.
  void Publish() {
    WriteU32(block, kOffUpdateCounter, ReadU32(pair.current, kOffUpdateCounter) + 1);
    pair.current = block;
    ProcessSnapshot(pair);
  }

  HWND window = nullptr;
  SnapshotPair pair;
  TelemetryBlock block;
};
