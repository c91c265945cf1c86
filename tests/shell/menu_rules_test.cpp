/*
 * Exercises the rules that decide whether a menu item is enabled, greyed, checked or bulleted,
 * using plain counts and settings with no window or real menu involved. Most tests fill a
 * SettingsValues, pass it through Rules with a {rows, selected, columns} triple, and look up the
 * action for a command id. The remaining checks call IsCommandEnabled or the command-to-bit
 * mappings directly. Each test builds its own settings, so they can run in any order.
 */
#include "shell/menu_rules.h"

#include <gtest/gtest.h>

#include <map>

#include "resource.h"

// The rules of one submenu as command -> action.
static std::map<unsigned, MenuAction> Rules(int position, const TableCounts& counts,
                                            const SettingsValues& settings, bool windowMenu = false) {
  // MenuPopupRules fills an array owned by the caller and returns how many entries it wrote, so
  // kMaxMenuRules must cover the longest submenu.
  MenuRule rules[kMaxMenuRules];
  const int n = MenuPopupRules(position, windowMenu, counts, settings, rules);
  std::map<unsigned, MenuAction> out;
  for (int i = 0; i < n; ++i) out[rules[i].command] = rules[i].action;
  // A map holds one entry per command, so a repeated command leaves it smaller than n; without
  // this check the later action would silently replace the earlier one. EXPECT is needed here
  // because gtest's ASSERT macros cannot be used in a function that returns a value.
  EXPECT_EQ(out.size(), size_t(n)) << "a command appears twice";
  return out;
}

TEST(MenuRules, FileEnablesExportOnlyWithRows) {
  SettingsValues s;
  // Three columns without a row are not enough to export; one row is, even with nothing selected.
  EXPECT_EQ(Rules(kMenuFile, {0, 0, 3}, s)[IDM_EXPORT], MenuAction::Disable);
  EXPECT_EQ(Rules(kMenuFile, {1, 0, 3}, s)[IDM_EXPORT], MenuAction::Enable);
}

TEST(MenuRules, FileChecksKeepRaceLogFromTheSetting) {
  SettingsValues s;
  EXPECT_EQ(Rules(kMenuFile, {0, 0, 0}, s)[IDM_KEEP_RACE_LOG], MenuAction::Check) << "on by default";
  s.KeepRaceLog = 0;
  // The counts change along with the setting, which shows that rows and a selection do not
  // influence the check mark.
  EXPECT_EQ(Rules(kMenuFile, {5, 1, 3}, s)[IDM_KEEP_RACE_LOG], MenuAction::Uncheck);
  // Opening the folder needs no race.
  EXPECT_TRUE(IsCommandEnabled(IDM_OPEN_RACE_LOG_FOLDER, TableCounts{}));
  EXPECT_TRUE(IsCommandEnabled(IDM_KEEP_RACE_LOG, TableCounts{}));
}

TEST(MenuRules, FileChecksKeepRaceTracesFromTheSetting) {
  SettingsValues s;
  EXPECT_EQ(Rules(kMenuFile, {0, 0, 0}, s)[IDM_KEEP_RACE_TRACES], MenuAction::Check) << "on by default";
  s.KeepRaceTraces = 0;
  EXPECT_EQ(Rules(kMenuFile, {5, 1, 3}, s)[IDM_KEEP_RACE_TRACES], MenuAction::Uncheck);
  EXPECT_TRUE(IsCommandEnabled(IDM_KEEP_RACE_TRACES, TableCounts{}));
}

TEST(MenuRules, EditFollowsRowsSelectionAndColumns) {
  SettingsValues s;
  s.AutoDelete = 1;
  // Delete needs a selection, rename exactly one selected row, and select all at least one row.
  // Delete all stays available while columns exist, which is why {0, 0, 4} enables it alone.
  struct Case {
    TableCounts counts;
    bool del, delAll, rename, selectAll;
  } cases[] = {
      {{0, 0, 0}, false, false, false, false},
      {{0, 0, 4}, false, true, false, false},  // all rows deleted: columns remain
      {{3, 0, 4}, false, true, false, true},
      {{3, 1, 4}, true, true, true, true},
      {{3, 2, 4}, true, true, false, true},
  };
  auto on = [](bool b) { return b ? MenuAction::Enable : MenuAction::Disable; };
  for (const Case& c : cases) {
    auto r = Rules(kMenuEdit, c.counts, s);
    EXPECT_EQ(r[IDM_DELETE], on(c.del));
    EXPECT_EQ(r[IDM_DELETE_ALL], on(c.delAll));
    EXPECT_EQ(r[IDM_RENAME], on(c.rename));
    EXPECT_EQ(r[IDM_SELECT_ALL], on(c.selectAll));
    // Inverting the selection is useful under the same condition as select all, so both share one
    // expectation.
    EXPECT_EQ(r[IDM_INVERT_SELECTION], on(c.selectAll));
    EXPECT_EQ(r[IDM_AUTO_REMOVE], MenuAction::Check);
  }
  s.AutoDelete = 0;
  EXPECT_EQ(Rules(kMenuEdit, {}, s)[IDM_AUTO_REMOVE], MenuAction::Uncheck);
}

