// The frames of the live read-outs: the status bar's parts and gauges and the pace bar.
//
// Their changes come with the processed updates, about a hundred a second while racing, and
// are kept until the polling loop calls DrawDueFrames after its poll. A frame pass draws at
// most every 16 ms, about as often as a screen shows a new picture; the pace bar draws a live
// gap in every third pass or so (pace_bar.h). No timer paces them: the loop wakes every few
// milliseconds anyway, and under Wine every timer message costs a round trip to the wineserver.
// Both are drawn in the same pass, so that one copy to the screen takes what both changed
// (under Wine each pass that changes pixels is a round trip to the X server).
#pragma once

// Draws what changed since the last pass, when 16 ms have passed since the last pass that drew
// anything. Called by the polling loop after each poll, and by whatever runs the program's
// messages in its place (tests).
void DrawDueFrames();
