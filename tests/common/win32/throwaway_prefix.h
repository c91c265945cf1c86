// The Windows tests write the user's registry key, and the end-to-end tests Lapscope's folders
// below the user's local application data, as the program does. They run only in a throw-away
// Wine prefix that scripts/wine-run.sh made for the run (it names it in
// LAPSCOPE_THROWAWAY_PREFIX beside WINEPREFIX); anywhere else, on a player's Windows or in a
// prefix of their own, every test refuses to run. Included by one file of each test program.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include "common/win32/in_throwaway_prefix.h"

class ThrowAwayPrefixOnly : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(InThrowAwayPrefix()) << "these tests write the user's settings and files: run them through "
                                        "scripts/wine-run.sh, which makes a throw-away Wine prefix for them";
  }
};

// Registered once for the whole program, whichever files include this.
inline ::testing::Environment* const kThrowAwayPrefixOnly =
    ::testing::AddGlobalTestEnvironment(new ThrowAwayPrefixOnly);
