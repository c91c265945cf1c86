// The main window with its real list view, status bar and gauges, hidden.
#include "shell/win32/main_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/format.h"
#include "monitor/monitor.h"
#include "monitor/win32/pace_bar.h"
#include "monitor/win32/status_bar_sink.h"
#include "resource.h"
#include "common/win32/list_view_reading.h"
#include "shell/window_layout.h"
#include "table/race_table.h"
#include "table/win32/list_view_table.h"
#include "common/win32/win_fixture.h"

namespace {

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramState();
    ScreenDpi = 96;
  }
  void TearDown() override {
    if (window && IsWindow(window)) DestroyWindow(window);
    DrainMessages();
    DeleteSettingsKey();
    ScreenDpi = 96;
  }
  void Create() {
    window = CreateHiddenMainWindow();
    ASSERT_NE(window, nullptr);
  }
  static RECT ScreenRectOf(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    return r;
  }
  // A status part's rectangle in screen coordinates.
  static RECT PartOnScreen(int part) {
    RECT r{};
    SendMessageW(StatusBar, SB_GETRECT, part, reinterpret_cast<LPARAM>(&r));
    MapWindowPoints(StatusBar, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  // The race table from the top, the pace bar below it while it is shown, the status bar along
  // the bottom edge, each as wide as the client area.
  void ExpectTablePaceBarAndStatusBarStacked(int dpi) {
    RECT client;
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    const RECT table = ScreenRectOf(RaceTable);
    const RECT status = ScreenRectOf(StatusBar);
    EXPECT_EQ(table.left, client.left);
    EXPECT_EQ(table.top, client.top);
    EXPECT_EQ(table.right, client.right);
    EXPECT_EQ(status.bottom, client.bottom);
    HWND pace = PaceBarView.Window();
    ASSERT_NE(pace, nullptr);
    const bool shown = (GetWindowLongPtrW(pace, GWL_STYLE) & WS_VISIBLE) != 0;
    EXPECT_EQ(shown, Settings.PaceBar != 0);
    if (!shown) {
      EXPECT_EQ(table.bottom, status.top);
      return;
    }
    const RECT bar = ScreenRectOf(pace);
    EXPECT_EQ(bar.left, client.left);
    EXPECT_EQ(bar.right, client.right);
    EXPECT_EQ(table.bottom, bar.top);
    EXPECT_EQ(bar.bottom, status.top);
    EXPECT_EQ(bar.bottom - bar.top, PaceBarHeight(dpi));
  }
  // Each gauge fills its part but for one pixel at the right and bottom; the steering
  // thumb is the part's height less 4.
  static void ExpectGaugesInTheirParts() {
    const struct { HWND gauge; int part; } gauges[] = {{SteeringGauge, 10}, {ThrottleGauge, 11}, {RumbleGauge, 12}};
    for (const auto& g : gauges) {
      const RECT part = PartOnScreen(g.part);
      const RECT gauge = ScreenRectOf(g.gauge);
      EXPECT_EQ(gauge.left, part.left) << g.part;
      EXPECT_EQ(gauge.top, part.top) << g.part;
      EXPECT_EQ(gauge.right, part.right - 1) << g.part;
      EXPECT_EQ(gauge.bottom, part.bottom - 1) << g.part;
    }
    const RECT steeringPart = PartOnScreen(10);
    EXPECT_EQ(SendMessageW(SteeringGauge, TBM_GETTHUMBLENGTH, 0, 0), steeringPart.bottom - steeringPart.top - 4);
  }
  HWND window = nullptr;
};

std::wstring ClassOf(HWND control) {
  wchar_t name[64] = L"";
  GetClassNameW(control, name, 64);
  return name;
}

TEST_F(MainWindow, CreatesFiveControlsWithTheirClassesIdsAndStyles) {
  Create();
  struct Expect {
    HWND handle;
    HWND parent;
    const wchar_t* className;
    int id;
    DWORD styles;
  } controls[] = {
      {RaceTable, window, L"SysListView32", IDC_RACE_LIST,
       WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_AUTOARRANGE | LVS_EDITLABELS},
      {StatusBar, window, L"msctls_statusbar32", IDC_STATUS_BAR,
       WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | SBARS_SIZEGRIP | SBARS_TOOLTIPS},
      {SteeringGauge, StatusBar, L"msctls_trackbar32", IDC_STEERING,
       WS_CHILD | WS_VISIBLE | WS_DISABLED | TBS_HORZ | TBS_BOTH | TBS_NOTICKS | TBS_ENABLESELRANGE | TBS_FIXEDLENGTH},
      {ThrottleGauge, StatusBar, L"msctls_progress32", IDC_THROTTLE, WS_CHILD | WS_VISIBLE | PBS_SMOOTH},
      {RumbleGauge, StatusBar, L"msctls_progress32", IDC_RUMBLE, WS_CHILD | WS_VISIBLE | PBS_SMOOTH},
  };
  for (const Expect& c : controls) {
    ASSERT_NE(c.handle, nullptr) << c.id;
    EXPECT_EQ(GetParent(c.handle), c.parent) << c.id;
    EXPECT_EQ(ClassOf(c.handle), c.className) << c.id;
    EXPECT_EQ(GetDlgCtrlID(c.handle), c.id);
    const DWORD style = DWORD(GetWindowLongW(c.handle, GWL_STYLE));
    EXPECT_EQ(style & c.styles, c.styles) << c.id;
  }
  const DWORD mainStyle = DWORD(GetWindowLongW(window, GWL_STYLE));
  EXPECT_EQ(mainStyle & (WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN), DWORD(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN));
  wchar_t title[64] = L"";
  GetWindowTextW(window, title, 64);
  EXPECT_STREQ(title, L"Lapscope");
  EXPECT_EQ(ClassOf(window), L"LAPSCOPE");
  EXPECT_NE(GetMenu(window), nullptr);
}

TEST_F(MainWindow, ControlSetUp) {
  Create();
  const LRESULT ex = SendMessageW(RaceTable, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0);
  EXPECT_EQ(ex & (LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP),
            LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP);
  HFONT gui = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(RaceTable, WM_GETFONT, 0, 0)), gui);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(StatusBar, WM_GETFONT, 0, 0)), gui);

  HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageW(RaceTable, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  ASSERT_NE(images, nullptr);
  EXPECT_EQ(ImageList_GetImageCount(images), 1);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(images, &cx, &cy);
  EXPECT_EQ(cx, RowIconSize(GetSystemMetrics(SM_CXSMICON)));
  EXPECT_EQ(cy, RowIconSize(GetSystemMetrics(SM_CYSMICON)));

  EXPECT_EQ(SendMessageW(SteeringGauge, TBM_GETRANGEMIN, 0, 0), -100);
  EXPECT_EQ(SendMessageW(SteeringGauge, TBM_GETRANGEMAX, 0, 0), 100);
  EXPECT_EQ(SendMessageW(SteeringGauge, TBM_GETPOS, 0, 0), 0);
  for (HWND bar : {ThrottleGauge, RumbleGauge}) {
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, TRUE, 0), 0);
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 100);
  }
  EXPECT_EQ(COLORREF(SendMessageW(RumbleGauge, PBM_GETBARCOLOR, 0, 0)), RGB(255, 51, 51));
  EXPECT_EQ(COLORREF(SendMessageW(ThrottleGauge, PBM_GETBARCOLOR, 0, 0)), CLR_DEFAULT);
  EXPECT_EQ(Outputs.StatusBar, &StatusBarView);
}

