#include "shell/win32/commands.h"

#include "resource.h"

void RunCommand(HWND mainWindow, unsigned command) {
  switch (command) {
    case IDM_EXIT:
      DestroyWindow(mainWindow);
      break;
    default:
      // The table, view and help commands come with the menus.
      break;
  }
}

void PrepareMenuPopup(HMENU, int, bool) {
  // Enable and check states come with the menus.
}

void ShowContextMenu(HWND, HWND, int, int) {
  // The race table's context menus come with the menus.
}
