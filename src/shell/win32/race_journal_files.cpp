/*
 * Keeps waiting races on disk in one journal per instance, with open handles and their share modes
 * as the lock between instances. WriteToJournal makes this instance's file on first use and
 * appends to it; TakeOverJournals reads the files whose owners are gone and holds them in `taken`.
 * RemoveJournals or CloseJournals has to follow, since a JournalFile does not close its handle
 * itself. Names are built in MakeOwnJournal and recognised by IsJournalFileName, so the two must
 * change together.
 */
#include "shell/win32/race_journal_files.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>

namespace {

const wchar_t kWaiting[] = L" waiting ";
const wchar_t kExtension[] = L".journal";
// These match the widths %08lX and %012llX in MakeOwnJournal; IsJournalFileName finds the parts of
// a name by them.
constexpr size_t kPidDigits = 8, kNumberDigits = 12;

// The folder (ending in a backslash) and the file name without extension of the store.
void SplitStorePath(const std::wstring& storePath, std::wstring& folder, std::wstring& stem) {
  const size_t slash = storePath.find_last_of(L"\\/");
  folder = slash == std::wstring::npos ? std::wstring() : storePath.substr(0, slash + 1);
  stem = storePath.substr(folder.size());
  // "C:\data\races.sqlite" gives the folder "C:\data\" and the stem "races". A dot in first place
  // starts no extension, so ".store" stays whole.
  const size_t dot = stem.rfind(L'.');
  if (dot != std::wstring::npos && dot > 0) stem.resize(dot);
}

// The caller makes sure that at + count lies within the text; nothing checks it here.
bool IsHex(const std::wstring& text, size_t at, size_t count) {
  for (size_t i = at; i < at + count; ++i) {
    if (!std::iswxdigit(text[i])) return false;
  }
  return true;
}

DWORD MakeOwnJournal(JournalFile& own, const std::wstring& storePath) {
  std::wstring folder, stem;
  SplitStorePath(storePath, folder, stem);
  // The process id and a number of the moment: a name no other instance uses, now or later.
  static unsigned made = 0;
  // CREATE_NEW fails with this code when the name exists. Starting with it enters the loop, and
  // any other result ends it at once.
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 16 && error == ERROR_FILE_EXISTS; ++attempt) {
    // Milliseconds since boot above, the counter's low byte below, cut to 48 bits for the twelve
    // digits: tick 1000 (0x3E8) and counter 1 give 00000003E801. The counter moves on with each
    // attempt, so a retry within the same millisecond gets another name.
    const unsigned long long number = ((GetTickCount64() << 8) | (++made & 0xFF)) & 0xFFFFFFFFFFFFull;
    wchar_t name[64];
    std::swprintf(name, 64, L"%08lX-%012llX", static_cast<unsigned long>(GetCurrentProcessId()), number);
    own.path = folder + stem + kWaiting + name + kExtension;
    // Readable by others, never writable or removable while this instance lives: that is how
    // another instance knows that this one still owns it.
    own.handle = CreateFileW(own.path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    error = own.handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  }
  if (error != ERROR_SUCCESS) own = JournalFile{};
  return error;
}

DWORD ReadWhole(HANDLE file, std::string& bytes) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return GetLastError();
  if (size.QuadPart > 0x7FFFFFFF) return ERROR_FILE_TOO_LARGE;
  bytes.resize(size_t(size.QuadPart));
  size_t got = 0;
  while (got < bytes.size()) {
    DWORD read = 0;
    if (!ReadFile(file, &bytes[got], DWORD(bytes.size() - got), &read, nullptr)) return GetLastError();
    // The file ended before the size it reported; the buffer is then cut to what was read.
    if (read == 0) break;
    got += read;
  }
  bytes.resize(got);
  return ERROR_SUCCESS;
}

// Removes a file held open with DELETE access; false when it is still there.
bool RemoveHeld(JournalFile& file) {
  // Marking through the handle leaves no gap in which another instance could open the file.
  // Deleting by path is the fallback, and comes after the close because a handle without delete
  // sharing would block it.
  FILE_DISPOSITION_INFO disposition{TRUE};
  const bool marked =
      SetFileInformationByHandle(file.handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
  CloseHandle(file.handle);
  file.handle = INVALID_HANDLE_VALUE;
  return marked || DeleteFileW(file.path.c_str());
}

}  // namespace

