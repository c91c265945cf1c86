// The core's UTF-8 conversion against the system's own MultiByteToWideChar(CP_UTF8, 0, ...,
// -1, ...), which is what the program would otherwise call for every telemetry text.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/utf8_cases.h"
#include "base/utf8.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is passed to the API as wchar_t");

namespace {

std::u16string SystemConversion(const std::string& bytes) {
  wchar_t out[kTextUnits] = {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, bytes.c_str(), -1, out, kTextUnits);
  EXPECT_GT(n, 0) << GetLastError();
  return std::u16string(reinterpret_cast<const char16_t*>(out));
}

std::u16string CoreConversion(const std::string& bytes) {
  char16_t out[kTextUnits];
  Utf8ToUtf16(bytes.c_str(), bytes.size() + 1, out);
  return std::u16string(out);
}

bool RunningOnWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

TEST(Utf8Win, MatchesMultiByteToWideChar) {
  const bool wine = RunningOnWine();
  for (const Utf8Case& c : kUtf8Cases) {
    const std::u16string system = SystemConversion(c.bytes);
    EXPECT_EQ(CoreConversion(c.bytes), c.text) << c.name;
    // Windows replaces each maximal subpart; Wine's one known deviation is listed per case.
    if (wine && !c.wine.empty()) {
      EXPECT_EQ(system, c.wine) << c.name;
    } else {
      EXPECT_EQ(system, c.text) << c.name;
    }
  }
}

// Every slot of the block fits: a 256-byte text with its terminator.
TEST(Utf8Win, LongestSlotMatches) {
  std::string text(255, 'n');
  EXPECT_EQ(CoreConversion(text), SystemConversion(text));
  text.assign(85, '\0');
  for (size_t i = 0; i < 85; ++i) text[i] = static_cast<char>(0x80 + i);  // all malformed
  EXPECT_EQ(CoreConversion(text), SystemConversion(text));
  text.clear();
  for (int i = 0; i < 63; ++i) text += "\xF0\x9F\x98\x80";
  EXPECT_EQ(CoreConversion(text), SystemConversion(text));
}

}  // namespace
