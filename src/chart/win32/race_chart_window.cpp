/*
 * Runs the window that compares two races, with its state in the global RaceChart, shared by both
 * window procedures and the public functions. A choice in a picker goes through LoadChosenRaces,
 * where the source fills the races, and LayOutRaces, which prepares the data, the notice and the
 * view and marks the bitmap stale. Drawing waits for the panes' WM_PAINT, or for a copy or save,
 * and the cursor is painted on the screen over the finished bitmap. While the race under way is
 * chosen, a timer takes in its growth. The source must be set before the window is created, and
 * WM_DESTROY empties the state again.
 */
#include "chart/win32/race_chart_window.h"

#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/file_names.h"
#include "chart/chart_readout.h"
#include "chart/win32/chart_image.h"
#include "resource.h"
#include "table/win32/file_work.h"

// One window at a time: OpenRaceChart brings an open one forward instead of making a second.
RaceChartState RaceChart;

static const wchar_t kChartClass[] = L"LapscopeRaceChart";
static const wchar_t kPanesClass[] = L"LapscopeRaceChartPanes";

static const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
// Pixels at 96 dpi turned into those of the window's monitor: 8 becomes 12 at 144 dpi.
// RaceChart.dpi must be set first.
static int Scaled(int pixelsAt96) { return MulDiv(pixelsAt96, RaceChart.dpi, 96); }

static int WindowDpi(HWND window) {
  // The call gives 0 for a window it does not accept; 96 then keeps the sizes from scaling to
  // nothing.
  const UINT dpi = GetDpiForWindow(window);
  return dpi ? int(dpi) : 96;
}

// ---- The races ----

static int PickerSelection(HWND picker) {
  const LRESULT selected = SendMessageW(picker, CB_GETCURSEL, 0, 0);
  // With nothing selected, the first entry counts as chosen.
  return selected == CB_ERR ? 0 : int(selected);
}

static void AddPickerEntry(HWND picker, const std::u16string& name) {
  SendMessageW(picker, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(name)));
}

// The pickers' entries again (the table gains and loses rows while the chart is open); each
// keeps its position when it still has one.
static void FillPickers() {
  ChartSource& source = *RaceChart.source;
  const int rows = source.RowCount();
  for (HWND picker : {RaceChart.racePicker, RaceChart.referencePicker}) {
    // Read before the reset below, which clears the selection with the entries.
    const int selected = PickerSelection(picker);
    SendMessageW(picker, WM_SETREDRAW, FALSE, 0);
    SendMessageW(picker, CB_RESETCONTENT, 0, 0);
    // The fixed entries come before the rows, in an order that must match the entry constants:
    // LoadChosenRaces tells the entries apart by their index alone.
    if (picker == RaceChart.racePicker) {
      AddPickerEntry(picker, u"Race under way");
    } else {
      AddPickerEntry(picker, u"Personal Best");
      AddPickerEntry(picker, u"Session Best");
    }
    for (int row = 0; row < rows; ++row) AddPickerEntry(picker, source.RowName(row));
    const int count = int(SendMessageW(picker, CB_GETCOUNT, 0, 0));
    // When the list has shrunk, the last entry is taken: position 5 in a list that now has 4
    // entries becomes 3.
    SendMessageW(picker, CB_SETCURSEL, WPARAM(std::min(selected, count - 1)), 0);
    SendMessageW(picker, WM_SETREDRAW, TRUE, 0);
  }
}

// Reads the choices from the pickers, so these must be set before. Both races are emptied first,
// so that nothing of the earlier choice remains. The reference picker has two fixed entries, so
// its index 4 is row 2 of the table.
static void LoadChosenRaces() {
  ChartSource& source = *RaceChart.source;
  const int race = PickerSelection(RaceChart.racePicker);
  RaceChart.race = ChartRace{};
  if (race == kRaceUnderWayEntry) {
    source.LoadRaceUnderWay(RaceChart.race);
  } else {
    source.LoadRow(race - kRaceRowsFrom, RaceChart.race);
  }
  const int reference = PickerSelection(RaceChart.referencePicker);
  RaceChart.reference = ChartRace{};
  if (reference == kPersonalBestEntry) {
    source.LoadPersonalBest(RaceChart.reference);
  } else if (reference == kSessionBestEntry) {
    source.LoadSessionBest(RaceChart.reference);
  } else {
    source.LoadRow(reference - kReferenceRowsFrom, RaceChart.reference);
  }
}