// The fifteen parts at their scaled edges, the last one to the right edge, whatever the
// settings: the pace is shown in the pace bar, not in a part of its own.
TEST_F(MainWindow, StatusPartEdgesScaledByScreenDpi) {
  for (int dpi : {96, 120, 144}) {
    for (uint32_t highlight : {0u, 1u}) {
      for (uint32_t paceBar : {0u, 1u}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi, highlighting " + std::to_string(highlight) + ", pace bar " +
                     std::to_string(paceBar));
        ScreenDpi = dpi;
        Settings.HighlightBestTimes = highlight;
        Settings.PaceBar = paceBar;
        Create();
        int parts[kStatusPartCount + 2] = {};
        ASSERT_EQ(SendMessageW(StatusBar, SB_GETPARTS, kStatusPartCount + 2, reinterpret_cast<LPARAM>(parts)),
                  kStatusPartCount);
        int32_t expected[kStatusPartCount];
        ScaleStatusPartEdges(dpi, expected);
        for (int i = 0; i < kStatusPartCount; ++i) EXPECT_EQ(parts[i], expected[i]) << "part " << i;
        EXPECT_EQ(parts[kStatusPartCount - 1], -1);
        if (dpi == 120) {
          EXPECT_EQ(parts[0], 156);
        }
        if (dpi == 144) {
          EXPECT_EQ(parts[0], 188);
          EXPECT_EQ(parts[13], 1793);
        }
        // Switching either setting leaves them as they are.
        SendMessageW(window, WM_COMMAND, IDM_HIGHLIGHT_BEST_TIMES, 0);
        SendMessageW(window, WM_COMMAND, IDM_PACE_BAR, 0);
        int after[kStatusPartCount + 2] = {};
        ASSERT_EQ(SendMessageW(StatusBar, SB_GETPARTS, kStatusPartCount + 2, reinterpret_cast<LPARAM>(after)),
                  kStatusPartCount);
        for (int i = 0; i < kStatusPartCount; ++i) EXPECT_EQ(after[i], expected[i]) << "switched, part " << i;
        DestroyWindow(window);
        DrainMessages();
        DeleteSettingsKey();  // what the window saved is not read by the next one
        ResetBaseState();
      }
    }
  }
}

