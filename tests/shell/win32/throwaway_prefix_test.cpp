// The tests write Lapscope's registry key and folders as the program does: a test program
// started outside a throw-away prefix ends before its first test, so that a player's
// settings and races are never touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/settings_key.h"
#include "common/win32/in_throwaway_prefix.h"

namespace {

// Runs this test program again with LAPSCOPE_THROWAWAY_PREFIX set to `prefix` (removed when
// null), on a test that removes the settings key first thing; its exit code, or -1.
long RunSelfWithPrefix(const wchar_t* prefix) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --gtest_filter=SettingsStore.NoKeyLeavesDefaultsAndNoPlacement";
  wchar_t ours[2048] = L"";
  const DWORD length = GetEnvironmentVariableW(L"LAPSCOPE_THROWAWAY_PREFIX", ours, 2048);
  SetEnvironmentVariableW(L"LAPSCOPE_THROWAWAY_PREFIX", prefix);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const bool started = CreateProcessW(self, &commandLine[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                                      nullptr, &startup, &info) != 0;
  SetEnvironmentVariableW(L"LAPSCOPE_THROWAWAY_PREFIX", length ? ours : nullptr);
  if (!started) return -1;
  DWORD code = DWORD(-1);
  if (WaitForSingleObject(info.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(info.hProcess, &code);
  else TerminateProcess(info.hProcess, 1);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return long(code);
}

TEST(ThrowAwayPrefix, ATestProgramOutsideItEndsBeforeItsFirstWrite) {
  ASSERT_TRUE(InThrowAwayPrefix());
  const struct {
    const char* what;
    const wchar_t* prefix;
  } cases[] = {{"no prefix named", nullptr}, {"another prefix named", L"Z:\\tmp\\a-players-own-prefix"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteSetting(L"Columns", 0x1234));  // a setting of the player's, as it were
    EXPECT_EQ(RunSelfWithPrefix(c.prefix), long(kOutsideThrowAwayPrefix));
    DWORD type = 0;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadSetting(L"Columns", type, bytes)) << "the settings key was removed";
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x34, 0x12, 0, 0}));
  }
  // In this prefix the same tests run, and remove the key as they begin.
  EXPECT_EQ(RunSelfWithPrefix(_wgetenv(L"WINEPREFIX")), 0);
  DWORD type = 0;
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(ReadSetting(L"Columns", type, bytes));
  DeleteSettingsKey();
}

}  // namespace