static void ShowReadout() {
  if (RaceChart.readout) SetWindowTextW(RaceChart.readout, Wide(RaceChartReadout()));
}

// Draws nothing itself: several changes before the next paint cost one drawing. The panes are not
// erased, as the bitmap covers them.
static void Redraw() {
  RaceChart.stale = true;
  if (RaceChart.panes) InvalidateRect(RaceChart.panes, nullptr, FALSE);
}

// Lays the two races out again, and draws them.
static void LayOutRaces(bool keepView) {
  PrepareChart(RaceChart.race, &RaceChart.reference, RaceChart.data);
  RaceChart.notice.clear();
  // Both races may have something to say, one below the other.
  for (const ChartRace* race : {&RaceChart.race, &RaceChart.reference}) {
    const std::u16string notice = TraceNotice(*race);
    if (notice.empty()) continue;
    if (!RaceChart.notice.empty()) RaceChart.notice += u"\r\n";
    RaceChart.notice += notice;
  }
  // The race under way grows while it is watched: a stretch zoomed in on stays in view.
  const ChartView before = RaceChart.view;
  ShowWholeCourse(RaceChart.view, RaceChart.data.length);
  // A view of 200 m from 500 m on a course of 1000 m is put back when the course grows to 1200 m.
  // A view that showed the whole course is not, and so takes in the new length.
  if (keepView && before.span < before.length) {
    RaceChart.view.start = before.start;
    RaceChart.view.span = before.span;
    PanView(RaceChart.view, 0);
  }
  // Another choice of races drops the cursor, and the read-out stays blank until the mouse or an
  // arrow key sets it again.
  if (!keepView) RaceChart.hasCursor = false;
  // The race under way grows: its chart takes in the new samples a few times a second.
  const bool live = PickerSelection(RaceChart.racePicker) == kRaceUnderWayEntry;
  // A running timer is left alone, since setting it again would restart its interval.
  if (live && !RaceChart.liveTimer) RaceChart.liveTimer = SetTimer(RaceChart.window, 1, kLiveChartMs, nullptr);
  if (!live && RaceChart.liveTimer) {
    KillTimer(RaceChart.window, RaceChart.liveTimer);
    RaceChart.liveTimer = 0;
  }
  ShowReadout();
  Redraw();
}

void ReloadRaceChart(bool keepView) {
  // ForgetRaceChart clears the source, so without a window this does nothing.
  if (!RaceChart.source) return;
  LoadChosenRaces();
  LayOutRaces(keepView);
}

// The race under way, a few times a second: laid out again only when it drove on. When a new
// race began (or none is under way) both races are read again, since the one that ended may
// have become the best.
static void RefreshLiveRace() {
  if (!RaceChart.source) return;
  // Loaded beside the race on show, which is needed for the comparison.
  ChartRace race;
  RaceChart.source->LoadRaceUnderWay(race);
  const ChartRace& shown = RaceChart.race;
  // The checkpoint times are compared as well, so that one arriving without a new sample still
  // shows.
  if (race.found == shown.found && race.samples.size() == shown.samples.size() &&
      race.checkpointTimes == shown.checkpointTimes)
    return;
  // Samples are added as a race goes on, so fewer than before, say 40 after 900, mean that another
  // one has begun.
  if (!race.found || !shown.found || race.samples.size() < shown.samples.size()) {
    ReloadRaceChart(true);
    return;
  }
  // The same race has grown: it alone is replaced, and the reference already loaded is laid out
  // with it again.
  RaceChart.race = std::move(race);
  LayOutRaces(true);
}

