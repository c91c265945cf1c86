/*
 * Turns table counts and settings into enable, check and bullet rules for one opened submenu, and
 * maps commands back to the values they stand for. Three constant tables pair commands with bits
 * or percentages; the rule builder and the lookups read the same tables, so an item's check mark
 * and the value its command yields agree. The enabled test runs the same builder and looks for a
 * Disable, which keeps it in step with the menus. Nothing is kept between calls.
 */
#include "shell/menu_rules.h"

#include "resource.h"

namespace {

// Every column command with its bit, in bit order.
const struct {
  unsigned command;
  uint32_t bit;
} kColumnCommands[] = {
    {IDM_VIEW_DATE, kColumnDate},
    {IDM_VIEW_TIME, kColumnTime},
    {IDM_VIEW_MAP_IDENTIFIER, kColumnMapIdentifier},
    {IDM_VIEW_MAP_NAME, kColumnMapName},
    {IDM_VIEW_PLAYER_MODEL, kColumnPlayerModel},
    {IDM_VIEW_SECTOR_TIMES, kColumnSectorTimes},
    {IDM_VIEW_CHECKPOINT_TIMES, kColumnCheckpointTimes},
    {IDM_VIEW_RACE_TIME, kColumnRaceTime},
    {IDM_VIEW_TOP_SPEED, kColumnTopSpeed},
    {IDM_VIEW_RESPAWNS, kColumnRespawns},
    {IDM_VIEW_RUMBLES, kColumnRumbles},
    {IDM_VIEW_GEARCHANGES, kColumnGearchanges},
    {IDM_VIEW_BRAKES_USED, kColumnBrakesUsed},
    {IDM_VIEW_FULLSPEED, kColumnFullspeed},
    {IDM_VIEW_WHEEL_SLIP, kColumnWheelSlip},
    {IDM_VIEW_CHECKPOINT_SPEEDS, kColumnCheckpointSpeeds},
};

// A row added here gets both its check mark in the overlay menu and its answer from
// OverlayElementForCommand.
const struct {
  unsigned command;
  uint32_t bit;
} kOverlayElementCommands[] = {
    {IDM_OVERLAY_CHECKPOINT_GAP, kOverlayCheckpointGap},
    {IDM_OVERLAY_REFERENCE, kOverlayReference},
    {IDM_OVERLAY_POSSIBLE, kOverlayPossible},
    {IDM_OVERLAY_RACE_TIME, kOverlayRaceTime},
    {IDM_OVERLAY_SPEED, kOverlaySpeed},
};

// No row may use 0 percent, since OverlayOpacityForCommand returns 0 for a command it does not
// find.
const struct {
  unsigned command;
  uint32_t percent;
} kOverlayOpacityCommands[] = {
    {IDM_OVERLAY_OPACITY_100, 100},
    {IDM_OVERLAY_OPACITY_80, 80},
    {IDM_OVERLAY_OPACITY_60, 60},
    {IDM_OVERLAY_OPACITY_40, 40},
};

// Appends rules straight into the caller's array. The count is not checked against kMaxMenuRules,
// so the longest menu must fit: View adds 16 column rules and 7 others, 23 of 32.
struct RuleList {
  MenuRule (&rules)[kMaxMenuRules];
  int count;
  void Enable(unsigned command, bool on) { rules[count++] = {command, on ? MenuAction::Enable : MenuAction::Disable}; }
  void Check(unsigned command, bool on) { rules[count++] = {command, on ? MenuAction::Check : MenuAction::Uncheck}; }
  // Differs from Check only when on: the chosen item gets a bullet, the others of its group are
  // unchecked.
  void Choose(unsigned command, bool on) { rules[count++] = {command, on ? MenuAction::RadioCheck : MenuAction::Uncheck}; }
};

}  // namespace

