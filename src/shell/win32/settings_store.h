// The settings in the registry: read once before the main window exists, written when it is
// destroyed.
#pragma once
#include <windows.h>

#include "shell/settings.h"

// Reads the stored values into Settings. Returns true when a stored placement is to be
// applied; it is then in `placement`, with the start-up show command.
bool LoadSettings(int showCmd, WINDOWPLACEMENT& placement);
// Writes AutoDelete, Columns, the window's placement, HighlightBestTimes, KeepRaceLog,
// CompareWith, KeepRaceTraces and the pace overlay's values.
void SaveSettings(HWND window);

// The race chart's window placement ("ChartPlacement", 44 bytes like WindowPlacement, written
// when the chart closes). True when a stored one may be applied: exactly 44 bytes whose normal
// rectangle lies on the screen; anything else leaves the chart where Windows puts it.
bool LoadChartPlacement(WINDOWPLACEMENT& placement);
void SaveChartPlacement(const WINDOWPLACEMENT& placement);

// The pace overlay's rectangle (in screen coordinates) stored as `name`, 44 bytes like
// WindowPlacement: true when there is one with a size; where it lies is not looked at here.
bool LoadOverlayPlacement(const wchar_t* name, ScreenRect& rect);
void SaveOverlayPlacement(const wchar_t* name, const RECT& rect);