std::u16string RaceChartReadout() {
  // An empty text also blanks the control, since ShowReadout passes on whatever comes from here.
  if (!RaceChart.hasCursor) return u"";
  ChartReadout readout;
  ReadOutAt(RaceChart.data, RaceChart.race.name, RaceChart.reference.name, RaceChart.cursor, readout);
  return ReadoutText(readout);
}

// ---- Drawing ----

void RenderRaceChart() {
  RECT client = {};
  if (!RaceChart.panes || !GetClientRect(RaceChart.panes, &client)) return;
  // A failure returns with `stale` still set, so the next paint tries again.
  if (!RaceChart.bitmap.Fit(client.right, client.bottom)) return;
  ChartPicture picture;
  picture.data = &RaceChart.data;
  picture.view = RaceChart.view;
  picture.raceName = RaceChart.race.name;
  picture.referenceName = RaceChart.reference.name;
  picture.notice = RaceChart.notice;
  picture.dpi = RaceChart.dpi;
  picture.font = RaceChart.font;
  picture.colors = RaceChart.colors;
  DrawChart(RaceChart.bitmap, picture, RaceChart.scratch);
  // DrawChart keeps its layout to itself, so it is worked out again from the same size, dpi and
  // text height. The cursor's line and the mouse positions depend on its matching the picture.
  LayOutChart(client.right, client.bottom, RaceChart.dpi, ChartTextHeight(RaceChart.bitmap.Dc(), RaceChart.font),
              RaceChart.layout);
  RaceChart.stale = false;
}

// ---- The panes: mouse and keys ----

static double ColumnAt(int x) { return double(x - RaceChart.layout.left); }
static double DistanceAt(int x) {
  return ColumnDistance(RaceChart.view, ColumnAt(x), std::max(1, PlotWidth(RaceChart.layout)));
}
// A view of 1000 m over 500 columns gives 2 m. A plot without width counts as one column, which
// avoids a division by zero.
static double MetresPerColumn() { return RaceChart.view.span / std::max(1, PlotWidth(RaceChart.layout)); }

static void SetCursorAt(double distance) {
  RaceChart.hasCursor = RaceChart.data.length > 0;
  // Held to the course: on one of 1200 m, a mouse at 1250 m sets the cursor at 1200 m. An empty
  // course has no cursor, though its position becomes 0.
  RaceChart.cursor = std::clamp(distance, 0.0, RaceChart.data.length);
  ShowReadout();
  // The chart stays as drawn: the cursor goes over it.
  if (RaceChart.panes) InvalidateRect(RaceChart.panes, nullptr, FALSE);
}

static void Zoom(double factor, double anchor) {
  ZoomView(RaceChart.view, factor, anchor);
  Redraw();
}

// Keeps the cursor in view after it moved by keys.
static void FollowCursor() {
  ChartView& view = RaceChart.view;
  const double start = view.start;
  // Pans just far enough: with 200 to 400 m in view and the cursor at 410 m, the view moves on by
  // 10 m.
  if (RaceChart.cursor < view.start) PanView(view, RaceChart.cursor - view.start);
  if (RaceChart.cursor > view.start + view.span) PanView(view, RaceChart.cursor - view.start - view.span);
  // When the view stayed, the repaint that SetCursorAt asked for is enough.
  if (view.start != start) Redraw();
}

static void CopyChart() {
  // A change may still be waiting for its paint, and the copy has to show it. The cursor's line is
  // not in the bitmap and so not in the copy.
  if (RaceChart.stale) RenderRaceChart();
  CopyChartToClipboard(RaceChart.window, RaceChart.bitmap);
}

