// The file work that the export and the race log share: the system's reason for an error,
// the read-only check, reading at an offset, writing a whole buffer, cutting a file back and
// replacing a file's bytes, and the one switch through which the tests make a disk full.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

// The system's text for an error code, without its closing line break ("Error N." when the
// system has none).
void SystemReason(DWORD error, wchar_t (&reason)[512]);

// What a failure tells the user: `lead` (naming what could not be done), the path on a line
// of its own, then the system's reason after an empty line.
std::wstring FileFailureText(const wchar_t* lead, const std::wstring& path, DWORD error);

// ERROR_ACCESS_DENIED when `path` is a read-only file or a folder, else ERROR_SUCCESS. Asked
// before opening for writing: a read-only file may still open for writing where the system
// does not enforce the attribute (under Wine for the superuser).
DWORD ReadOnlyError(const wchar_t* path);

// Lapscope's own folder, ending in a backslash: %LOCALAPPDATA%\\Quorvel\\Lapscope\\ (the user's
// local application data), or DataFolderForTests when a test set it. Not created here.
// ERROR_SUCCESS or the system's error.
DWORD LapscopeDataFolder(std::wstring& folder);
// A folder that a test made for itself, in place of the user's; empty in the program.
extern std::wstring DataFolderForTests;

// Creates `folder` (ending in a backslash) with every missing parent. ERROR_SUCCESS when it
// exists afterwards, else the system's error.
DWORD CreateFolderWithParents(const std::wstring& folder);

// Reads up to `count` bytes from `offset` (fewer at the end of the file); false on a read error.
bool ReadFileAt(HANDLE file, uint64_t offset, size_t count, std::string& bytes);

// Reads a whole file, letting others read, write and delete it meanwhile. ERROR_SUCCESS or the
// system's error (ERROR_FILE_NOT_FOUND for none).
DWORD ReadWholeFile(const wchar_t* path, std::string& bytes);

// Writes all of `bytes` at `offset`. On any failure the file is cut back to `offset`, so that
// it holds either the whole buffer there or none of it. ERROR_SUCCESS or the system's error.
DWORD WriteWholeAt(HANDLE file, uint64_t offset, const std::string& bytes);

// Cuts the file back to `size`; false when the system refused.
bool CutFileBack(HANDLE file, uint64_t size);

// Writes all bytes into a new file beside `path`, then puts it in the target's place, keeping
// the target's security, attributes and alternate streams. A failure leaves an existing file
// untouched. ERROR_SUCCESS or the system's error.
//
// With `movedAside`, an existing target is not replaced but moved to that name (in the same
// folder; a name that is taken fails with ERROR_ALREADY_EXISTS), bytes, attributes and all,
// and the new file takes its place; a failure leaves the target where it was.
DWORD ReplaceFileWithBytes(const wchar_t* path, const std::string& bytes, const wchar_t* movedAside = nullptr);

// The same where no file is at `path`: a file there, or one that another program puts there
// meanwhile, is left as it is, and ERROR_FILE_EXISTS returned.
DWORD CreateFileWithBytes(const wchar_t* path, const std::string& bytes);

// Stand-ins for a full disk in the tests: a write puts half its bytes in the file and then
// fails, or reports only those bytes written, or a file's closing fails after its bytes were
// written. AppearsMeanwhile: another program makes the file that CreateFileWithBytes is about to
// put in place, holding kAppearedBytes (once).
enum class FileFault { None, Write, ShortWrite, Close, AppearsMeanwhile };
extern FileFault SimulatedFileFault;
extern const char kAppearedBytes[];
