// Menus, context menus and the one command handler.
#pragma once
#include <windows.h>

void RunCommand(HWND mainWindow, unsigned command);
void PrepareMenuPopup(HMENU menu, int position, bool isWindowMenu);
void ShowContextMenu(HWND mainWindow, HWND clicked, int x, int y);