// True means the key was used; for any other, PanesProc goes on to the default handling.
static bool PanesKey(WPARAM key) {
  const bool control = GetKeyState(VK_CONTROL) < 0;
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT: {
      if (RaceChart.data.length <= 0) return true;
      // Without a cursor, the first press just places one in the middle of the view. After that a
      // press moves it one column, or ten with Ctrl: at 2 m a column, Right goes from 300 m to 302
      // m and Ctrl+Right to 320 m.
      const double start = RaceChart.hasCursor ? RaceChart.cursor : RaceChart.view.start + RaceChart.view.span / 2;
      const double step = (key == VK_LEFT ? -1 : 1) * (control ? 10 : 1) * MetresPerColumn();
      SetCursorAt(RaceChart.hasCursor ? start + step : start);
      FollowCursor();
      return true;
    }
    case VK_ADD:
    case VK_OEM_PLUS:
    case VK_SUBTRACT:
    case VK_OEM_MINUS: {
      // Zooms around the cursor, or around the middle of the view when there is none.
      const double anchor = RaceChart.hasCursor ? RaceChart.cursor : RaceChart.view.start + RaceChart.view.span / 2;
      Zoom(key == VK_ADD || key == VK_OEM_PLUS ? kZoomStep : 1 / kZoomStep, anchor);
      return true;
    }
    case VK_HOME:
      ShowWholeCourse(RaceChart.view, RaceChart.data.length);
      Redraw();
      return true;
    case 'C':
      if (!control) return false;
      CopyChart();
      return true;
    default:
      return false;
  }
}

static LRESULT CALLBACK PanesProc(HWND panes, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(panes, &paint);
      RECT client = {};
      GetClientRect(panes, &client);
      // The size is compared too, so that a bitmap that does not fit the panes is not copied.
      if (RaceChart.stale || RaceChart.bitmap.Width() != client.right || RaceChart.bitmap.Height() != client.bottom)
        RenderRaceChart();
      if (RaceChart.bitmap.Dc()) BitBlt(dc, 0, 0, client.right, client.bottom, RaceChart.bitmap.Dc(), 0, 0, SRCCOPY);
      // Painted after the copy and onto the window alone, so the next paint wipes the old line by
      // copying the bitmap again.
      if (RaceChart.hasCursor)
        DrawChartCursor(dc, RaceChart.layout, RaceChart.view, RaceChart.cursor, RaceChart.dpi, RaceChart.colors.text);
      if (GetFocus() == panes) DrawFocusRect(dc, &client);
      EndPaint(panes, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      // Says the background is done: erasing it before the bitmap is copied over would make the
      // panes flicker.
      return 1;
    case WM_SIZE:
      Redraw();
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(panes, nullptr, FALSE);
      return 0;
    case WM_GETDLGCODE:
      // IsDialogMessageW would otherwise use the arrow keys to move between controls, and they
      // would not reach PanesKey.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_MOUSEMOVE:
      if (RaceChart.dragging) {
        // The wanted start is counted from where the drag began, less what earlier moves already
        // did. At 2 m a column, with the view at 500 m when the button went down, 30 columns to
        // the right want 440 m; if the view is at 460 m by now, the pan is -60 + 40 = -20 m.
        PanView(RaceChart.view, -(GET_X_LPARAM(lParam) - RaceChart.dragFrom) * MetresPerColumn() +
                                    (RaceChart.dragViewStart - RaceChart.view.start));
        Redraw();
      }
      // Comes after the pan, so that the distance is read from the moved view.
      SetCursorAt(DistanceAt(GET_X_LPARAM(lParam)));
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(panes);
      // With the capture, the drag goes on and its end is noticed when the mouse leaves the panes.
      SetCapture(panes);
      RaceChart.dragging = true;
      RaceChart.dragFrom = GET_X_LPARAM(lParam);
      RaceChart.dragViewStart = RaceChart.view.start;
      return 0;
    case WM_LBUTTONUP:
      if (RaceChart.dragging) ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:
      // The one place where a drag ends: ReleaseCapture above leads here, and so does another
      // window taking the capture.
      RaceChart.dragging = false;
      return 0;
    case WM_LBUTTONDBLCLK:
      ShowWholeCourse(RaceChart.view, RaceChart.data.length);
      Redraw();
      return 0;
    case WM_MOUSEWHEEL: {
      POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // The wheel message gives the mouse in screen coordinates, unlike the other mouse messages
      // here.
      ScreenToClient(panes, &at);
      // A notch counts 120, and finer wheels send parts of it: 60 gives the square root of the
      // step, so two halves make one whole. Turning back gives the inverse factor.
      Zoom(std::pow(kZoomStep, GET_WHEEL_DELTA_WPARAM(wParam) / double(WHEEL_DELTA)), DistanceAt(at.x));
      return 0;
    }
    case WM_KEYDOWN:
      if (PanesKey(wParam)) return 0;
      break;
  }
  return DefWindowProcW(panes, message, wParam, lParam);
}