TEST_F(MainWindow, LayoutPutsTheTableAboveThePaceBarAndTheStatusBarAndGaugesInTheirParts) {
  Create();
  SetWindowPos(window, nullptr, 10, 10, 1400, 500, SWP_NOZORDER | SWP_NOACTIVATE);
  const RECT bar = ScreenRectOf(StatusBar);
  EXPECT_GT(bar.bottom - bar.top, 0);
  ExpectTablePaceBarAndStatusBarStacked(96);
  // View > Pace Bar hides it and gives the table its room, and shows it again.
  for (uint32_t shown : {0u, 1u}) {
    SendMessageW(window, WM_COMMAND, IDM_PACE_BAR, 0);
    EXPECT_EQ(Settings.PaceBar, shown);
    ExpectTablePaceBarAndStatusBarStacked(96);
  }

  ExpectGaugesInTheirParts();

  // Only the last part grows with the window.
  int before[kStatusPartCount], after[kStatusPartCount];
  SendMessageW(StatusBar, SB_GETPARTS, kStatusPartCount, reinterpret_cast<LPARAM>(before));
  SetWindowPos(window, nullptr, 0, 0, 1500, 600, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  SendMessageW(StatusBar, SB_GETPARTS, kStatusPartCount, reinterpret_cast<LPARAM>(after));
  for (int i = 0; i < kStatusPartCount; ++i) EXPECT_EQ(before[i], after[i]);
  ExpectTablePaceBarAndStatusBarStacked(96);
}

// The part edges the status bar has now, and those it should have at `dpi`: the fifteen
// read-outs.
std::vector<int> PartEdgesNow() {
  int parts[kStatusPartCount + 2] = {};
  const LRESULT count = SendMessageW(StatusBar, SB_GETPARTS, kStatusPartCount + 2, reinterpret_cast<LPARAM>(parts));
  return std::vector<int>(parts, parts + (count > 0 && count <= kStatusPartCount + 2 ? count : 0));
}
std::vector<int> PartEdgesAt(int dpi) {
  int32_t edges[kStatusPartCount];
  ScaleStatusPartEdges(dpi, edges);
  return std::vector<int>(edges, edges + kStatusPartCount);
}

// The height the controls' font has at `dpi`: the stock GUI font's, scaled from the start-up density.
LONG FontHeightAt(int dpi) {
  LOGFONTW stock{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof stock, &stock);
  return MulDiv(stock.lfHeight, dpi, ScreenDpi);
}

LONG FontHeightOf(HWND control) {
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
  return font.lfHeight;
}

// The bitmaps that hold an image list's pictures: alive as long as the list is.
static std::vector<HGDIOBJ> BitmapsOf(HIMAGELIST images) {
  IMAGEINFO info{};
  if (!images || !ImageList_GetImageInfo(images, 0, &info)) return {};
  return {info.hbmImage, info.hbmMask};
}

// Moving to a monitor of another density scales what creation scales for the start-up one:
// part edges, gauges, fonts and row icons, and the columns are fitted again in the new font.
// Back at the start-up density everything is as it was created, with the stock font.
TEST_F(MainWindow, DpiChangeRescalesPartsGaugesFontsAndColumns) {
  Create();
  SetWindowPos(window, nullptr, 10, 10, 1400, 500, SWP_NOZORDER | SWP_NOACTIVATE);
  AddRaceRow(&RaceTableView, 1);
  SetRaceCell(&RaceTableView, 1, u"Map Name", u"A rather long map name");
  SetRaceCell(&RaceTableView, 1, u"Race Time", u"1:02.345");
  SetRaceCell(&RaceTableView, 1, u"Wheel Slip", u"7 %");
  HFONT stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));

  // Freed objects are seen by their type after release (0: no such object), which Wine
  // answers as Windows does; it counts no process's GDI objects.
  HFONT scaledBefore = nullptr;
  HIMAGELIST imagesBefore = nullptr;
  std::vector<HGDIOBJ> bitmapsBefore;
  const struct { int dpi; RECT suggested; } steps[] = {
      {144, {40, 30, 1540, 780}}, {96, {20, 20, 1220, 520}}, {120, {30, 30, 1530, 655}},
      {168, {30, 30, 1530, 655}}, {96, {10, 10, 1410, 510}}};
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(step.dpi) + " dpi");
    RECT suggested = step.suggested;
    EXPECT_EQ(SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(step.dpi, step.dpi), reinterpret_cast<LPARAM>(&suggested)), 0);
    const RECT now = ScreenRectOf(window);
    EXPECT_EQ(now.left, suggested.left);
    EXPECT_EQ(now.top, suggested.top);
    EXPECT_EQ(now.right, suggested.right);
    EXPECT_EQ(now.bottom, suggested.bottom);

    EXPECT_EQ(PartEdgesNow(), PartEdgesAt(step.dpi));
    ExpectGaugesInTheirParts();
    ExpectTablePaceBarAndStatusBarStacked(step.dpi);

    HFONT font = reinterpret_cast<HFONT>(SendMessageW(RaceTable, WM_GETFONT, 0, 0));
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(StatusBar, WM_GETFONT, 0, 0)), font);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(PaceBarView.Window(), WM_GETFONT, 0, 0)), font);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(HeaderOf(RaceTable), WM_GETFONT, 0, 0)), font);
    if (step.dpi == 96) {
      EXPECT_EQ(font, stock);
    } else {
      EXPECT_NE(font, stock);
      EXPECT_EQ(FontHeightOf(RaceTable), FontHeightAt(step.dpi));
    }
    // The scaled font of the step before is freed once it is no longer used.
    if (scaledBefore) {
      EXPECT_EQ(GetObjectType(scaledBefore), 0u) << "the font of the step before";
    }
    scaledBefore = font == stock ? nullptr : font;

    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageW(RaceTable, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    ASSERT_NE(images, nullptr);
    // The row icons of the step before are freed once replaced.
    const std::vector<HGDIOBJ> bitmaps = BitmapsOf(images);
    ASSERT_EQ(bitmaps.size(), 2u);
    for (HGDIOBJ bitmap : bitmaps) EXPECT_EQ(GetObjectType(bitmap), DWORD(OBJ_BITMAP));
    if (imagesBefore && imagesBefore != images) {
      for (HGDIOBJ bitmap : bitmapsBefore) EXPECT_EQ(GetObjectType(bitmap), 0u) << "the row icons of the step before";
    }
    imagesBefore = images;
    bitmapsBefore = bitmaps;
    int cx = 0, cy = 0;
    ImageList_GetIconSize(images, &cx, &cy);
    EXPECT_EQ(cx, RowIconSize(MulDiv(GetSystemMetrics(SM_CXSMICON), step.dpi, 96)));
    EXPECT_EQ(cy, RowIconSize(MulDiv(GetSystemMetrics(SM_CYSMICON), step.dpi, 96)));

    for (int column = 0; column < ColumnsOf(RaceTable); ++column) {
      EXPECT_EQ(WidthOf(RaceTable, column), ReferenceWidthOf(RaceTable, column)) << "column " << column;
      EXPECT_TRUE(TitleDrawnWhole(RaceTable, column)) << "column " << column;
    }
    // A wider cell written in the new font widens its column to the full measurement's width.
    static const char16_t* const slips[] = {u"12 %", u"100 %", u"ZZZZ %", u"WWWWWWW %", u"MMMMMMMMMMM %"};
    ColumnCursor = 3;
    SetRaceCell(&RaceTableView, 1, u"Wheel Slip", slips[&step - steps]);
    EXPECT_EQ(WidthOf(RaceTable, 3), ReferenceWidthOf(RaceTable, 3)) << "after a wider cell";
  }
  EXPECT_EQ(ScreenDpi, 96) << "the start-up density stays the reference";

  // Closed at another density: the scaled font goes with the window.
  RECT suggested{40, 30, 1540, 780};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  HFONT scaled = reinterpret_cast<HFONT>(SendMessageW(RaceTable, WM_GETFONT, 0, 0));
  ASSERT_NE(scaled, stock);
  const std::vector<HGDIOBJ> rowIcons =
      BitmapsOf(reinterpret_cast<HIMAGELIST>(SendMessageW(RaceTable, LVM_GETIMAGELIST, LVSIL_SMALL, 0)));
  ASSERT_EQ(rowIcons.size(), 2u);
  // The pace bar going and coming back keeps the density the window is at.
  for (int paceBar : {0, 1}) {
    Settings.PaceBar = paceBar;
    ApplyPaceBar();
    EXPECT_EQ(PartEdgesNow(), PartEdgesAt(144)) << "pace bar " << paceBar;
    ExpectTablePaceBarAndStatusBarStacked(144);
  }
  DestroyWindow(window);
  DrainMessages();
  EXPECT_EQ(GetObjectType(scaled), 0u);
  for (HGDIOBJ bitmap : rowIcons) EXPECT_EQ(GetObjectType(bitmap), 0u) << "the row icons went too";
}

