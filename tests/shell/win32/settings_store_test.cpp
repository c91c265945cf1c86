// The settings against the real registry of the test's own prefix.
#include "shell/win32/settings_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/win32/win_fixture.h"

namespace {

// The tests work on a real key under HKEY_CURRENT_USER and on the global Settings, so they share
// state and cannot run side by side in one user account. Deleting the key after each test keeps
// its values from reaching the next one.
class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
  }
  void TearDown() override {
    DeleteSettingsKey();
    ResetBaseState();
  }

  // RegCreateKeyExW opens the key if it already exists, so several calls in one test add values to
  // the same key. Type and size are passed through as given, which lets tests store values that do
  // not fit the setting. An ASSERT failing here ends only this function, not the test.
  static void Store(const wchar_t* name, DWORD type, const void* bytes, DWORD size) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(bytes), size), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static void StoreDword(const wchar_t* name, DWORD value) { Store(name, REG_DWORD, &value, sizeof value); }


  // Apart from the rectangle, the fields hold values that a test can recognise. The length and the
  // show command are ones that LoadSettings must replace, the flags and the two points ones that
  // it must keep.
  static WINDOWPLACEMENT Placement(LONG left, LONG top, LONG right, LONG bottom) {
    WINDOWPLACEMENT p{};
    p.length = 7;  // whatever was stored, 44 is used
    p.flags = WPF_SETMINPOSITION;
    p.showCmd = SW_SHOWMAXIMIZED;
    p.ptMinPosition = POINT{-32000, -32000};
    p.ptMaxPosition = POINT{-1, -1};
    p.rcNormalPosition = RECT{left, top, right, bottom};
    return p;
  }
};

TEST_F(SettingsStore, NoKeyLeavesDefaultsAndNoPlacement) {
  WINDOWPLACEMENT placement{};
  EXPECT_FALSE(LoadSettings(SW_SHOWNORMAL, placement));
  EXPECT_EQ(Settings.AutoDelete, 1u);
  EXPECT_EQ(Settings.Columns, 0x7DE0u);
  EXPECT_EQ(Settings.SuspendPeriod, 5u);
  EXPECT_EQ(Settings.RumbleIntensityThreshold, 1u);
  EXPECT_EQ(Settings.FullspeedThreshold, 85u);
}

// The flag 7 becomes 1, while Columns is a full 32-bit mask and is taken as it is. A rumble
// threshold of 0 is a valid setting and must not be mistaken for a missing one.
TEST_F(SettingsStore, DwordValuesTakenWithinTheirRanges) {
  StoreDword(L"AutoDelete", 7);
  StoreDword(L"Columns", 0xFFFFFFFF);
  StoreDword(L"SuspendPeriod", 100);
  StoreDword(L"RumbleIntensityThreshold", 0);
  StoreDword(L"FullspeedThreshold", 90);
  StoreDword(L"KeepRaceLog", 0);
  StoreDword(L"KeepRaceTraces", 0);
  WINDOWPLACEMENT placement{};
  LoadSettings(SW_SHOWNORMAL, placement);
  EXPECT_EQ(Settings.KeepRaceLog, 0u);
  EXPECT_EQ(Settings.KeepRaceTraces, 0u);
  EXPECT_EQ(Settings.AutoDelete, 1u);
  EXPECT_EQ(Settings.Columns, 0xFFFFFFFFu);
  EXPECT_EQ(Settings.SuspendPeriod, 100u);
  EXPECT_EQ(Settings.RumbleIntensityThreshold, 0u);
  EXPECT_EQ(Settings.FullspeedThreshold, 90u);
}

// A value out of range is dropped, not moved to the nearest limit: a rumble threshold of 101 gives
// the default 1, not 100.
TEST_F(SettingsStore, OutOfRangeValuesLeaveDefaults) {
  StoreDword(L"SuspendPeriod", 0xFFFFFFFF);
  StoreDword(L"RumbleIntensityThreshold", 101);
  StoreDword(L"FullspeedThreshold", 0xFFFFFFFF);
  WINDOWPLACEMENT placement{};
  LoadSettings(SW_SHOWNORMAL, placement);
  EXPECT_EQ(Settings.SuspendPeriod, 5u);
  EXPECT_EQ(Settings.RumbleIntensityThreshold, 1u);
  EXPECT_EQ(Settings.FullspeedThreshold, 85u);
}

