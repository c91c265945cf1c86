#include "e2e_support.h"

#include <commctrl.h>

#include <cstdlib>
#include <cstring>

namespace e2e {

namespace {

constexpr size_t kRemoteSize = 4096;
constexpr size_t kTextOffset = 512;        // where texts land in the remote buffer
constexpr int kTextUnits = 1024;           // room for them there
constexpr UINT kAnswerTimeoutMs = 5000;

std::wstring Widen(const char* text) {
  std::wstring out;
  if (!text) return out;
  const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (n <= 1) return out;
  out.resize(size_t(n) - 1);
  MultiByteToWideChar(CP_UTF8, 0, text, -1, &out[0], n);
  return out;
}

}  // namespace

std::wstring BinDir() {
  std::wstring dir = Widen(std::getenv("LAPSCOPE_BIN"));
  if (dir.empty()) return L".\\";
  if (dir[0] == L'/') dir = L"Z:" + dir;
  for (wchar_t& c : dir)
    if (c == L'/') c = L'\\';
  if (dir.back() != L'\\') dir += L'\\';
  return dir;
}

std::wstring TempDir() {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  static unsigned counter = 0;
  std::wstring dir = std::wstring(base) + L"lapscope-e2e-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                     std::to_wstring(++counter);
  CreateDirectoryW(dir.c_str(), nullptr);
  return dir + L"\\";
}

bool WriteTextFile(const std::wstring& path, const std::string& utf8) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, utf8.data(), DWORD(utf8.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == utf8.size();
}

bool TouchFile(const std::wstring& path) { return WriteTextFile(path, ""); }

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    if (condition()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(50);
  }
}

Process::~Process() {
  Kill();
  if (info_.hThread) CloseHandle(info_.hThread);
  if (info_.hProcess) CloseHandle(info_.hProcess);
}

bool Process::Start(const std::wstring& exe, const std::wstring& arguments, const std::wstring& folder) {
  std::wstring commandLine = L"\"" + exe + L"\"";
  if (!arguments.empty()) commandLine += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  return CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info_) != 0;
}

