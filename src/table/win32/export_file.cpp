#include "table/win32/export_file.h"

#include <commdlg.h>

#include <cwchar>
#include <string>

#include "base/format_text.h"
#include "resource.h"
#include "table/export.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is passed to the API as is");
static wchar_t* Wide(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }

int ChooseExportFile(HWND owner, HINSTANCE instance) {
  wchar_t filter[512] = {};
  LoadStringW(instance, IDS_EXPORT_FILTER, filter, 512);
  for (wchar_t& c : filter) {
    if (c == L'|') c = 0;
  }
  char16_t folder[kPathUnits];
  const bool hasFolder = ExportInitialFolder(Exporting.ExportFileName, folder);
  char16_t file[kPathUnits];
  ExportProposedName(Exporting.ExportFileName, Exporting.ExportFilterIndex, file);

  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter;
  dialog.nFilterIndex = DWORD(Exporting.ExportFilterIndex);
  dialog.lpstrFile = Wide(file);
  dialog.nMaxFile = kPathUnits;
  dialog.lpstrInitialDir = hasFolder ? Wide(folder) : nullptr;
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
  dialog.lpstrDefExt = Exporting.ExportFilterIndex == 2 ? L"csv" : L"txt";
  if (!GetSaveFileNameW(&dialog)) return 0;

  size_t n = 0;
  for (; n < kPathUnits - 1 && file[n] != 0; ++n) Exporting.ExportFileName[n] = file[n];
  Exporting.ExportFileName[n] = 0;
  Exporting.ExportFilterIndex = int(dialog.nFilterIndex);
  return 1;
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

// Tells the user which file could not be written and why.
static void ReportExportFailure(HWND owner, const wchar_t* path, DWORD error) {
  wchar_t reason[512];
  SystemReason(error, reason);
  std::wstring text = L"The races could not be exported to\n";
  text += path;
  text += L"\n\n";
  text += reason;
  text += L"\nNo file was changed.";
  MessageBoxW(owner, text.c_str(), L"Export", MB_OK | MB_ICONERROR);
}

ExportFault SimulatedExportFault = ExportFault::None;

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

// Writes all bytes into a new file beside the target, then puts it in the target's place.
static DWORD ReplaceFileWithBytes(const wchar_t* path, const std::string& bytes) {
  // The temporary file goes beside the target, so the final move never crosses volumes.
  std::wstring folder(path);
  const size_t slash = folder.find_last_of(L"\\/");
  const std::wstring targetName = slash == std::wstring::npos ? folder : folder.substr(slash + 1);
  folder = slash == std::wstring::npos ? L"" : folder.substr(0, slash + 1);
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    return ERROR_ACCESS_DENIED;
  }
  if (attributes != INVALID_FILE_ATTRIBUTES && !CanBeReplaced(path)) return GetLastError();
  std::wstring temp;
  DWORD error = ERROR_SUCCESS;
  HANDLE file = CreateTemporaryBeside(folder, targetName, temp, error);
  if (file == INVALID_HANDLE_VALUE) return error;
  error = ERROR_SUCCESS;
  DWORD written = 0;
  if (!WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) || written != bytes.size()) {
    error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
  } else if (SimulatedExportFault == ExportFault::Write) {
    error = ERROR_DISK_FULL;
  }
  if (!CloseHandle(file) && error == ERROR_SUCCESS) error = GetLastError();
  if (SimulatedExportFault == ExportFault::Close && error == ERROR_SUCCESS) error = ERROR_DISK_FULL;

  if (error == ERROR_SUCCESS) {
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      // The system's replace keeps what belongs to the target: its security, attributes and
      // alternate streams. On failure the target is as it was.
      if (!ReplaceFileW(path, temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        error = GetLastError();
      } else {
        KeepAttributes(path, attributes);
      }
    } else if (!MoveFileExW(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      error = GetLastError();
    }
  }
  if (error != ERROR_SUCCESS) DeleteFileW(temp.c_str());
  return error;
}

int ExportRaceTable(HWND owner, TableModel* table, bool csv) {
  if (!table) return 0;
  std::string bytes;
  WriteRaceTable(table, csv, bytes);
  const wchar_t* path = Wide(Exporting.ExportFileName);
  const DWORD error = ReplaceFileWithBytes(path, bytes);
  if (error != ERROR_SUCCESS) {
    ReportExportFailure(owner, path, error);
    return 0;
  }
  return 1;
}