// Each rule is written for both states, so an item disabled at one opening is enabled again at a
// later one. Entries past the returned count are left untouched.
int MenuPopupRules(int position, bool isWindowMenu, const TableCounts& counts,
                   const SettingsValues& settings, MenuRule (&rules)[kMaxMenuRules]) {
  RuleList list{rules, 0};
  // Tested before the position, which for the system menu could equal that of a submenu below.
  if (isWindowMenu) return 0;
  switch (position) {
    case kMenuFile:
      list.Enable(IDM_EXPORT, counts.rows > 0);
      list.Check(IDM_KEEP_RACE_LOG, settings.KeepRaceLog != 0);
      list.Check(IDM_KEEP_RACE_TRACES, settings.KeepRaceTraces != 0);
      break;
    case kMenuEdit:
      list.Enable(IDM_DELETE, counts.selected > 0);
      list.Enable(IDM_DELETE_ALL, counts.columns > 0);
      // Needs exactly one selected row: with two, Delete is enabled and Rename is not.
      list.Enable(IDM_RENAME, counts.selected == 1);
      list.Enable(IDM_SELECT_ALL, counts.rows > 0);
      list.Enable(IDM_INVERT_SELECTION, counts.rows > 0);
      list.Check(IDM_AUTO_REMOVE, settings.AutoDelete != 0);
      break;
    case kMenuView:
      for (const auto& c : kColumnCommands) list.Check(c.command, (settings.Columns & c.bit) != 0);
      list.Enable(IDM_AUTOFIT, counts.columns > 0);
      list.Check(IDM_PACE_BAR, settings.PaceBar != 0);
      list.Check(IDM_PACE_OVERLAY, settings.PaceOverlay != 0);
      list.Check(IDM_OVERLAY_LOCK, settings.OverlayLocked != 0);
      list.Check(IDM_HIGHLIGHT_BEST_TIMES, settings.HighlightBestTimes != 0);
      // The Compare With submenu: its items are found by command from the View menu.
      list.Choose(IDM_COMPARE_SESSION_BEST, settings.CompareWith == kCompareSessionBest);
      // Any value other than session best counts as personal best, so exactly one of the two has
      // the bullet.
      list.Choose(IDM_COMPARE_PERSONAL_BEST, settings.CompareWith != kCompareSessionBest);
      break;
    case kMenuOverlay:
      for (const auto& e : kOverlayElementCommands) list.Check(e.command, (settings.OverlayElements & e.bit) != 0);
      // Matches exactly: a stored 70 would leave all four items without a bullet.
      for (const auto& o : kOverlayOpacityCommands) list.Choose(o.command, settings.OverlayOpacity == o.percent);
      break;
    default:
      break;
  }
  return list.count;
}

uint32_t ColumnBitForCommand(unsigned command) {
  for (const auto& c : kColumnCommands) {
    if (c.command == command) return c.bit;
  }
  return 0;
}

uint32_t OverlayElementForCommand(unsigned command) {
  for (const auto& e : kOverlayElementCommands) {
    if (e.command == command) return e.bit;
  }
  return 0;
}

uint32_t OverlayOpacityForCommand(unsigned command) {
  for (const auto& o : kOverlayOpacityCommands) {
    if (o.command == command) return o.percent;
  }
  return 0;
}

// Builds the rules of File, Edit and View and searches them for a Disable of this command. With no
// row selected, IDM_DELETE gets one and the answer is false.
bool IsCommandEnabled(unsigned command, const TableCounts& counts) {
  const SettingsValues settings;  // check marks do not matter here
  MenuRule rules[kMaxMenuRules];
  // The overlay's menu is left out because it has only check rules; an Enable rule added there
  // would not be seen here.
  for (int position = kMenuFile; position <= kMenuView; ++position) {
    const int n = MenuPopupRules(position, false, counts, settings, rules);
    for (int i = 0; i < n; ++i) {
      if (rules[i].command == command && rules[i].action == MenuAction::Disable) return false;
    }
  }
  return true;
}
