// The main window: its procedure, its five controls and the pixel density they are scaled by.
#pragma once
#include <windows.h>

#include <cstdint>

// Control handles: null until the main window's creation makes them. The gauges may stay null.
extern HWND RaceTable;
extern HWND StatusBar;
extern HWND SteeringGauge;
extern HWND ThrottleGauge;
extern HWND RumbleGauge;

// Horizontal pixels per logical inch of the screen, read at start-up; scales the status parts.
extern int32_t ScreenDpi;

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Binds the race-table model to the list view once it exists.
void BindRaceTable();
// Binds the status display to the status bar and whichever gauges exist.
void BindStatusBar();
// Binds the pace to the pace bar, when it exists, and gives it the pace as it stands.
void BindPaceBar();
// Redraws the race table after Highlight Best Times changed.
void ApplyHighlightBestTimes();
// Shows or hides the pace bar after Pace Bar changed, and lays the window out again.
void ApplyPaceBar();
// Before the main window is destroyed (which hides it): the race under way ends, and races
// that wait for the store are given a few seconds more while the window says so.
void EndRacesBeforeClose(HWND window);
