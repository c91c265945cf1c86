// A short version of the long run: 30 generated races with restarts, a map change, a visit to
// the menus and auto-removal switched through the Edit menu. The table at the end is exactly
// the one the scenario implies, and the program's memory and windows do not grow between the
// last two samples. Its USER and GDI objects and handles are left out: Wine, where the test
// runs, counts none of them for another process (the long run prints them, for a run on
// Windows).
#include <gtest/gtest.h>

#include "e2e/e2e_support.h"
#include "e2e/soak_support.h"

using namespace e2e;

namespace {

// Growth allowed between two late samples: a few rows more in the table and the heap's own
// unevenness, far below what a leak of one object or one buffer per race would add.
constexpr SIZE_T kPrivateSlackBytes = 256 * 1024;
// Each publication stays long enough for a program that shares two busy cores with others.
constexpr int kGapMs = 150;

TEST(SoakE2E, ThirtyRacesLeaveTheImpliedTableAndNoGrowth) {
  // The player waits after each race until the program shows the table it leaves: a loaded
  // machine may hold the program up, but it cannot make it miss a race's end.
  const SoakPlan plan = MakeSoakPlan(30, 5, 2026, true);
  ASSERT_EQ(plan.pauses.size(), 7u);
  // The scenario exercises what it claims to, with auto-removal both ways in the last table.
  EXPECT_GE(plan.mapChanges, 1);
  EXPECT_GE(plan.menuVisits, 1);
  EXPECT_GE(plan.toggles, 1);
  EXPECT_GE(plan.removed, 1);
  EXPECT_GT(plan.incomplete, plan.removed);

  const SoakResult result = RunSoak(plan, 100, kGapMs);
  ASSERT_EQ(result.failure, "");
  std::string pauses;
  for (const SoakPause& pause : plan.pauses)
    pauses += std::to_string(pause.races) + (pause.toggleAutoRemove ? "t" : "") + ":" + std::to_string(pause.rows.size()) + " ";
  EXPECT_EQ(result.firstRaceDiffering, -1) << "the first race after which the table was not the scenario's";
  EXPECT_EQ(result.firstPauseDiffering, -1) << "the first pause at which the table was not the scenario's; planned "
                                            << pauses << "\n" << SoakSampleTable(result.samples);
  EXPECT_EQ(result.titles, plan.titles);
  EXPECT_EQ(result.rows, plan.rows);
  EXPECT_EQ(result.lapscopeExit, 0);
  EXPECT_EQ(result.autoRemoveStored, plan.autoRemoveAtEnd);

  ASSERT_EQ(result.samples.size(), plan.pauses.size());
  const SoakSample& before = result.samples[result.samples.size() - 2];
  const SoakSample& after = result.samples.back();
  const std::string curve = SoakSampleTable(result.samples);
  // Wine gives no PrivateUsage for another process, nor object counts; Linux's figures of
  // the same process stand in for the memory there.
  EXPECT_TRUE(after.privateBytes > 0 || after.residentAnonymous > 0) << "the memory figures are read at all";
  EXPECT_LE(after.privateBytes, before.privateBytes + kPrivateSlackBytes) << curve;
  EXPECT_LE(after.residentAnonymous, before.residentAnonymous + kPrivateSlackBytes) << curve;
  EXPECT_LE(after.data, before.data + kPrivateSlackBytes) << curve;
  EXPECT_GT(after.windows, 0u) << "the window count is read at all";
  EXPECT_LE(after.windows, before.windows) << curve;
}

}  // namespace
