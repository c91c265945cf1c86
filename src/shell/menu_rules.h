// Which menu items are enabled and checked when a submenu opens, and which column bit each
// View command flips. Computed each time from the table and the settings; never stored.
#pragma once
#include <cstdint>

#include "shell/settings.h"

// Submenu positions in the menu bar, and the pace overlay's own menu.
enum MenuPosition { kMenuFile = 0, kMenuEdit = 1, kMenuView = 2, kMenuHelp = 3, kMenuOverlay = 4 };

struct TableCounts {
  int rows = 0;
  int selected = 0;
  int columns = 0;
};

// RadioCheck checks an item of a group of choices with a bullet.
enum class MenuAction { Enable, Disable, Check, Uncheck, RadioCheck };
struct MenuRule {
  unsigned command;
  MenuAction action;
};
constexpr int kMaxMenuRules = 32;

// Fills the rules for the submenu at `position`; returns how many. The system menu gets none.
int MenuPopupRules(int position, bool isWindowMenu, const TableCounts& counts,
                   const SettingsValues& settings, MenuRule (&rules)[kMaxMenuRules]);

// The column-mask bit of a View command, or 0 for any other command.
uint32_t ColumnBitForCommand(unsigned command);
// The overlay's element bit of a command of its menu, or 0 for any other command.
uint32_t OverlayElementForCommand(unsigned command);
// The opacity, in percent, an item of the overlay's Opacity menu sets; 0 for any other command.
uint32_t OverlayOpacityForCommand(unsigned command);

// Whether a command's menu item would be enabled now. Commands without a rule always are.
// Keys and menus alike run a command only while this holds.
bool IsCommandEnabled(unsigned command, const TableCounts& counts);
