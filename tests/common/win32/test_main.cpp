// The start of every Windows test program: the tests write Lapscope's registry key and folders
// as the program does, so nothing runs outside a throw-away prefix.
#include <gtest/gtest.h>

#include "common/win32/in_throwaway_prefix.h"

int main(int argc, char** argv) {
  RequireThrowAwayPrefix();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
