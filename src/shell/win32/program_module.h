// The program's module instance and window strings: process-wide, filled once by start-up
// (app.cpp) and read by the window, the commands, the polling loop and the settings store.
#pragma once
#include <windows.h>

// The module instance, stored by CreateMainWindow before anything else; resources load through it.
extern HINSTANCE AppInstance;
// Strings 112 ("Lapscope") and 101 ("LAPSCOPE"), loaded at start-up.
extern wchar_t WindowTitle[256];
extern wchar_t WindowClassName[256];