TEST_F(SettingsStore, ValuesOfAnyTypeTakenByTheirBytes) {
  // The stored bytes are laid over the default from the low end, whatever the type says. With the
  // default 0x7DE0, a single byte 01 replaces E0 and gives 0x7D01, and no bytes at all leave
  // 0x7DE0. More than four bytes do not fit, the read fails and the default stays.
  struct Case {
    const char* name;
    DWORD type;
    std::vector<uint8_t> bytes;
    uint32_t columns;
  } cases[] = {
      {"2-byte binary", REG_BINARY, {0x21, 0x00}, 0x0021},
      {"1-byte binary over the default", REG_BINARY, {0x01}, 0x7D01},
      {"0-byte binary", REG_BINARY, {}, 0x7DE0},
      {"8-byte qword fails to read", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, 0x7DE0},
      {"12-byte string fails to read", REG_SZ, {'1', 0, '2', 0, '3', 0, '4', 0, '5', 0, 0, 0}, 0x7DE0},
      {"4-byte string", REG_SZ, {'A', 0, 0, 0}, 0x41},
  };
  for (const Case& c : cases) {
    // Both the stored values and the settings in memory are reset for every case, because the
    // short values show what was in Settings.Columns before the load.
    DeleteSettingsKey();
    ResetBaseState();
    Store(L"Columns", c.type, c.bytes.data(), DWORD(c.bytes.size()));
    WINDOWPLACEMENT placement{};
    LoadSettings(SW_SHOWNORMAL, placement);
    EXPECT_EQ(Settings.Columns, c.columns) << c.name;
  }
}

TEST_F(SettingsStore, StoredPlacementAppliedWithStartShowCommand) {
  const WINDOWPLACEMENT stored = Placement(100, 80, 700, 500);
  Store(L"WindowPlacement", REG_BINARY, &stored, sizeof stored);
  WINDOWPLACEMENT placement{};
  // The stored SW_SHOWMAXIMIZED gives way to the command passed in, and the length 7 to the real
  // size of 44. The other fields come back as they were stored.
  ASSERT_TRUE(LoadSettings(SW_SHOWMINNOACTIVE, placement));
  EXPECT_EQ(placement.length, 44u);
  EXPECT_EQ(placement.showCmd, UINT(SW_SHOWMINNOACTIVE));
  EXPECT_EQ(placement.flags, UINT(WPF_SETMINPOSITION));
  EXPECT_EQ(placement.ptMinPosition.x, -32000);
  EXPECT_EQ(placement.ptMaxPosition.y, -1);
  EXPECT_EQ(placement.rcNormalPosition.left, 100);
  EXPECT_EQ(placement.rcNormalPosition.bottom, 500);
}

TEST_F(SettingsStore, UnfitStoredPlacementIgnored) {
  // The first column to the right of all monitors. If the virtual screen starts at 0 and is 1920
  // wide, this is 1920, and a window from 1920 to 2520 shares only the edge with it and shows no
  // pixel.
  const int right = GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN);
  struct Case {
    const char* name;
    WINDOWPLACEMENT placement;
    DWORD size;
  } cases[] = {
      {"40 bytes", Placement(100, 80, 700, 500), 40},
      {"48 bytes", Placement(100, 80, 700, 500), 48},
      {"beyond every monitor", Placement(right + 10, 80, right + 600, 500), 44},
      {"touching the right edge only", Placement(right, 80, right + 600, 500), 44},
      {"inverted", Placement(700, 80, 100, 500), 44},
  };
  for (const Case& c : cases) {
    DeleteSettingsKey();
    // Four bytes longer than a WINDOWPLACEMENT, so that the 48-byte case has zeros to store after
    // the structure. The 40-byte case stores only its beginning. Both hold a usable rectangle, so
    // the size alone must rule them out.
    uint8_t bytes[48] = {};
    std::memcpy(bytes, &c.placement, sizeof c.placement);
    Store(L"WindowPlacement", REG_BINARY, bytes, c.size);
    WINDOWPLACEMENT placement{};
    EXPECT_FALSE(LoadSettings(SW_SHOWNORMAL, placement)) << c.name;
  }
}

TEST_F(SettingsStore, SaveWritesTheValuesTheUserChangesOnly) {
  Settings.AutoDelete = 0;
  Settings.KeepRaceLog = 0;
  Settings.KeepRaceTraces = 0;
  Settings.Columns = 0xFFFFFFFF;
  // Differs from the default 5, so a save that wrote every changed setting would create this value
  // and fail the last check of the test.
  Settings.SuspendPeriod = 17;
  HWND window = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 120, 90, 640, 380, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  SaveSettings(window);
  // Taken before the window is destroyed, as the saved bytes are compared with what the window
  // itself reports.
  WINDOWPLACEMENT actual{};
  actual.length = sizeof actual;
  GetWindowPlacement(window, &actual);
  DestroyWindow(window);

  DWORD type = 0;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadSetting(L"AutoDelete", type, bytes));
  EXPECT_EQ(type, DWORD(REG_DWORD));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
  ASSERT_TRUE(ReadSetting(L"Columns", type, bytes));
  EXPECT_EQ(type, DWORD(REG_DWORD));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  ASSERT_TRUE(ReadSetting(L"WindowPlacement", type, bytes));
  EXPECT_EQ(type, DWORD(REG_BINARY));
  ASSERT_EQ(bytes.size(), 44u);
  EXPECT_EQ(bytes[0], 44);
  EXPECT_EQ(0, std::memcmp(bytes.data(), &actual, 44));
  EXPECT_EQ(actual.rcNormalPosition.left, 120);
  // The left edge 120 plus the width 640.
  EXPECT_EQ(actual.rcNormalPosition.right, 760);
  ASSERT_TRUE(ReadSetting(L"KeepRaceLog", type, bytes));
  EXPECT_EQ(type, DWORD(REG_DWORD));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
  ASSERT_TRUE(ReadSetting(L"KeepRaceTraces", type, bytes));
  EXPECT_EQ(type, DWORD(REG_DWORD));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
  for (const wchar_t* readOnly : {L"SuspendPeriod", L"RumbleIntensityThreshold", L"FullspeedThreshold"})
    EXPECT_FALSE(ReadSetting(readOnly, type, bytes)) << "the program never creates a read-only value";
}

