/*
 * Gives a database and its -wal and -shm companions a new, unused name as one group.
 * MoveStoreAside gets the name from NameAside, moves the three files in turn, and puts back those
 * already moved when one cannot follow. The two text converters serve the name building, which
 * works in UTF-8 while the file calls take UTF-16.
 */
#include "shell/win32/store_aside.h"

#include "base/utf8.h"
#include "monitor/win32/local_clock.h"
#include "store/race_store.h"

std::string Utf8Of(const std::wstring& text) {
  std::string bytes;
  AppendUtf8(bytes, reinterpret_cast<const char16_t*>(text.c_str()));
  return bytes;
}

std::wstring WideOf(const std::string& utf8) {
  std::wstring text;
  // The first call only measures. Because the length is passed, no terminator is counted; empty or
  // unconvertible text gives 0.
  const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  if (units <= 0) return text;
  text.resize(size_t(units));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &text[0], units);
  return text;
}

namespace {

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

std::wstring NameAside(const std::wstring& path, const char* why) {
  const LocalTime now = LocalClockView.Now();
  // An offset of 120 minutes adds 7,200,000 ms.
  const int64_t localMs = now.utcMs + int64_t(now.offsetMinutes) * 60000;
  for (int attempt = 1; attempt <= 99; ++attempt) {
    const std::wstring aside = WideOf(MovedAsideName(Utf8Of(path), why, localMs, attempt));
    // All three names must be free, or a companion could not follow its database.
    if (!aside.empty() && !Exists(aside) && !Exists(aside + L"-wal") && !Exists(aside + L"-shm")) return aside;
  }
  return std::wstring();
}

DWORD MoveStoreAside(const std::wstring& path, std::wstring& aside) {
  aside = NameAside(path, "damaged");
  if (aside.empty()) return ERROR_ALREADY_EXISTS;
  const wchar_t* const endings[] = {L"-wal", L"-shm", L""};
  int moved = 0;
  DWORD error = ERROR_SUCCESS;
  for (; moved < 3; ++moved) {
    const std::wstring from = path + endings[moved], to = aside + endings[moved];
    // A journal file that is not there has nothing to keep; the database itself must move.
    if (moved < 2 && !Exists(from) && GetLastError() == ERROR_FILE_NOT_FOUND) continue;
    // Never over a file that appeared meanwhile under the new name.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
      error = GetLastError();
      break;
    }
  }
  // If the database itself fails, moved is 2, so -shm (1) and then -wal (0) go back.
  if (error == ERROR_SUCCESS) return ERROR_SUCCESS;
  // Back where they were, the last moved first.
  while (moved-- > 0) {
    const std::wstring from = aside + endings[moved], to = path + endings[moved];
    if (Exists(from)) MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
  }
  aside.clear();
  return error;
}