bool IsJournalFileName(const std::wstring& storeStem, const std::wstring& name) {
  const std::wstring start = storeStem + kWaiting;
  const size_t digits = kPidDigits + 1 + kNumberDigits;
  const size_t extension = sizeof kExtension / sizeof kExtension[0] - 1;
  // The length is compared first, which keeps the offsets below in range. For the stem "races" it
  // is 14 + 21 + 8 = 43.
  return name.size() == start.size() + digits + extension && name.compare(0, start.size(), start) == 0 &&
         IsHex(name, start.size(), kPidDigits) && name[start.size() + kPidDigits] == L'-' &&
         IsHex(name, start.size() + kPidDigits + 1, kNumberDigits) &&
         name.compare(start.size() + digits, extension, kExtension) == 0;
}

DWORD WriteToJournal(RaceJournalFiles& files, const std::wstring& storePath, const StoredRace& race,
                     bool logHandedOver) {
  JournalFile& own = files.own;
  if (own.handle == INVALID_HANDLE_VALUE) {
    const DWORD error = MakeOwnJournal(own, storePath);
    if (error != ERROR_SUCCESS) return error;
  }
  std::string record;
  AppendJournalRecord(race, logHandedOver, record);
  LARGE_INTEGER end{}, zero{};
  // `end` receives the old length, the point to cut back to: when a 200-byte record fails in a
  // file of 500 bytes, the file is cut to 500 again.
  if (!SetFilePointerEx(own.handle, zero, &end, FILE_END)) return GetLastError();
  DWORD written = 0;
  DWORD error = ERROR_SUCCESS;
  if (!WriteFile(own.handle, record.data(), DWORD(record.size()), &written, nullptr)) error = GetLastError();
  else if (written != record.size()) error = ERROR_DISK_FULL;
  else if (!FlushFileBuffers(own.handle)) error = GetLastError();
  if (error != ERROR_SUCCESS) {
    // Only whole records stay in the file.
    if (SetFilePointerEx(own.handle, end, nullptr, FILE_BEGIN)) SetEndOfFile(own.handle);
  }
  return error;
}

void TakeOverJournals(RaceJournalFiles& files, const std::wstring& storePath, std::vector<JournalEntry>& entries,
                      std::vector<std::wstring>& damaged) {
  std::wstring folder, stem;
  SplitStorePath(storePath, folder, stem);
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + stem + kWaiting + L"*" + kExtension).c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      // The search pattern accepts any text after "waiting", so the exact form of the name is
      // checked here.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsJournalFileName(stem, found.cFileName))
        names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  // One order for every start (the store orders the races by when they are stored, whichever
  // instance's journal they come from).
  std::sort(names.begin(), names.end());
  for (const std::wstring& name : names) {
    JournalFile file;
    file.path = folder + name;
    if (file.path == files.own.path) continue;
    const bool held = std::any_of(files.taken.begin(), files.taken.end(),
                                  [&](const JournalFile& taken) { return taken.path == file.path; });
    if (held) continue;
    // Opens only when no other instance has it open: its owner is gone.
    file.handle = CreateFileW(file.path.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.handle == INVALID_HANDLE_VALUE) continue;
    std::string bytes;
    if (ReadWhole(file.handle, bytes) != ERROR_SUCCESS) {
      CloseHandle(file.handle);  // left for a later start
      continue;
    }
    JournalReading reading = ReadJournal(bytes);
    file.damaged = reading.damaged;
    if (file.damaged) damaged.push_back(file.path);
    // Entries read from a damaged file are passed on too; the flag decides what RemoveJournals
    // does with the file.
    for (JournalEntry& entry : reading.entries) entries.push_back(std::move(entry));
    files.taken.push_back(file);
  }
}

void RemoveJournals(RaceJournalFiles& files, std::wstring (*aside)(const std::wstring& path),
                    std::vector<std::wstring>& movedAside) {
  if (files.own.handle != INVALID_HANDLE_VALUE) RemoveHeld(files.own);
  files.own = JournalFile{};
  for (JournalFile& file : files.taken) {
    if (!file.damaged) {
      RemoveHeld(file);
      continue;
    }
    // Opened without sharing, the handle would block the move, so it is closed first. A file that
    // stays keeps its journal name, and a later start finds it again.
    CloseHandle(file.handle);
    const std::wstring to = aside(file.path);
    if (!to.empty() && MoveFileW(file.path.c_str(), to.c_str())) movedAside.push_back(to);
  }
  files.taken.clear();
}

void CloseJournals(RaceJournalFiles& files) {
  if (files.own.handle != INVALID_HANDLE_VALUE) CloseHandle(files.own.handle);
  files.own = JournalFile{};
  // TakeOverJournals adds a file only after opening it, so each handle here is open. Once closed,
  // the file can be taken over by another instance.
  for (JournalFile& file : files.taken) CloseHandle(file.handle);
  files.taken.clear();
}