bool Process::Running() const {
  return info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

long Process::WaitForExit(DWORD timeoutMs) {
  if (!info_.hProcess || WaitForSingleObject(info_.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(info_.hProcess, &code);
  return long(code);
}

void Process::Kill() {
  if (Running()) {
    TerminateProcess(info_.hProcess, 1);
    WaitForSingleObject(info_.hProcess, 5000);
  }
}

bool StartLapscope(Process& lapscope) { return lapscope.Start(BinDir() + L"Lapscope.exe"); }

bool StartPlayer(Process& player, const std::wstring& arguments) {
  return player.Start(BinDir() + L"lapscope-player.exe", arguments);
}

namespace {
struct WindowSearch {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK FindLapscopeWindow(HWND window, LPARAM lParam) {
  WindowSearch* search = reinterpret_cast<WindowSearch*>(lParam);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t className[32] = L"";
  GetClassNameW(window, className, 32);
  if (owner == search->processId && std::wcscmp(className, L"LAPSCOPE") == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}
}  // namespace

HWND WaitForMainWindow(DWORD processId, DWORD timeoutMs) {
  // The window is listed while it still builds its controls; it is shown once they exist.
  WindowSearch search{processId, nullptr};
  WaitUntil([&] {
    search.found = nullptr;
    EnumWindows(FindLapscopeWindow, reinterpret_cast<LPARAM>(&search));
    return search.found && IsWindowVisible(search.found) && GetDlgItem(search.found, 108);
  }, timeoutMs);
  return search.found && IsWindowVisible(search.found) ? search.found : nullptr;
}

LapscopeWindow FindControls(HWND main) {
  LapscopeWindow w;
  w.main = main;
  w.raceTable = GetDlgItem(main, 107);
  w.statusBar = GetDlgItem(main, 108);
  if (w.statusBar) {
    w.steering = GetDlgItem(w.statusBar, 109);
    w.throttle = GetDlgItem(w.statusBar, 110);
    w.rumble = GetDlgItem(w.statusBar, 111);
  }
  return w;
}

void CloseWindowFromOutside(HWND main) { PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0); }

RemoteReader::RemoteReader(DWORD processId) {
  process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
                         FALSE, processId);
  if (process_)
    buffer_ = static_cast<uint8_t*>(
        VirtualAllocEx(process_, nullptr, kRemoteSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

RemoteReader::~RemoteReader() {
  if (buffer_) VirtualFreeEx(process_, buffer_, 0, MEM_RELEASE);
  if (process_) CloseHandle(process_);
}

bool RemoteReader::Send(HWND window, UINT message, WPARAM wParam, LRESULT& result) {
  // The pointer is the other process's: control messages pass it on unchanged.
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(window, message, wParam, reinterpret_cast<LPARAM>(buffer_ + kTextOffset),
                           SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &answer))
    return false;
  result = LRESULT(answer);
  return true;
}

bool RemoteReader::ReadText(size_t offset, std::wstring& text) {
  wchar_t units[kTextUnits + 1] = {};
  SIZE_T got = 0;
  if (!ReadProcessMemory(process_, buffer_ + offset, units, kTextUnits * sizeof(wchar_t), &got)) return false;
  units[kTextUnits] = L'\0';
  text = units;
  return true;
}

bool RemoteReader::StatusText(HWND statusBar, int part, std::wstring& text) {
  if (!ok()) return false;
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(statusBar, SB_GETTEXTLENGTHW, part, 0, SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &length))
    return false;
  if (LOWORD(length) >= kTextUnits) return false;
  const wchar_t nothing = L'\0';
  WriteProcessMemory(process_, buffer_ + kTextOffset, &nothing, sizeof nothing, nullptr);
  LRESULT result = 0;
  return Send(statusBar, SB_GETTEXTW, part, result) && ReadText(kTextOffset, text);
}

bool RemoteReader::StatusTip(HWND statusBar, int part, std::wstring& text) {
  if (!ok()) return false;
  const wchar_t nothing = L'\0';
  WriteProcessMemory(process_, buffer_ + kTextOffset, &nothing, sizeof nothing, nullptr);
  LRESULT result = 0;
  return Send(statusBar, SB_GETTIPTEXTW, MAKEWPARAM(part, kTextUnits), result) && ReadText(kTextOffset, text);
}

int RemoteReader::RowCount(HWND listView) {
  DWORD_PTR count = 0;
  if (!SendMessageTimeoutW(listView, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &count)) return -1;
  return int(count);
}

int RemoteReader::ColumnCount(HWND listView) {
  DWORD_PTR header = 0, count = 0;
  if (!SendMessageTimeoutW(listView, LVM_GETHEADER, 0, 0, SMTO_ABORTIFHUNG, kAnswerTimeoutMs, &header) || !header)
    return -1;
  if (!SendMessageTimeoutW(reinterpret_cast<HWND>(header), HDM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG,
                           kAnswerTimeoutMs, &count))
    return -1;
  return int(LRESULT(count));
}

bool RemoteReader::ColumnTitle(HWND listView, int column, std::wstring& title) {
  if (!ok()) return false;
  // The record at the start of the buffer, the text behind it.
  LVCOLUMNW record{};
  record.mask = LVCF_TEXT;
  record.pszText = reinterpret_cast<LPWSTR>(buffer_ + kTextOffset);
  record.cchTextMax = kTextUnits;
  const wchar_t nothing = L'\0';
  if (!WriteProcessMemory(process_, buffer_, &record, sizeof record, nullptr) ||
      !WriteProcessMemory(process_, buffer_ + kTextOffset, &nothing, sizeof nothing, nullptr))
    return false;
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(listView, LVM_GETCOLUMNW, column, reinterpret_cast<LPARAM>(buffer_), SMTO_ABORTIFHUNG,
                           kAnswerTimeoutMs, &answer) ||
      !answer)
    return false;
  return ReadText(kTextOffset, title);
}

bool RemoteReader::CellText(HWND listView, int row, int column, std::wstring& text) {
  if (!ok()) return false;
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = reinterpret_cast<LPWSTR>(buffer_ + kTextOffset);
  item.cchTextMax = kTextUnits;
  const wchar_t nothing = L'\0';
  if (!WriteProcessMemory(process_, buffer_, &item, sizeof item, nullptr) ||
      !WriteProcessMemory(process_, buffer_ + kTextOffset, &nothing, sizeof nothing, nullptr))
    return false;
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(listView, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(buffer_), SMTO_ABORTIFHUNG,
                           kAnswerTimeoutMs, &answer))
    return false;
  return ReadText(kTextOffset, text);
}

std::vector<std::vector<std::wstring>> RemoteReader::Cells(HWND listView) {
  std::vector<std::vector<std::wstring>> rows;
  const int rowCount = RowCount(listView), columns = ColumnCount(listView);
  for (int r = 0; r < rowCount; ++r) {
    std::vector<std::wstring> row;
    for (int c = 0; c < columns; ++c) {
      std::wstring text;
      CellText(listView, r, c, text);
      row.push_back(text);
    }
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::wstring> RemoteReader::ColumnTitles(HWND listView) {
  std::vector<std::wstring> titles;
  const int columns = ColumnCount(listView);
  for (int c = 0; c < columns; ++c) {
    std::wstring title;
    ColumnTitle(listView, c, title);
    titles.push_back(title);
  }
  return titles;
}

bool WaitForStatusText(RemoteReader& reader, HWND statusBar, int part, const std::wstring& expected,
                       DWORD timeoutMs) {
  return WaitUntil([&] {
    std::wstring text;
    return reader.StatusText(statusBar, part, text) && text == expected;
  }, timeoutMs);
}

void DeleteSettings() { RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey); }

bool ReadSetting(const wchar_t* name, DWORD& type, std::vector<uint8_t>& bytes) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  uint8_t buffer[256];
  DWORD size = sizeof buffer;
  const LONG result = RegQueryValueExW(key, name, nullptr, &type, buffer, &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return false;
  bytes.assign(buffer, buffer + size);
  return true;
}

}  // namespace e2e
