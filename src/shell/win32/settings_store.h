// The settings in the registry: read once before the main window exists, written when it is
// destroyed.
#pragma once
#include <windows.h>

// Reads the stored values into Settings. Returns true when a stored placement is to be
// applied; it is then in `placement`, with the start-up show command.
bool LoadSettings(int showCmd, WINDOWPLACEMENT& placement);
// Writes AutoDelete, Columns, the window's placement, HighlightBestTimes, KeepRaceLog,
// CompareWith and KeepRaceTraces.
void SaveSettings(HWND window);