// At the start-up density, and with a density that cannot be used, the window only moves.
TEST_F(MainWindow, DpiChangeWithoutANewDensityOnlyMovesTheWindow) {
  Create();
  const std::vector<int> before = PartEdgesNow();
  HFONT stock = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageW(RaceTable, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  for (int dpi : {96, 0}) {
    SCOPED_TRACE(dpi);
    RECT suggested{40 + dpi, 30, 1240, 730};
    EXPECT_EQ(SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested)), 0);
    EXPECT_EQ(ScreenRectOf(window).left, 40 + dpi);
    EXPECT_EQ(PartEdgesNow(), before);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(RaceTable, WM_GETFONT, 0, 0)), stock);
    EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageW(RaceTable, LVM_GETIMAGELIST, LVSIL_SMALL, 0)), images);
  }
  EXPECT_EQ(SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), 0), 0) << "no rectangle: nothing moves";
  EXPECT_EQ(FontHeightOf(StatusBar), FontHeightAt(144));
}

TEST_F(MainWindow, OnlyTheExactIntlSettingChangeRereadsTheMeasurementSystem) {
  Create();
  const struct { const wchar_t* area; bool rereads; } cases[] = {
      {L"intl", true}, {L"Intl", false}, {L"INTL", false}, {L"intl2", false}, {L"int", false},
      {L"Policy", false}, {nullptr, false}};
  for (const auto& c : cases) {
    MeasurementSystem = 777;  // never a reading's result
    EXPECT_EQ(SendMessageW(window, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(c.area)), 0);
    if (c.rereads) {
      EXPECT_LE(MeasurementSystem, 1u) << "read again";
    } else {
      EXPECT_EQ(MeasurementSystem, 777u) << (c.area ? "area given" : "no area");
    }
  }
  MeasurementSystem = 0;
}

