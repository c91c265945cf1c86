// Whether this program runs in the throw-away Wine prefix that scripts/wine-run.sh made for the
// run (named in LAPSCOPE_THROWAWAY_PREFIX beside WINEPREFIX): the only place where the tests and
// the benchmarks that write Lapscope's registry key and folders may run.
#pragma once
#include <windows.h>

#include <string>

inline std::string EnvironmentText(const char* name) {
  char text[2048] = "";
  const DWORD length = GetEnvironmentVariableA(name, text, sizeof text);
  return length > 0 && length < sizeof text ? std::string(text, length) : std::string();
}

inline bool InThrowAwayPrefix() {
  const std::string made = EnvironmentText("LAPSCOPE_THROWAWAY_PREFIX");
  return !made.empty() && made == EnvironmentText("WINEPREFIX");
}