// ---- The window ----

// Back to no window: its handles, races and picture go, and its font is freed.
static void ForgetRaceChart() {
  // The timer must have been killed before this runs, since here its id is merely forgotten.
  // WM_DESTROY does so, and saves the placement before the source goes.
  if (RaceChart.font) DeleteObject(RaceChart.font);
  RaceChart.font = nullptr;
  RaceChart.window = RaceChart.racePicker = RaceChart.referencePicker = RaceChart.saveButton = nullptr;
  RaceChart.readout = RaceChart.panes = RaceChart.labels[0] = RaceChart.labels[1] = nullptr;
  RaceChart.source = nullptr;
  RaceChart.race = RaceChart.reference = ChartRace{};
  RaceChart.data = ChartData{};
  RaceChart.view = ChartView{};
  RaceChart.notice.clear();
  RaceChart.hasCursor = RaceChart.dragging = false;
  RaceChart.liveTimer = 0;
  RaceChart.bitmap.Release();
  // Makes the first paint of the next window render its own picture.
  RaceChart.stale = true;
}

static void SetFonts() {
  HFONT font = CreateChartFont(RaceChart.dpi);
  // On failure the controls and the chart keep the font they have.
  if (!font) return;
  for (HWND control : {RaceChart.labels[0], RaceChart.racePicker, RaceChart.labels[1], RaceChart.referencePicker,
                       RaceChart.saveButton, RaceChart.readout}) {
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  // Deleted after the controls have the new one, because a control uses the handle it was given
  // and makes no copy.
  if (RaceChart.font) DeleteObject(RaceChart.font);
  RaceChart.font = font;
  Redraw();
}

static int TextWidth(HWND control, const wchar_t* text) {
  HDC dc = GetDC(control);
  // A DC fresh from GetDC does not have the control's font, so it is selected for the measuring
  // and taken out again before the release.
  HGDIOBJ previous = SelectObject(dc, RaceChart.font);
  SIZE size = {};
  GetTextExtentPoint32W(dc, text, lstrlenW(text), &size);
  SelectObject(dc, previous);
  ReleaseDC(control, dc);
  return size.cx;
}

// The pickers and the button in a row along the top, the read-out's three lines below them,
// the panes in the rest.
static void LayOut(int width, int height) {
  // The panes are created last, so before they exist the controls are not ready to be placed.
  if (!RaceChart.panes) return;
  const int margin = Scaled(8);
  const int space = Scaled(6);
  HDC dc = GetDC(RaceChart.window);
  const int textHeight = ChartTextHeight(dc, RaceChart.font);
  ReleaseDC(RaceChart.window, dc);
  // At 96 dpi with text 15 pixels high, the row is 25 high, the read-out starts at 8 + 25 + 6 = 39
  // and takes 45, and the panes begin at 39 + 45 + 6 = 90.
  const int rowHeight = textHeight + Scaled(10);
  const int pickerWidth = Scaled(200);
  int x = margin;
  const wchar_t* labels[2] = {L"&Race:", L"C&ompared with:"};
  HWND pickers[2] = {RaceChart.racePicker, RaceChart.referencePicker};
  for (int i = 0; i < 2; ++i) {
    const int labelWidth = TextWidth(RaceChart.labels[i], labels[i]) + Scaled(2);
    MoveWindow(RaceChart.labels[i], x, margin + (rowHeight - textHeight) / 2, labelWidth, textHeight, TRUE);
    x += labelWidth + space;
    // A drop-down list's height includes its list.
    MoveWindow(pickers[i], x, margin, pickerWidth, rowHeight + Scaled(240), TRUE);
    x += pickerWidth + 2 * space;
  }
  const int buttonWidth = TextWidth(RaceChart.saveButton, L"Save Chart As...") + Scaled(24);
  MoveWindow(RaceChart.saveButton, x, margin, buttonWidth, rowHeight, TRUE);
  const int readoutTop = margin + rowHeight + space;
  const int readoutHeight = 3 * textHeight;
  MoveWindow(RaceChart.readout, margin, readoutTop, std::max(0, width - 2 * margin), readoutHeight, TRUE);
  const int panesTop = readoutTop + readoutHeight + space;
  // A window lower than the rows above leaves the panes a height of 0, not a negative one.
  MoveWindow(RaceChart.panes, 0, panesTop, width, std::max(0, height - panesTop), TRUE);
}

static void RelayOut() {
  RECT client = {};
  GetClientRect(RaceChart.window, &client);
  LayOut(client.right, client.bottom);
}

// Made without a size, which LayOut gives it later. For a child window the menu parameter carries
// the id that WM_COMMAND then reports.
static HWND CreateControl(const wchar_t* className, const wchar_t* text, DWORD style, int id) {
  return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, RaceChart.window,
                         reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
}

// The order of creation is the Tab order, and a label's access key goes to the control that
// follows it, so each picker must come right after its label. The panes' class must be registered
// by now.
static bool CreateControls() {
  RaceChart.labels[0] = CreateControl(L"STATIC", L"&Race:", SS_LEFT, IDC_CHART_RACE_LABEL);
  RaceChart.racePicker =
      CreateControl(L"COMBOBOX", L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, IDC_CHART_RACE);
  RaceChart.labels[1] = CreateControl(L"STATIC", L"C&ompared with:", SS_LEFT, IDC_CHART_REFERENCE_LABEL);
  RaceChart.referencePicker =
      CreateControl(L"COMBOBOX", L"", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, IDC_CHART_REFERENCE);
  RaceChart.saveButton = CreateControl(L"BUTTON", L"&Save Chart As...", WS_TABSTOP | BS_PUSHBUTTON, IDC_CHART_SAVE);
  RaceChart.readout = CreateControl(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, IDC_CHART_READOUT);
  RaceChart.panes = CreateControl(kPanesClass, L"", WS_TABSTOP, IDC_CHART_PANES);
  return RaceChart.labels[0] && RaceChart.racePicker && RaceChart.labels[1] && RaceChart.referencePicker &&
         RaceChart.saveButton && RaceChart.readout && RaceChart.panes;
}

static void ProposeFileName(wchar_t (&file)[kPathUnits]) {
  char16_t name[kPathUnits];
  const std::u16string proposed = RaceChart.race.name + u" against " + RaceChart.reference.name;
  // Four units of the buffer stay free, as many as ".png" takes.
  const size_t n = MakeSafeFileName(proposed.c_str(), name, kPathUnits - 4);
  for (size_t i = 0; i < n; ++i) file[i] = wchar_t(name[i]);
  file[n] = 0;
}

bool SaveRaceChartAs(const wchar_t* path) {
  // The file must show the present state even if the panes have not been painted since the last
  // change.
  if (RaceChart.stale) RenderRaceChart();
  const DWORD error = SaveChartPng(RaceChart.bitmap, path);
  if (error == ERROR_SUCCESS) return true;
  const std::wstring text = FileFailureText(L"The chart could not be saved as", path, error);
  MessageBoxW(RaceChart.window, text.c_str(), L"Save Chart As", MB_OK | MB_ICONERROR);
  return false;
}

static void SaveChartCommand() {
  wchar_t file[kPathUnits] = {};
  ProposeFileName(file);
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = RaceChart.window;
  // A text and its pattern, then an empty string to end the list: the written zero and the
  // literal's own make that end.
  dialog.lpstrFilter = L"PNG image (*.png)\0*.png\0";
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file;
  dialog.nMaxFile = kPathUnits;
  // OFN_NOCHANGEDIR keeps the program's current directory where it was, whichever folder the user
  // goes to.
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  dialog.lpstrDefExt = L"png";
  // Told before the call: the file dialog need not say when it goes idle.
  if (RaceChart.source) RaceChart.source->ModalLoopBegins();
  // A cancelled dialog returns false as well, and nothing is written.
  if (GetSaveFileNameW(&dialog)) SaveRaceChartAs(file);
}

static LRESULT CALLBACK ChartProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      // This runs inside CreateWindowExW, before OpenRaceChart has the handle. The controls need
      // the window as their parent, and the font needs the dpi.
      RaceChart.window = window;
      RaceChart.dpi = WindowDpi(window);
      RaceChart.colors = CurrentChartColors();
      // -1 makes CreateWindowExW fail, and OpenRaceChart then returns null.
      if (!CreateControls()) return -1;
      SetFonts();
      FillPickers();
      return 0;
    case WM_DESTROY: {
      WINDOWPLACEMENT placement = {};
      placement.length = sizeof placement;
      // Must come before ForgetRaceChart, which drops the source.
      if (RaceChart.source && GetWindowPlacement(window, &placement)) RaceChart.source->SavePlacement(placement);
      if (RaceChart.liveTimer) KillTimer(window, RaceChart.liveTimer);
      ForgetRaceChart();
      return 0;
    }
    case WM_SIZE:
      LayOut(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
      // The limits are in the monitor's pixels: 720 by 540 at 144 dpi.
      limits->ptMinTrackSize = {Scaled(480), Scaled(360)};
      return 0;
    }
    case WM_CTLCOLORSTATIC:
      // The read-out and the labels on the window's own background.
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
      SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_CHART_RACE:
        case IDC_CHART_REFERENCE:
          // Filled again as the list opens, so that it offers the rows of this moment.
          if (HIWORD(wParam) == CBN_DROPDOWN) FillPickers();
          if (HIWORD(wParam) == CBN_SELCHANGE) ReloadRaceChart(false);
          return 0;
        case IDC_CHART_SAVE:
          SaveChartCommand();
          return 0;
      }
      break;
    case WM_TIMER:
      if (wParam == RaceChart.liveTimer) RefreshLiveRace();
      return 0;
    case WM_ENTERMENULOOP:
    case WM_ENTERSIZEMOVE:
    case WM_ENTERIDLE:  // a dialog or message box the window owns has gone idle
      if (RaceChart.source) RaceChart.source->ModalLoopBegins();
      return 0;
    // PanesProc answers the message itself. Left to the default handling there, it would go up to
    // this window again and round in a circle.
    case WM_MOUSEWHEEL:
      // The wheel zooms wherever the focus is, around the mouse.
      return SendMessageW(RaceChart.panes, message, wParam, lParam);
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
    case WM_THEMECHANGED:
      // The colours are part of the bitmap's pixels, so the chart has to be drawn again to take on
      // new ones.
      RaceChart.colors = CurrentChartColors();
      Redraw();
      InvalidateRect(window, nullptr, TRUE);
      break;
    case WM_DPICHANGED: {
      // Per-monitor aware: the text and the chart take the new monitor's density.
      RaceChart.dpi = HIWORD(wParam) ? int(HIWORD(wParam)) : 96;
      // The font comes before the layout, which measures its texts with it.
      SetFonts();
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      if (suggested)
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      // Needed even when the window's size stays the same and no WM_SIZE arrives.
      RelayOut();
      return 0;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

static bool RegisterClasses() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW chart = {};
  chart.cbSize = sizeof chart;
  // A class outlives its window, so a second opening finds it registered and leaves it as it is.
  if (!GetClassInfoExW(instance, kChartClass, &chart)) {
    chart.lpfnWndProc = ChartProc;
    chart.hInstance = instance;
    chart.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    chart.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    chart.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP));
    chart.lpszClassName = kChartClass;
    if (!RegisterClassExW(&chart)) return false;
  }
  WNDCLASSEXW panes = {};
  panes.cbSize = sizeof panes;
  if (!GetClassInfoExW(instance, kPanesClass, &panes)) {
    // Without this style Windows sends no WM_LBUTTONDBLCLK, and a double click could not bring
    // back the whole course.
    panes.style = CS_DBLCLKS;
    panes.lpfnWndProc = PanesProc;
    panes.hInstance = instance;
    panes.hCursor = LoadCursorW(nullptr, IDC_CROSS);
    panes.lpszClassName = kPanesClass;
    if (!RegisterClassExW(&panes)) return false;
  }
  return true;
}

