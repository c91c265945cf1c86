#include "table/win32/file_work.h"

#include <shlobj.h>

#include <cwchar>

#include "base/file_names.h"
#include "base/format_text.h"

FileFault SimulatedFileFault = FileFault::None;
const char kAppearedBytes[] = "another program's file\r\n";
std::wstring DataFolderForTests;

DWORD LapscopeDataFolder(std::wstring& folder) {
  if (!DataFolderForTests.empty()) {
    folder = DataFolderForTests;
    return ERROR_SUCCESS;
  }
  wchar_t appData[MAX_PATH];
  const HRESULT result =
      SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, appData);
  if (FAILED(result)) return HRESULT_CODE(result) ? DWORD(HRESULT_CODE(result)) : DWORD(ERROR_PATH_NOT_FOUND);
  folder = std::wstring(appData) + L"\\Quorvel\\Lapscope\\";
  return ERROR_SUCCESS;
}

DWORD CreateFolderWithParents(const std::wstring& folder) {
  // Every level from the top; levels that exist or cannot be made (a drive, a share) are
  // passed over, and only the folder itself decides.
  DWORD error = ERROR_PATH_NOT_FOUND;
  for (size_t at = folder.find(L'\\'); at != std::wstring::npos; at = folder.find(L'\\', at + 1)) {
    if (at == 0 || folder[at - 1] == L'\\' || folder[at - 1] == L':') continue;
    if (!CreateDirectoryW(folder.substr(0, at).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
      error = GetLastError();
  }
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_SUCCESS;
  return error;
}

void SystemReason(DWORD error, wchar_t (&reason)[512]) {
  reason[0] = 0;
  if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                      reason, 512, nullptr)) {
    FormatText(reinterpret_cast<char16_t*>(reason), 512, u"Error %u.", unsigned(error));
  }
  // The system's texts end in a line break of their own.
  for (size_t n = wcslen(reason); n > 0 && (reason[n - 1] == L'\r' || reason[n - 1] == L'\n'); --n) reason[n - 1] = 0;
}

std::wstring FileFailureText(const wchar_t* lead, const std::wstring& path, DWORD error) {
  wchar_t reason[512];
  SystemReason(error, reason);
  return std::wstring(lead) + L"\n" + path + L"\n\n" + reason;
}

