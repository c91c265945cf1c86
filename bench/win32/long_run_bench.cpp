// The long run: RACES generated races (restarts, menus, map changes, auto-removal switched on
// and off through the Edit menu) through the real Lapscope.exe, driven by the telemetry player.
// Prints the scenario's make-up, whether the final table is exactly the one the scenario
// implies, and the program's memory and object counts every PAUSE races.
// Usage: long_run_bench [RACES [PAUSE [SEED]]]   (default 1000, 50, 1)
// Lapscope-watched.exe (or, without it, Lapscope.exe) and lapscope-player.exe are taken from
// this program's folder. The watched build notes every publication it never saw, so that each
// pause whose table is off the plan can be set beside the publications missed before it.
// Exit code 0 when the table matches and the program closed with 0.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "e2e/soak_support.h"

namespace {

std::wstring OwnFolder() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.find_last_of(L"\\/"));
}

// The witness's notes: when a step of the counter skipped publications, and how many.
struct Missed {
  ULONGLONG tick;
  unsigned count;
  unsigned long long heldMs;  // the longest time between two of the loop's copies before it
};

std::vector<Missed> ReadMissed(const std::wstring& path) {
  std::vector<Missed> missed;
  if (FILE* file = _wfopen(path.c_str(), L"r")) {
    unsigned long long tick = 0, held = 0;
    unsigned count = 0;
    while (std::fscanf(file, "%llu %u %llu%*[^\n]", &tick, &count, &held) == 3) missed.push_back({tick, count, held});
    std::fclose(file);
  }
  return missed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int races = argc > 1 ? _wtoi(argv[1]) : 1000;
  const int pauseEvery = argc > 2 ? _wtoi(argv[2]) : 50;
  const unsigned seed = argc > 3 ? unsigned(std::wcstoul(argv[3], nullptr, 10)) : 1;
  if (races < 6 || pauseEvery < 1) {
    std::fprintf(stderr, "usage: long_run_bench [RACES (6 or more) [PAUSE [SEED]]]\n");
    return 2;
  }
  // The end-to-end helpers find both programs through LAPSCOPE_BIN.
  if (!std::getenv("LAPSCOPE_BIN")) _wputenv((L"LAPSCOPE_BIN=" + OwnFolder()).c_str());

  const e2e::SoakPlan plan = e2e::MakeSoakPlan(races, pauseEvery, seed);
  std::printf("long run: %d races (seed %u): %d complete, %d restarted part-way (%d of them removed), "
              "%d map changes, %d visits to the menus, auto-removal switched %d times\n",
              races, seed, plan.complete, plan.incomplete, plan.removed, plan.mapChanges, plan.menuVisits,
              plan.toggles);
  std::fflush(stdout);
  const std::wstring missedPath = OwnFolder() + L"\\missed-publications.txt";
  DeleteFileW(missedPath.c_str());
  const bool watched = GetFileAttributesW((OwnFolder() + L"\\Lapscope-watched.exe").c_str()) != INVALID_FILE_ATTRIBUTES;
  const e2e::SoakResult result = e2e::RunSoak(plan, 100, 150, watched ? L"Lapscope-watched.exe" : L"Lapscope.exe");
  const bool tableMatches = result.titles == plan.titles && result.rows == plan.rows;
  std::printf("  %.0f s; failure: %s\n", result.seconds, result.failure.empty() ? "none" : result.failure.c_str());
  std::printf("  table at every pause as the scenario implies: %s\n",
              result.firstPauseDiffering < 0 ? "yes" : "no, see the rows below");
  std::printf("  final table: %zu rows x %zu columns, %s the scenario's\n", result.rows.size(), result.titles.size(),
              tableMatches ? "exactly" : "NOT");
  std::printf("  AutoDelete stored at exit: %d (scenario ends with %d); exit code %ld\n",
              int(result.autoRemoveStored), int(plan.autoRemoveAtEnd), result.lapscopeExit);
  std::printf("%s", e2e::SoakSampleTable(result.samples).c_str());
  if (watched) {
    // Which pauses were off the plan, beside the publications the program missed before them.
    const std::vector<Missed> missed = ReadMissed(missedPath);
    unsigned total = 0;
    int differing = 0, differingAfterMisses = 0;
    ULONGLONG since = 0;
    for (const e2e::SoakSample& s : result.samples) {
      unsigned before = 0;
      unsigned long long longestMs = 0;
      for (const Missed& m : missed)
        if (m.tick > since && m.tick <= s.judgedAt) {
          before += m.count;
          if (m.heldMs > longestMs) longestMs = m.heldMs;
        }
      total += before;
      if (!s.sameTable) {
        ++differing;
        if (before) ++differingAfterMisses;
      }
      if (!s.sameTable || before)
        std::printf("  pause at race %d: table %s, %u publications missed since the pause before (the loop held up "
                    "for up to %llu ms)\n", s.races, s.sameTable ? "as planned" : "off the plan",
                    before, longestMs);
      since = s.judgedAt;
    }
    std::printf("  publications the program never saw: %u; pauses off the plan: %d, of them after missed "
                "publications: %d\n", total, differing, differingAfterMisses);
  } else {
    std::printf("  (no Lapscope-watched.exe: missed publications not counted)\n");
  }
  if (!tableMatches) {
    std::printf("expected %zu rows, seen %zu\n", plan.rows.size(), result.rows.size());
    for (size_t r = 0; r < result.rows.size() && r < plan.rows.size(); ++r)
      if (result.rows[r] != plan.rows[r]) {
        std::printf("  first differing row: %zu\n", r);
        break;
      }
  }
  return result.failure.empty() && tableMatches && result.lapscopeExit == 0 &&
                 result.autoRemoveStored == plan.autoRemoveAtEnd
             ? 0
             : 1;
}
