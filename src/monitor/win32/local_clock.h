// The local date and time of the Date and Time cells, from the system clock.
#pragma once
#include "monitor/monitor.h"

class SystemClock : public Clock {
 public:
  LocalTime Now() override;
};

// The one clock of the program; the main window points Outputs.LocalClock at it.
extern SystemClock LocalClockView;