DWORD ReadOnlyError(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
    return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

static bool MoveTo(HANDLE file, uint64_t offset) {
  LARGE_INTEGER at;
  at.QuadPart = LONGLONG(offset);
  return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != 0;
}

bool ReadFileAt(HANDLE file, uint64_t offset, size_t count, std::string& bytes) {
  bytes.assign(count, '\0');
  if (!MoveTo(file, offset)) return false;
  size_t got = 0;
  while (got < count) {
    DWORD read = 0;
    if (!ReadFile(file, &bytes[got], DWORD(count - got), &read, nullptr)) return false;
    if (read == 0) break;
    got += read;
  }
  bytes.resize(got);
  return true;
}

DWORD ReadWholeFile(const wchar_t* path, std::string& bytes) {
  bytes.clear();
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  LARGE_INTEGER size;
  DWORD error = ERROR_SUCCESS;
  if (!GetFileSizeEx(file, &size) || !ReadFileAt(file, 0, size_t(size.QuadPart), bytes)) error = GetLastError();
  CloseHandle(file);
  return error;
}

bool CutFileBack(HANDLE file, uint64_t size) { return MoveTo(file, size) && SetEndOfFile(file); }

DWORD WriteWholeAt(HANDLE file, uint64_t offset, const std::string& bytes) {
  if (!MoveTo(file, offset)) return GetLastError();
  // One write for the whole buffer: it is in the file whole, or cut back out of it.
  DWORD error = ERROR_SUCCESS;
  DWORD wanted = DWORD(bytes.size());
  // A disk that fills up in the tests: the system writes the half that fits, then refuses the
  // write (Write) or reports the bytes it wrote (ShortWrite).
  if (SimulatedFileFault == FileFault::Write || SimulatedFileFault == FileFault::ShortWrite) wanted /= 2;
  DWORD written = 0;
  BOOL wrote = WriteFile(file, bytes.data(), wanted, &written, nullptr);
  if (wrote && SimulatedFileFault == FileFault::Write) {
    wrote = FALSE;
    SetLastError(ERROR_DISK_FULL);
  }
  if (!wrote) {
    error = GetLastError() ? GetLastError() : DWORD(ERROR_WRITE_FAULT);
  } else if (written != bytes.size()) {
    error = ERROR_DISK_FULL;  // the system wrote what fitted
  }
  if (error != ERROR_SUCCESS) CutFileBack(file, offset);
  return error;
}

// Creates a new, empty file beside the target under a name of its own. The name is kept short
// enough to fit beside a target in a long folder: "lsc" with four digits and ".tmp" where that
// fits, else the digits alone, so that a target that fits leaves room for a temporary name.
static HANDLE CreateTemporaryBeside(const std::wstring& folder, const std::wstring& targetName, std::wstring& temp,
                                    DWORD& error) {
  const size_t room = folder.size() < kPathUnits - 1 ? kPathUnits - 1 - folder.size() : 0;
  error = ERROR_FILENAME_EXCED_RANGE;
  for (unsigned attempt = 0; attempt < 0x10000; ++attempt) {
    wchar_t digits[8];
    std::swprintf(digits, 8, L"%04X", attempt);
    std::wstring name = std::wstring(L"lsc") + digits + L".tmp";
    if (name.size() > room) {
      std::swprintf(digits, 8, L"%X", attempt);
      name = digits;
    }
    if (name.size() > room) return INVALID_HANDLE_VALUE;
    if (CompareStringOrdinal(name.c_str(), -1, targetName.c_str(), -1, TRUE) == CSTR_EQUAL) continue;
    temp = folder + name;
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    error = GetLastError();
    // Only a name that is taken is worth another try; a missing or closed folder is not.
    if (GetFileAttributesW(temp.c_str()) == INVALID_FILE_ATTRIBUTES) return INVALID_HANDLE_VALUE;
  }
  return INVALID_HANDLE_VALUE;
}

// Puts back the attributes that the target had where the system's replace did not keep them
// (Wine's does not).
static void KeepAttributes(const wchar_t* path, DWORD before) {
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD now = GetFileAttributesW(path);
  if (now == INVALID_FILE_ATTRIBUTES || (now & kept) == (before & kept)) return;
  const DWORD wanted = (now & ~(kept | FILE_ATTRIBUTE_NORMAL)) | (before & kept);
  SetFileAttributesW(path, wanted ? wanted : FILE_ATTRIBUTE_NORMAL);
}

// A target that another program holds open without letting it be deleted cannot be replaced.
// Asking first also keeps the system's replace from leaving a file of its own behind when it
// fails on such a target (Wine's does).
static bool CanBeReplaced(const wchar_t* path) {
  HANDLE file = CreateFileW(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// The bytes into a temporary file beside `path`, then in its place (ReplaceFileWithBytes); with
// `onlyNew`, only where no file is: one there, or one that appears meanwhile, is left alone.
static DWORD PutFileInPlace(const wchar_t* path, const std::string& bytes, const wchar_t* movedAside, bool onlyNew) {
  // The temporary file goes beside the target, so the final move never crosses volumes.
  std::wstring folder(path);
  const size_t slash = folder.find_last_of(L"\\/");
  const std::wstring targetName = slash == std::wstring::npos ? folder : folder.substr(slash + 1);
  folder = slash == std::wstring::npos ? L"" : folder.substr(0, slash + 1);
  const DWORD attributes = GetFileAttributesW(path);
  if (onlyNew && attributes != INVALID_FILE_ATTRIBUTES) return ERROR_FILE_EXISTS;
  if (ReadOnlyError(path) != ERROR_SUCCESS) return ERROR_ACCESS_DENIED;
  if (attributes != INVALID_FILE_ATTRIBUTES && !CanBeReplaced(path)) return GetLastError();
  std::wstring temp;
  DWORD error = ERROR_SUCCESS;
  HANDLE file = CreateTemporaryBeside(folder, targetName, temp, error);
  if (file == INVALID_HANDLE_VALUE) return error;
  error = WriteWholeAt(file, 0, bytes);
  if (!CloseHandle(file) && error == ERROR_SUCCESS) error = GetLastError();
  if (SimulatedFileFault == FileFault::Close && error == ERROR_SUCCESS) error = ERROR_DISK_FULL;

  if (error == ERROR_SUCCESS) {
    if (attributes != INVALID_FILE_ATTRIBUTES && movedAside) {
      // The old file goes aside first; should the new one then not take its place, it comes back.
      if (!MoveFileW(path, movedAside)) {
        error = GetLastError();
      } else if (!MoveFileExW(temp.c_str(), path, MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
        MoveFileW(movedAside, path);
      }
    } else if (attributes != INVALID_FILE_ATTRIBUTES) {
      // The system's replace keeps what belongs to the target: its security, attributes and
      // alternate streams. On failure the target is as it was.
      if (!ReplaceFileW(path, temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        error = GetLastError();
      } else {
        KeepAttributes(path, attributes);
      }
    } else {
      if (onlyNew && SimulatedFileFault == FileFault::AppearsMeanwhile) {
        SimulatedFileFault = FileFault::None;
        HANDLE other = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        if (other != INVALID_HANDLE_VALUE) WriteFile(other, kAppearedBytes, DWORD(sizeof kAppearedBytes - 1), &written, nullptr);
        if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
      }
      if (!MoveFileExW(temp.c_str(), path, (onlyNew ? 0 : MOVEFILE_REPLACE_EXISTING) | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS) error = ERROR_FILE_EXISTS;
      }
    }
  }
  if (error != ERROR_SUCCESS) DeleteFileW(temp.c_str());
  return error;
}

DWORD ReplaceFileWithBytes(const wchar_t* path, const std::string& bytes, const wchar_t* movedAside) {
  return PutFileInPlace(path, bytes, movedAside, false);
}

DWORD CreateFileWithBytes(const wchar_t* path, const std::string& bytes) {
  return PutFileInPlace(path, bytes, nullptr, true);
}