static void ChooseRow(int row) {
  if (row < 0) return;
  // Setting the selection by message sends no CBN_SELCHANGE, so the caller has to reload the
  // chart.
  SendMessageW(RaceChart.racePicker, CB_SETCURSEL, WPARAM(row + kRaceRowsFrom), 0);
}

HWND OpenRaceChart(ChartSource& source, int row) {
  if (RaceChart.window) {
    RaceChart.source = &source;
    // A negative row leaves the open chart as it is, with its races, view and cursor.
    if (row >= 0) {
      // The list may date from before the row was added, and a row it lacks could not be selected.
      FillPickers();
      ChooseRow(row);
      ReloadRaceChart(false);
    }
    if (IsIconic(RaceChart.window)) ShowWindow(RaceChart.window, SW_RESTORE);
    SetForegroundWindow(RaceChart.window);
    return RaceChart.window;
  }
  if (!RegisterClasses()) return nullptr;
  // Set before the window is made, because WM_CREATE already fills the pickers from it.
  RaceChart.source = &source;
  HWND window = CreateWindowExW(0, kChartClass, L"Race Chart - Lapscope", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  if (!window) {
    // Also takes back the source set above, in case creation failed before WM_CREATE.
    ForgetRaceChart();
    return nullptr;
  }
  WINDOWPLACEMENT placement = {};
  placement.length = sizeof placement;
  if (source.LoadPlacement(placement)) {
    // Shows the window too, in the state the placement names.
    SetWindowPlacement(window, &placement);
  } else {
    // The default: most of a usual screen at the window's density.
    SetWindowPos(window, nullptr, 0, 0, Scaled(960), Scaled(720), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(window, SW_SHOWNORMAL);
  }
  // The defaults first; ChooseRow then replaces the race when a row was asked for.
  SendMessageW(RaceChart.racePicker, CB_SETCURSEL, kRaceUnderWayEntry, 0);
  SendMessageW(RaceChart.referencePicker, CB_SETCURSEL, kPersonalBestEntry, 0);
  ChooseRow(row);
  ReloadRaceChart(false);
  RelayOut();
  SetForegroundWindow(window);
  return window;
}

void CloseRaceChart() {
  // WM_DESTROY arrives within this call and empties the state, so a second call finds no window
  // and does nothing.
  if (RaceChart.window) DestroyWindow(RaceChart.window);
}

// For the message loop: true means the message has been dealt with and must not be translated or
// dispatched again.
bool IsRaceChartMessage(MSG& message) {
  HWND window = RaceChart.window;
  if (!window || !message.hwnd || (message.hwnd != window && !IsChild(window, message.hwnd))) return false;
  // Ctrl+C copies the chart from the pickers and the button too; the panes see to it themselves in
  // PanesKey.
  if (message.message == WM_KEYDOWN && message.wParam == 'C' && GetKeyState(VK_CONTROL) < 0 &&
      message.hwnd != RaceChart.panes) {
    CopyChart();
    return true;
  }
  // Gives the window a dialog's keys: Tab between the controls and the labels' access keys.
  return IsDialogMessageW(window, &message) != 0;
}
