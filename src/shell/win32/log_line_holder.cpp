#include "shell/win32/log_line_holder.h"

#include <windows.h>

#include <cstdio>

std::wstring LogLineHolderMutexName(const std::string& holder) {
  if (holder.size() != 16) return std::wstring();
  std::wstring name = L"Lapscope race log holder ";
  for (char c : holder) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::wstring();
    name += wchar_t(c);
  }
  return name;
}

const std::string& LogLineHolder() {
  static std::string holder;
  if (!holder.empty()) return holder;
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  uint64_t seed = uint64_t(counter.QuadPart) ^ (uint64_t(GetCurrentProcessId()) << 32) ^ GetTickCount64();
  for (int attempt = 0; attempt < 100; ++attempt) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(seed));
    // Held until the process ends, when the system closes it: no other instance takes the name.
    HANDLE alive = CreateMutexW(nullptr, FALSE, LogLineHolderMutexName(text).c_str());
    if (!alive) continue;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      CloseHandle(alive);
      continue;
    }
    holder = text;
    break;
  }
  return holder;
}

bool LogLineHolderRuns(const std::string& holder) {
  const std::wstring name = LogLineHolderMutexName(holder);
  if (name.empty()) return false;
  HANDLE alive = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
  if (alive) {
    CloseHandle(alive);
    return true;
  }
  // Another kind of object of that name, or one this user may not open: taken as running.
  return GetLastError() != ERROR_FILE_NOT_FOUND;
}
