/*
 * Asks where to export the race table and writes it there. ChooseExportFile stores the accepted
 * path and filter in the shared Exporting settings, and ExportRaceTable later takes its path from
 * them, so a choice must come first unless the settings already hold a path. The separator comes
 * from the caller's csv flag, not from the stored filter.
 */
#include "table/win32/export_file.h"

#include <commdlg.h>

#include <string>

#include "base/format_text.h"
#include "resource.h"
#include "table/export.h"
#include "table/win32/file_work.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text is passed to the API as is");
static wchar_t* Wide(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }

int ChooseExportFile(HWND owner, HINSTANCE instance) {
  wchar_t filter[512] = {};
  LoadStringW(instance, IDS_EXPORT_FILTER, filter, 512);
  // The dialog expects zero-separated strings closed by an empty one; the buffer's zeroed tail
  // supplies that ending.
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
  // Cancelling and a dialog error both end here; the dialog edited only the local buffer, so the
  // remembered path and filter survive.
  if (!GetSaveFileNameW(&dialog)) return 0;

  size_t n = 0;
  for (; n < kPathUnits - 1 && file[n] != 0; ++n) Exporting.ExportFileName[n] = file[n];
  Exporting.ExportFileName[n] = 0;
  Exporting.ExportFilterIndex = int(dialog.nFilterIndex);
  return 1;
}

int ExportRaceTable(HWND owner, TableModel* table, bool csv) {
  if (!table) return 0;
  std::string bytes;
  // The whole table is built in memory before the disk is touched.
  WriteRaceTable(table, csv, bytes);
  const wchar_t* path = Wide(Exporting.ExportFileName);
  const DWORD error = ReplaceFileWithBytes(path, bytes);
  if (error == ERROR_SUCCESS) return 1;
  // Tells the user which file could not be written and why.
  const std::wstring text = FileFailureText(L"The races could not be exported to", path, error) + L"\nNo file was changed.";
  MessageBoxW(owner, text.c_str(), L"Export", MB_OK | MB_ICONERROR);
  return 0;
}