TEST(MenuRules, ViewChecksEveryColumnBitAndEnablesAutofitWithColumns) {
  SettingsValues s;  // default mask 0x7DE0
  auto r = Rules(kMenuView, {0, 0, 0}, s);
  // Seven of the 23 rules are autofit, the two comparison items and the four switches for
  // highlighting, pace bar, overlay and lock. That leaves 16 for the columns, one for each bit up
  // to 0x8000.
  EXPECT_EQ(r.size(), 23u);
  // 0x7DE0 has bits 5 to 8 and 10 to 14 set. Date is bit 0 and checkpoint speeds bit 15, so both
  // start without a check mark.
  EXPECT_EQ(r[IDM_VIEW_DATE], MenuAction::Uncheck);
  EXPECT_EQ(r[IDM_VIEW_SECTOR_TIMES], MenuAction::Check);
  EXPECT_EQ(r[IDM_VIEW_RESPAWNS], MenuAction::Uncheck);
  EXPECT_EQ(r[IDM_VIEW_WHEEL_SLIP], MenuAction::Check);
  EXPECT_EQ(r[IDM_VIEW_CHECKPOINT_SPEEDS], MenuAction::Uncheck);
  EXPECT_EQ(r[IDM_AUTOFIT], MenuAction::Disable);
  EXPECT_EQ(r[IDM_HIGHLIGHT_BEST_TIMES], MenuAction::Check);
  EXPECT_EQ(r[IDM_PACE_BAR], MenuAction::Check);
  EXPECT_EQ(r[IDM_PACE_OVERLAY], MenuAction::Uncheck);
  EXPECT_EQ(r[IDM_OVERLAY_LOCK], MenuAction::Check);
  EXPECT_EQ(r[IDM_COMPARE_SESSION_BEST], MenuAction::Uncheck);
  EXPECT_EQ(r[IDM_COMPARE_PERSONAL_BEST], MenuAction::RadioCheck);
  s.HighlightBestTimes = 0;
  EXPECT_EQ(Rules(kMenuView, {0, 0, 0}, s)[IDM_HIGHLIGHT_BEST_TIMES], MenuAction::Uncheck);
  s.PaceBar = 0;
  EXPECT_EQ(Rules(kMenuView, {0, 0, 0}, s)[IDM_PACE_BAR], MenuAction::Uncheck);
  // The two comparison items act as a radio pair: moving the bullet to one must also clear the
  // other.
  s.CompareWith = kCompareSessionBest;
  r = Rules(kMenuView, {0, 0, 0}, s);
  EXPECT_EQ(r[IDM_COMPARE_SESSION_BEST], MenuAction::RadioCheck);
  EXPECT_EQ(r[IDM_COMPARE_PERSONAL_BEST], MenuAction::Uncheck);
  s.Columns = 0xFFFFFFFF;
  r = Rules(kMenuView, {0, 0, 1}, s);
  for (unsigned id = IDM_VIEW_DATE; id <= IDM_VIEW_CHECKPOINT_SPEEDS; ++id) {
    // Autofit is left out because it is enabled or disabled by the column count and never gets a
    // check mark.
    if (id != IDM_AUTOFIT) {
      EXPECT_EQ(r[id], MenuAction::Check) << id;
    }
  }
  EXPECT_EQ(r[IDM_AUTOFIT], MenuAction::Enable);
}

TEST(MenuRules, HelpAndSystemMenuAreLeftAlone) {
  SettingsValues s;
  EXPECT_TRUE(Rules(kMenuHelp, {5, 5, 5}, s).empty());
  // The same position with windowMenu set must give no rules, although these counts would enable
  // items in the Edit menu.
  EXPECT_TRUE(Rules(kMenuEdit, {5, 5, 5}, s, true).empty());
}

TEST(MenuRules, ColumnCommandsMapToTheirBits) {
  // Zero means that the command does not switch a column, so a caller can tell the other View
  // items apart from column items.
  EXPECT_EQ(ColumnBitForCommand(IDM_HIGHLIGHT_BEST_TIMES), 0u);
  EXPECT_EQ(ColumnBitForCommand(IDM_PACE_BAR), 0u);
  EXPECT_EQ(ColumnBitForCommand(IDM_VIEW_CHECKPOINT_SPEEDS), 0x8000u);
  EXPECT_EQ(ColumnBitForCommand(IDM_AUTOFIT), 0u);
  EXPECT_EQ(ColumnBitForCommand(IDM_EXPORT), 0u);
  for (unsigned id = IDM_VIEW_DATE; id <= IDM_VIEW_WHEEL_SLIP; ++id) {
    // The shift relies on consecutive ids: the command three after date must give 1 << 3, or 8.
    // Inserting an id into this run would break the mapping.
    EXPECT_EQ(ColumnBitForCommand(id), 1u << (id - IDM_VIEW_DATE));  // numbered in bit order
  }
}

