// Where the pace overlay goes: its placement is kept for each layout of the monitors (a
// laptop on its own and at a desk with two screens have their own), and a placement that lies
// off every screen (a monitor unplugged, a resolution lowered) comes back onto the nearest one.
#pragma once
#include <cstddef>
#include <string>

#include "shell/settings.h"

// The stored value's name for a layout of monitors: "OverlayPlacement" and each monitor's
// rectangle ("left,top,right,bottom"), in order from the left and then from the top, so that
// the same monitors name the same layout whatever order the system lists them in.
std::string OverlayPlacementName(const ScreenRect* screens, size_t count);

// `rect` as it is when it overlaps a screen; else moved onto the screen nearest to it, its
// size kept where that screen allows. Empty screens are left out; with none, `rect` as it is.
ScreenRect BringOntoNearestScreen(const ScreenRect& rect, const ScreenRect* screens, size_t count);
