#include "monitor/win32/local_clock.h"

#include <windows.h>

SystemClock LocalClockView;

static int64_t FileTimeMs(const FILETIME& time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  return int64_t(value.QuadPart / 10000);
}

LocalTime SystemClock::Now() {
  // One reading of the system clock, seen both in UTC and in local time.
  FILETIME utc{};
  GetSystemTimeAsFileTime(&utc);
  FILETIME local{};
  SYSTEMTIME now{};
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &now)) {
    local = utc;
    FileTimeToSystemTime(&utc, &now);
  }
  // FILETIME counts from 1601; the store counts from 1970.
  constexpr int64_t kMsFrom1601To1970 = 11644473600000LL;
  LocalTime time{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, 0, 0};
  time.utcMs = FileTimeMs(utc) - kMsFrom1601To1970;
  time.offsetMinutes = int32_t((FileTimeMs(local) - FileTimeMs(utc)) / 60000);
  return time;
}