// Session Best 0, Personal Best 1; anything else is the default, Personal Best, and is written back so.
TEST_F(SettingsStore, CompareWithReadAndWrittenBack) {
  // The stored 0x100 guards the order of steps: its low byte is 0, so narrowing to a byte before
  // the range check would turn it into Session Best. The whole DWORD has to be checked first.
  const struct {
    DWORD stored;
    uint8_t loaded;
  } cases[] = {{0, 0}, {1, 1}, {2, 1}, {0xFFFFFFFF, 1}, {0x100, 1}};
  for (const auto& c : cases) {
    DeleteSettingsKey();
    ResetBaseState();
    StoreDword(L"CompareWith", c.stored);
    WINDOWPLACEMENT placement{};
    LoadSettings(SW_SHOWNORMAL, placement);
    EXPECT_EQ(Settings.CompareWith, c.loaded) << c.stored;
    // SaveSettings takes the placement from a window, so a plain hidden one is enough here.
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    SaveSettings(window);
    DestroyWindow(window);
    DWORD type = 0;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadSetting(L"CompareWith", type, bytes)) << c.stored;
    EXPECT_EQ(type, DWORD(REG_DWORD));
    // A stored 2 is thus replaced in the registry by 01 00 00 00, so the unusable value does not
    // survive a load and a save.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{c.loaded, 0, 0, 0})) << c.stored;
  }
}

// The flags are reduced to 0 or 1 on the way through memory, so any other non-zero number in the
// registry is gone after one load and save.
TEST_F(SettingsStore, AutoDeleteAndKeepRaceLogSevenWrittenBackAsOne) {
  StoreDword(L"AutoDelete", 7);
  StoreDword(L"KeepRaceLog", 7);
  StoreDword(L"KeepRaceTraces", 7);
  WINDOWPLACEMENT placement{};
  LoadSettings(SW_SHOWNORMAL, placement);
  HWND window = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  SaveSettings(window);
  DestroyWindow(window);
  DWORD type = 0;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadSetting(L"AutoDelete", type, bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 0, 0}));
  ASSERT_TRUE(ReadSetting(L"KeepRaceLog", type, bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 0, 0}));
  ASSERT_TRUE(ReadSetting(L"KeepRaceTraces", type, bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 0, 0}));
}

TEST_F(SettingsStore, SavedPlacementRestoresTheNextMainWindow) {
  HWND first = CreateHiddenMainWindow();
  ASSERT_NE(first, nullptr);
  // Moves the window to 150, 120 with a size of 820 by 460, which gives the right edge 970 and the
  // bottom 580 expected below.
  SetWindowPos(first, nullptr, 150, 120, 820, 460, SWP_NOZORDER | SWP_NOACTIVATE);
  DestroyWindow(first);  // saves the settings and posts the quit message
  // The quit message has to leave the queue before the second window is created, or it would still
  // be waiting there.
  EXPECT_EQ(DrainMessages(), 0);

  HWND second = CreateHiddenMainWindow();
  ASSERT_NE(second, nullptr);
  WINDOWPLACEMENT placement{};
  // GetWindowPlacement requires the length to be filled in before the call.
  placement.length = sizeof placement;
  GetWindowPlacement(second, &placement);
  EXPECT_EQ(placement.rcNormalPosition.left, 150);
  EXPECT_EQ(placement.rcNormalPosition.top, 120);
  EXPECT_EQ(placement.rcNormalPosition.right, 970);
  EXPECT_EQ(placement.rcNormalPosition.bottom, 580);
  EXPECT_FALSE(IsWindowVisible(second)) << "shown with the start-up show command, here SW_HIDE";
  // This saves the settings again, as destroying the first window did. The key is removed
  // afterwards by TearDown.
  DestroyWindow(second);
  DrainMessages();
}

}  // namespace