TEST(MenuRules, KeysRunOnlyEnabledCommands) {
  const TableCounts empty{0, 0, 0}, twoSelected{4, 2, 5}, oneSelected{4, 1, 5};
  EXPECT_FALSE(IsCommandEnabled(IDM_EXPORT, empty));
  EXPECT_FALSE(IsCommandEnabled(IDM_SELECT_ALL, empty));
  EXPECT_FALSE(IsCommandEnabled(IDM_DELETE, empty));
  // With two rows selected rename is refused while delete is still allowed, matching the Edit
  // menu's rules.
  EXPECT_FALSE(IsCommandEnabled(IDM_RENAME, twoSelected));
  EXPECT_TRUE(IsCommandEnabled(IDM_RENAME, oneSelected));
  EXPECT_TRUE(IsCommandEnabled(IDM_DELETE, twoSelected));
  EXPECT_TRUE(IsCommandEnabled(IDM_ABOUT, empty));  // F1 always works
  EXPECT_TRUE(IsCommandEnabled(IDM_EXIT, empty));
  EXPECT_TRUE(IsCommandEnabled(IDM_VIEW_DATE, empty));
}

// The overlay's own menu: a check mark for each element it shows, a bullet at its opacity.
TEST(MenuRules, OverlayMenuChecksItsElementsAndOpacity) {
  SettingsValues s;
  s.PaceOverlay = 1;
  s.OverlayLocked = 0;
  EXPECT_EQ(Rules(kMenuView, {0, 0, 0}, s)[IDM_PACE_OVERLAY], MenuAction::Check);
  EXPECT_EQ(Rules(kMenuView, {0, 0, 0}, s)[IDM_OVERLAY_LOCK], MenuAction::Uncheck);
  // This replaces the default elements, so checkpoint gap and reference must come out unchecked
  // below.
  s.OverlayElements = kOverlayPossible | kOverlaySpeed;
  s.OverlayOpacity = 60;
  auto r = Rules(kMenuOverlay, {0, 0, 0}, s);
  // Nine rules are five elements plus four opacity steps.
  EXPECT_EQ(r.size(), 9u);
  EXPECT_EQ(r[IDM_OVERLAY_CHECKPOINT_GAP], MenuAction::Uncheck);
  EXPECT_EQ(r[IDM_OVERLAY_REFERENCE], MenuAction::Uncheck);
  EXPECT_EQ(r[IDM_OVERLAY_POSSIBLE], MenuAction::Check);
  EXPECT_EQ(r[IDM_OVERLAY_RACE_TIME], MenuAction::Uncheck);
  EXPECT_EQ(r[IDM_OVERLAY_SPEED], MenuAction::Check);
  EXPECT_EQ(r[IDM_OVERLAY_OPACITY_60], MenuAction::RadioCheck);
  EXPECT_EQ(r[IDM_OVERLAY_OPACITY_100], MenuAction::Uncheck);
  // 55 lies within the 20 to 100 that stored settings accept, so the menu has to cope with an
  // opacity it does not list.
  s.OverlayOpacity = 55;  // stored by hand: no item has the bullet
  for (const auto& rule : Rules(kMenuOverlay, {0, 0, 0}, s)) EXPECT_NE(rule.second, MenuAction::RadioCheck);
  // Each item's command maps to its element or opacity and to nothing else.
  for (const auto& rule : r) {
    // Each mapping returns 0 for a command that is not its own, so unequal flags mean that exactly
    // one of them claims the command. The map r still holds the rules built at opacity 60.
    const bool element = OverlayElementForCommand(rule.first) != 0, opacity = OverlayOpacityForCommand(rule.first) != 0;
    EXPECT_NE(element, opacity) << rule.first;
  }
  EXPECT_EQ(OverlayElementForCommand(IDM_OVERLAY_RACE_TIME), uint32_t(kOverlayRaceTime));
  EXPECT_EQ(OverlayOpacityForCommand(IDM_OVERLAY_OPACITY_40), 40u);
  EXPECT_EQ(OverlayElementForCommand(IDM_VIEW_DATE), 0u);
  EXPECT_EQ(OverlayOpacityForCommand(IDM_PACE_OVERLAY), 0u);
  EXPECT_EQ(ColumnBitForCommand(IDM_OVERLAY_SPEED), 0u);
}