TEST_F(MainWindow, MessageResults) {
  Create();
  EXPECT_EQ(SendMessageW(window, WM_ERASEBKGND, 0, 0), 1);
  NMHDR other{StatusBar, IDC_STATUS_BAR, NM_CLICK};
  EXPECT_EQ(SendMessageW(window, WM_NOTIFY, IDC_STATUS_BAR, reinterpret_cast<LPARAM>(&other)), 0);
  EXPECT_EQ(SendMessageW(window, WM_NOTIFY, 0, 0), 0);
  EXPECT_EQ(SendMessageW(window, WM_SYSCOLORCHANGE, 0, 0), 0);
  EXPECT_EQ(SendMessageW(window, WM_KEYDOWN, 'A', 0), 0);
}

TEST_F(MainWindow, TabGivesTheFocusToTheRaceTable) {
  Create();
  SetFocus(window);
  EXPECT_EQ(SendMessageW(window, WM_KEYDOWN, VK_TAB, 0), 0);
  EXPECT_EQ(GetFocus(), RaceTable);
}

TEST_F(MainWindow, ExitCommandDestroysAndQuitsWithZero) {
  Create();
  Settings.Columns = 0x1234;
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(DrainMessages(), 0);
  HKEY key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD columns = 0, size = sizeof columns;
  EXPECT_EQ(RegQueryValueExW(key, L"Columns", nullptr, nullptr, reinterpret_cast<BYTE*>(&columns), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(columns, 0x1234u);
}

// Refuses the creation of every window of one class on this thread, as when a control cannot
// be made.
const wchar_t* RefusedClass = nullptr;
LRESULT CALLBACK RefuseCreation(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && RefusedClass) {
    const CBT_CREATEWNDW* create = reinterpret_cast<const CBT_CREATEWNDW*>(lParam);
    const LPCWSTR name = create->lpcs->lpszClass;
    if (!IS_INTRESOURCE(name) && lstrcmpiW(name, RefusedClass) == 0) return 1;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The main window procedure as Windows drives it when WM_CREATE fails: the window is destroyed
// with WM_DESTROY before CreateWindowExW returns null. Wine frees such a window without it.
LRESULT CALLBACK AsWindowsDestroys(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = MainWindowProc(window, message, wParam, lParam);
  if (message == WM_CREATE && result == -1) MainWindowProc(window, WM_DESTROY, 0, 0);
  return result;
}

// A main window whose list view or status bar cannot be made is destroyed unseen: the stored
// settings, above all the user's placement, stay as they were.
TEST_F(MainWindow, FailedStartLeavesTheSavedSettingsAlone) {
  WNDCLASSEXW probe{};
  probe.cbSize = sizeof probe;
  probe.lpfnWndProc = AsWindowsDestroys;
  probe.hInstance = GetModuleHandleW(nullptr);
  probe.lpszClassName = L"LapscopeFailingStart";
  static const bool registered = RegisterClassExW(&probe) != 0;
  ASSERT_TRUE(registered);
  for (const wchar_t* control : {WC_LISTVIEWW, STATUSCLASSNAMEW}) {
    SCOPED_TRACE(std::string(control, control + wcslen(control)));
    Create();
    SetWindowPos(window, nullptr, 210, 130, 700, 400, SWP_NOZORDER | SWP_NOACTIVATE);
    Settings.Columns = 0x0FF0;
    DestroyWindow(window);
    EXPECT_EQ(DrainMessages(), 0);
    DWORD type = 0;
    std::vector<uint8_t> placement, columns;
    ASSERT_TRUE(ReadSetting(L"WindowPlacement", type, placement));
    ASSERT_TRUE(ReadSetting(L"Columns", type, columns));

    Settings.Columns = 0x7DE0;
    RefusedClass = control;
    HHOOK hook = SetWindowsHookExW(WH_CBT, RefuseCreation, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    wchar_t className[256];
    lstrcpynW(className, WindowClassName, 256);
    lstrcpynW(WindowClassName, probe.lpszClassName, 256);
    const BOOL created = CreateMainWindow(GetModuleHandleW(nullptr), SW_HIDE);
    lstrcpynW(WindowClassName, className, 256);
    UnhookWindowsHookEx(hook);
    RefusedClass = nullptr;
    EXPECT_FALSE(created);
    DrainMessages();

    std::vector<uint8_t> placementAfter, columnsAfter;
    ASSERT_TRUE(ReadSetting(L"WindowPlacement", type, placementAfter));
    ASSERT_TRUE(ReadSetting(L"Columns", type, columnsAfter));
    EXPECT_EQ(placementAfter, placement) << "the saved placement is kept";
    EXPECT_EQ(columnsAfter, columns);
    DeleteSettingsKey();
    window = nullptr;
  }
}

TEST_F(MainWindow, StatusSinkWritesTheRealStatusBarAndGauges) {
  Create();
  StatusBarView.SetPartTexts(3, u"Racer", u"\tRacer");
  EXPECT_EQ(StatusTip(3), L"Racer");
  SetStatusPartPlain(2, u"Winter Coast");
  // Texts and progress positions reach their controls with the next frame, tips at once.
  ASSERT_TRUE(DrawStatusFrame());
  EXPECT_EQ(StatusText(3), L"\tRacer");
  EXPECT_EQ(StatusText(2), L"Winter Coast");
  EXPECT_EQ(StatusTip(2), L"Winter Coast");

  EXPECT_TRUE(StatusBarView.HasGauge(Gauge::Steering));
  StatusBarView.SetSteering(-45, 0, -45);
  EXPECT_EQ(SendMessageW(SteeringGauge, TBM_GETPOS, 0, 0), -45);
  EXPECT_EQ(SendMessageW(SteeringGauge, TBM_GETSELSTART, 0, 0), -45);
  EXPECT_EQ(SendMessageW(SteeringGauge, TBM_GETSELEND, 0, 0), 0);
  StatusBarView.ClearSteering();
  EXPECT_EQ(SendMessageW(SteeringGauge, TBM_GETPOS, 0, 0), 0);
  EXPECT_EQ(SendMessageW(SteeringGauge, TBM_GETSELSTART, 0, 0), SendMessageW(SteeringGauge, TBM_GETSELEND, 0, 0));

  StatusBarView.SetProgress(Gauge::Throttle, 37);
  StatusBarView.SetProgress(Gauge::Rumble, 100);
  ASSERT_TRUE(DrawStatusFrame());
  EXPECT_EQ(SendMessageW(ThrottleGauge, PBM_GETPOS, 0, 0), 37);
  EXPECT_EQ(SendMessageW(RumbleGauge, PBM_GETPOS, 0, 0), 100);
}

// A whole update through ProcessSnapshot onto the real controls.
TEST_F(MainWindow, ProcessedUpdateShowsOnTheStatusBar) {
  Create();
  SnapshotPair pair;
  InitSnapshotPair(pair);
  TelemetryBlock& b = pair.current;
  std::fill(std::begin(b.bytes), std::end(b.bytes), uint8_t(0));
  WriteU32(b, kOffInterfaceVersion, 3);
  WriteU32(b, kOffUpdateCounter, 1);
  WriteI32(b, kOffGameState, kGameRunning);
  WriteText(b, kMapNameSlot, "Winter Coast");
  WriteText(b, kPlayerModelSlot, "Unassigned");
  WriteI32(b, kOffSpeed, 123);
  WriteF32(b, kOffSteering, 0.456f);
  WriteF32(b, kOffThrottle, 0.006f);
  WriteF32(b, kOffRumbleIntensity, 0.004f);
  WriteText(b, kPlayerNameSlot, "Ann");
  WriteText(b, kPlayerTrigramSlot, "fra");
  WriteText(b, kPlayerSuffixSlot, "12");
  ProcessSnapshot(pair);
  ASSERT_TRUE(DrawStatusFrame());
  EXPECT_EQ(StatusText(0), L"Game: Running");
  EXPECT_EQ(StatusText(2), L"Winter Coast");
  EXPECT_EQ(StatusText(7), L"\t123 km/h");
  EXPECT_EQ(StatusTip(7), L"123 km/h");
  EXPECT_EQ(StatusText(14), L"Ann FRA 12");
  EXPECT_EQ(SendMessageW(SteeringGauge, TBM_GETPOS, 0, 0), 45);
  EXPECT_EQ(SendMessageW(SteeringGauge, TBM_GETSELEND, 0, 0), 45);
  EXPECT_EQ(SendMessageW(ThrottleGauge, PBM_GETPOS, 0, 0), 1);
  EXPECT_EQ(SendMessageW(RumbleGauge, PBM_GETPOS, 0, 0), 0);

  // Without the gauges the read-outs fall back to text in their parts.
  StatusBarView.steering = StatusBarView.throttle = StatusBarView.rumble = nullptr;
  WriteU32(b, kOffUpdateCounter, 2);
  WriteF32(b, kOffSteering, 0.46f);
  WriteF32(b, kOffThrottle, 0.5f);
  WriteF32(b, kOffRumbleIntensity, 1.0f);
  ProcessSnapshot(pair);
  ASSERT_TRUE(DrawStatusFrame());
  StatusBarView.steering = SteeringGauge;
  StatusBarView.throttle = ThrottleGauge;
  StatusBarView.rumble = RumbleGauge;
  EXPECT_EQ(StatusText(10), L"\tSteering:  46 %");
  EXPECT_EQ(StatusText(11), L"\tThrottle:  50 %");
  EXPECT_EQ(StatusText(12), L"\tRumble: 100 %");
}

}  // namespace
