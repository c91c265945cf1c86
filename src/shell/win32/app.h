// Start-up: the module and window strings (program_module.h), the main window's class and
// the creation of the main window.
#pragma once
#include <windows.h>

#include "shell/win32/program_module.h"

// ScreenDpi from the screen's horizontal pixels per logical inch; 96 stays when unreadable.
void ReadScreenDpi();
// Loads WindowTitle and WindowClassName; a failed load leaves the text empty.
void LoadWindowStrings(HINSTANCE instance);
// Registers the main window class with MainWindowProc. Zero on failure.
ATOM RegisterMainWindowClass(HINSTANCE instance);
// Back to the shell's state at process start: no module stored, the waiting text pending.
void ResetShellState();

// Stores AppInstance, loads the settings, creates the main window and places or shows it.
// Nonzero when the main window exists.
BOOL CreateMainWindow(HINSTANCE instance, int showCmd);
