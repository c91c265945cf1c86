// The race chart's window: one instance, resizable, its placement kept by its ChartSource.
// Along the top the two pickers (the race, the race it is compared with) and "Save Chart
// As...", below them the cursor's read-out, and the panes filling the rest.
//
// Mouse: moving shows the cursor and its read-out, the wheel zooms around the mouse, dragging
// pans, a double-click shows the whole course. Keys on the panes: Left and Right move the
// cursor a column (with Ctrl ten), + and - zoom around it, Home shows the whole course; Tab
// goes between the pickers, the button and the panes; Ctrl+C anywhere in the window copies
// the chart as a picture.
#pragma once
#include <windows.h>

#include <string>

#include "chart/chart_axis.h"
#include "chart/chart_data.h"
#include "chart/chart_layout.h"
#include "chart/win32/chart_drawing.h"
#include "chart/win32/chart_source.h"

// The picker entries before the rows.
constexpr int kRaceUnderWayEntry = 0;  // race picker: "Race under way", then the rows
constexpr int kPersonalBestEntry = 0;  // reference picker: "Personal Best", "Session Best", then the rows
constexpr int kSessionBestEntry = 1;
constexpr int kRaceRowsFrom = 1;
constexpr int kReferenceRowsFrom = 2;

// How often the chart of the race under way takes in its new samples.
constexpr UINT kLiveChartMs = 250;

struct RaceChartState {
  HWND window = nullptr;
  HWND racePicker = nullptr;
  HWND referencePicker = nullptr;
  HWND saveButton = nullptr;
  HWND readout = nullptr;
  HWND panes = nullptr;
  HWND labels[2] = {};
  ChartSource* source = nullptr;
  int dpi = 96;
  HFONT font = nullptr;

  ChartRace race;
  ChartRace reference;
  ChartData data;
  ChartView view;
  std::u16string notice;
  bool hasCursor = false;
  double cursor = 0;
  UINT_PTR liveTimer = 0;

  bool dragging = false;
  int dragFrom = 0;          // the column the drag started at ...
  double dragViewStart = 0;  // ... and where the view started then

  ChartColors colors{};
  MemoryBitmap bitmap;  // the panes' picture, the size of their client area
  bool stale = true;   // to be drawn again before the next paint
  ChartScratch scratch;
  ChartLayout layout;  // of the last drawing
};
extern RaceChartState RaceChart;

// Opens the chart showing the race of table row `row` (-1: the race under way) against the
// personal best, or, when it is open, brings it forward and shows that row's race (-1: as it
// was). Returns the window, null when it could not be made.
HWND OpenRaceChart(ChartSource& source, int row);
// Closes it, if open (the main window goes).
void CloseRaceChart();
// The loop's hook: Tab and Shift+Tab between the controls and Ctrl+C for the chart's window.
// True when the message was handled.
bool IsRaceChartMessage(MSG& message);

// Reads both races from the source again and lays them out; keeps the view when `keepView`.
void ReloadRaceChart(bool keepView);
// Draws the chart into RaceChart.bitmap at the panes' size now.
void RenderRaceChart();
// The read-out's text for the cursor where it is.
std::u16string RaceChartReadout();
// Saves the chart to `path` as PNG; tells the user when it cannot.
bool SaveRaceChartAs(const wchar_t* path);
