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

// Tells the user which file could not be written and why.
static void ReportExportFailure(HWND owner, const wchar_t* path, DWORD error) {
  wchar_t reason[512] = {};
  if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                      reason, 512, nullptr)) {
    FormatText(reinterpret_cast<char16_t*>(reason), 512, u"Error %u.", unsigned(error));
  }
  // The system's texts end in a line break of their own.
  for (size_t n = wcslen(reason); n > 0 && (reason[n - 1] == L'\r' || reason[n - 1] == L'\n'); --n) reason[n - 1] = 0;
  std::wstring text = L"The races could not be exported to\n";
  text += path;
  text += L"\n\n";
  text += reason;
  text += L"\nNo file was changed.";
  MessageBoxW(owner, text.c_str(), L"Export", MB_OK | MB_ICONERROR);
}

// Writes all bytes into a new file beside the target, then moves it over the target.
static DWORD ReplaceFileWithBytes(const wchar_t* path, const std::string& bytes) {
  // The temporary file goes beside the target, so the final move never crosses volumes.
  std::wstring folder(path);
  const size_t slash = folder.find_last_of(L"\\/");
  folder = slash == std::wstring::npos ? L"." : folder.substr(0, slash + 1);
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
    return ERROR_ACCESS_DENIED;
  }
  wchar_t temp[MAX_PATH];
  if (!GetTempFileNameW(folder.c_str(), L"lsc", 0, temp)) return GetLastError();
  DWORD error = ERROR_SUCCESS;
  HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
  } else {
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) || written != bytes.size()) {
      error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    }
    if (!CloseHandle(file) && error == ERROR_SUCCESS) error = GetLastError();
  }
  if (error == ERROR_SUCCESS && !MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
  }
  if (error != ERROR_SUCCESS) DeleteFileW(temp);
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
