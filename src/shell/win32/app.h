// The program's module, its window class and the creation of the main window.
#pragma once
#include <windows.h>

// The module instance, stored by CreateMainWindow before anything else; resources load through it.
extern HINSTANCE AppInstance;
// Strings 112 ("Lapscope") and 101 ("LAPSCOPE"), loaded at start-up.
extern wchar_t WindowTitle[256];
extern wchar_t WindowClassName[256];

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
