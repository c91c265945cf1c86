// The race keeper's tests: a hidden main window whose race store and race log are the real
// ones in a folder made for the test, quick retries, and what the tests read and wait with.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"
#include "common/win32/win_fixture.h"
#include "shell/win32/race_keeper.h"
#include "table/win32/file_work.h"
#include "table/win32/race_log_file.h"

class RaceKeeperFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    window = CreateHiddenMainWindow();
    ASSERT_NE(window, nullptr);
    folder = DataFolderForTests;
    RaceKeeping.retryMilliseconds = 50;
    RaceLogFileView.retryMilliseconds = 50;
    RaceLogFileView.waiting.clear();
  }
  void TearDown() override {
    if (window && IsWindow(window)) DestroyWindow(window);
    DrainMessages();
    RaceLogFileView.waiting.clear();
    RaceLogFileView.retryMilliseconds = 5000;
    ResetRaceKeeping();
    DeleteSettingsKey();
  }

  std::wstring StorePath() const { return folder + L"races.sqlite"; }

  static std::string Utf8(const std::wstring& text) {
    std::string bytes;
    AppendUtf8(bytes, reinterpret_cast<const char16_t*>(text.c_str()));
    return bytes;
  }
  // Race `number`'s entry in the log file of 2026-03-26 on Harbour Sprint.
  static RaceLogEntry Entry(int number) {
    RaceLogEntry entry;
    const std::u16string stem = u"2026-03-26 Harbour Sprint";
    stem.copy(entry.FileStem, stem.size());
    entry.FileStem[stem.size()] = 0;
    entry.Header = "Race,Race Time\r\n";
    entry.Line = std::to_string(number) + ",0:30." + std::to_string(number) + "\r\n";
    return entry;
  }
  std::string LogBytes() const {
    std::string bytes;
    const std::wstring path = folder + L"Races\\2026-03-26 Harbour Sprint.csv";
    return ReadWholeFile(path.c_str(), bytes) == ERROR_SUCCESS ? bytes : std::string("<missing>");
  }
  // Handles messages for `milliseconds`; returns how many of them were the keeper's retries.
  static int PumpFor(DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    MSG message;
    int retries = 0;
    while (GetTickCount64() < end) {
      // A handler slower than its timer's period keeps the queue full: the time is asked
      // after each message.
      while (GetTickCount64() < end && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_TIMER && RaceKeeping.retryTimer && message.wParam == RaceKeeping.retryTimer)
          ++retries;
        DispatchMessageW(&message);
      }
      Sleep(5);
    }
    return retries;
  }
  // Lets the retry timers run until nothing waits (at most two seconds).
  static bool WaitUntilNothingWaits() {
    for (int i = 0; i < 40; ++i) {
      if (RaceKeeping.waiting.empty() && RaceLogFileView.waiting.empty()) return true;
      PumpFor(50);
    }
    return RaceKeeping.waiting.empty() && RaceLogFileView.waiting.empty();
  }

  HWND window = nullptr;
  std::wstring folder;
};
