// The one guard of every test, benchmark and tool that writes Lapscope's registry key or its
// folders, starts Lapscope, or publishes the game's telemetry: all of these run only in the
// throw-away Wine prefix that scripts/wine-run.sh made for the run (named in
// LAPSCOPE_THROWAWAY_PREFIX beside WINEPREFIX). Anywhere else, on a player's Windows or in a
// prefix of their own, those are the player's settings, races and race log. The code that does
// the writing calls RequireThrowAwayPrefix before it writes (the settings helpers, the fake
// game, the end-to-end helpers that start programs), and so does every test program at its start.
#pragma once
#include <windows.h>

#include <cstdio>
#include <cstdlib>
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

// The exit code of a program that refused to run outside a throw-away prefix.
constexpr int kOutsideThrowAwayPrefix = 3;

// Ends the program, saying why, unless it runs in a throw-away prefix: nothing has been
// written then.
inline void RequireThrowAwayPrefix() {
  if (InThrowAwayPrefix()) return;
  std::fprintf(stderr,
               "Refused: this program writes Lapscope's settings or folders, starts Lapscope or publishes the game's "
               "telemetry, and outside a throw-away Wine prefix those are the player's own. Run it through "
               "scripts/wine-run.sh, which makes one for the run.\n");
  std::fflush(stderr);
  std::exit(kOutsideThrowAwayPrefix);
}
