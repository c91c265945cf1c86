// Moving a damaged race store aside, beside it under a name of its own, never deleting it, and
// the names that files moved aside take.
#pragma once
#include <windows.h>

#include <string>

// Text between the system's UTF-16 and the store's UTF-8 (SQLite's paths and messages).
std::string Utf8Of(const std::wstring& text);
std::wstring WideOf(const std::string& utf8);

// The first name beside `path` that a file moved aside now, saying `why`, may take: neither it
// nor the same name with "-wal" or "-shm" exists. Empty when every one is taken.
std::wstring NameAside(const std::wstring& path, const char* why);

// Moves the database at `path` aside as "... (damaged DATE TIME).sqlite", with its "-wal" and
// "-shm" files under the same new name, so that the transactions its write-ahead log holds are
// found again when the moved file is opened. The journal files move first: a database never
// goes without its log, and a log left behind is never taken for a new database's. Every move
// is checked; when one fails, those already made are undone. ERROR_SUCCESS with `aside` set,
// or the system's error with every file where it was (as far as the system lets them back).
DWORD MoveStoreAside(const std::wstring& path, std::wstring& aside);
