#include "shell/win32/polling_loop.h"

#include <mmsystem.h>

#include "chart/win32/race_chart_window.h"

#include "monitor/monitor.h"
#include "monitor/win32/live_frames.h"
#include "resource.h"
#include "shell/settings.h"
#include "shell/win32/main_window.h"
#include "shell/win32/modal_polling.h"
#include "shell/win32/program_module.h"
#include "table/win32/list_view_table.h"

bool WaitingTextPending = true;

void ShowWaitingText(const TelemetryLink& link) {
  if (!WaitingTextPending || link.view || !Outputs.StatusBar) return;
  WaitingTextPending = false;
  wchar_t text[kTextUnits];
  if (LoadStringW(AppInstance, IDS_WAITING, text, kTextUnits) > 0)
    SetStatusPartPlain(kPartGameState, reinterpret_cast<const char16_t*>(text));
}

HWND AcceleratorTarget(const MSG& message) {
  if (!message.hwnd) return nullptr;
  if (message.hwnd == RaceTable || message.hwnd == StatusBar) return GetParent(message.hwnd);
  HWND mainWindow = RaceTable ? GetParent(RaceTable) : nullptr;
  // Any other window (the rename box above all) keeps its keys: Delete there deletes text.
  return message.hwnd == mainWindow ? mainWindow : nullptr;
}

void DispatchLoopMessage(HACCEL accelerators, MSG& message) {
  // The chart's window has its own keys: Tab between its controls, Ctrl+C.
  if (IsRaceChartMessage(message)) return;
  HWND target = AcceleratorTarget(message);
  if (target && TranslateAcceleratorW(target, accelerators, &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

bool PollTelemetry(TelemetryLink& link, SnapshotPair& pair) {
  if (!link.view) {
    AttachTelemetry(link);
    ShowWaitingText(link);
    return false;
  }
  // A view mapped in an earlier cycle. A copy torn on every try waits for the next cycle.
  if (!TakeConsistentCopy(link.view, pair.current)) return false;
  ProcessCopy(pair);
  return true;
}

void ProcessCopy(SnapshotPair& pair) {
  // A checkpoint may add and fit several columns: they are drawn together.
  RaceTableView.HoldColumnDrawing();
  ProcessSnapshot(pair);
  RaceTableView.ReleaseColumnDrawing();
}

int PollingLoop() {
  LoopTelemetry telemetry;
  SnapshotPair& pair = telemetry.pair;
  InitSnapshotPair(pair);

  TIMECAPS caps;
  if (timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR)
    Settings.SuspendPeriod = ClampSuspendPeriod(Settings.SuspendPeriod, caps.wPeriodMin, caps.wPeriodMax);
  const bool timerRaised = timeBeginPeriod(Settings.SuspendPeriod) == TIMERR_NOERROR;

  HACCEL accelerators = LoadAcceleratorsW(AppInstance, MAKEINTRESOURCEW(IDR_MAIN));
  TelemetryLink& link = telemetry.link;
  ModalPolls.SetLoop(&telemetry);
  MSG message;
  for (;;) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        ModalPolls.Stop();
        ModalPolls.SetLoop(nullptr);
        if (timerRaised) timeEndPeriod(Settings.SuspendPeriod);
        ReleaseTelemetry(link);
        return static_cast<int>(static_cast<uint32_t>(message.wParam));
      }
      DispatchLoopMessage(accelerators, message);
    }
    // Any modal loop has returned: the loop polls again itself.
    if (ModalPolls.Running()) ModalPolls.Stop();
    PollTelemetry(link, pair);
    DrawDueFrames();
    Sleep(Settings.SuspendPeriod);
  }
}
