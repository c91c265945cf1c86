#pragma once
#include <windows.h>

// The race table's notifications: empty-table prompt, label editing and header clicks.
LRESULT HandleRaceTableNotify(NMHDR* header);
