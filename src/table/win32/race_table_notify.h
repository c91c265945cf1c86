#pragma once
#include <windows.h>

// The race table's notifications: empty-table prompt (a string of `instance`), label editing
// and header clicks.
LRESULT HandleRaceTableNotify(NMHDR* header, HINSTANCE instance);
