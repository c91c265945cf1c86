// Menus, context menus and the one command handler.
#pragma once
#include <windows.h>

// The main window and the controls the commands act on; the race table is null until the
// window's creation made it.
struct MainWindowControls {
  HWND window = nullptr;
  HWND raceTable = nullptr;
};

// What the main window must do itself once a command ran.
enum class CommandFollowUp {
  None,
  ApplyHighlightBestTimes,  // the table's colours follow the setting
  ApplyPaceBar,             // the pace bar is shown or hidden, and the window laid out again
  ApplyPaceOverlay,         // the pace overlay follows its settings
};

CommandFollowUp RunCommand(const MainWindowControls& controls, unsigned command);
void PrepareMenuPopup(HWND raceTable, HMENU menu, int position, bool isWindowMenu);
// The Edit or View menu for a right click on the race table, the overlay's own menu for one
// on the unlocked pace overlay.
void ShowContextMenu(const MainWindowControls& controls, HWND clicked, int x, int y);
