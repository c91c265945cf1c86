// Cost of the best-time highlighting on a race table of 1000 rows x 60 columns on the real
// list view, shown in a window, against the same table with Highlight Best Times off:
//   - a full redraw of the visible rows (every cell asked for its colours when on);
//   - one checkpoint of the race being driven: its cells written (with their autofit) and
//     the changed cells painted;
//   - the work at a finish: the best times and every mark worked out again over all rows.
// Prints the median of many samples for each; the on and off samples are taken in turns, so
// that the load of a shared machine falls on both alike.
#include <cstdio>
#include <vector>

#include "base/settings_values.h"
#include "bench_table.h"
#include "table/best_times.h"
#include "table/win32/best_time_drawing.h"

namespace {

constexpr int kRows = 1000;
constexpr int kSamples = 60;
constexpr int kCheckpoints = (kBenchColumns - 1) / 3;

// The parent hands the list view's custom draw to the program's own handler.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == NM_CUSTOMDRAW)
    return ColourRaceTableCells(reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND CreateShownParent() {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = ParentProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"HighlightBench";
  RegisterClassW(&windowClass);
  return CreateWindowExW(0, L"HighlightBench", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1220, 720, nullptr,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Checkpoint k of `race`, with the numbers kept, as the recorder writes it.
void WriteCheckpoint(ListViewTable& table, int race, int k) {
  const int32_t sector = 9000 + (race * 37 + k * 101) % 4000;
  const int32_t time = k * 11000 + (race * 53 + k) % 3000;
  char16_t title[kCellUnits];
  char16_t text[kCellUnits];
  NoteCheckpoint(k, sector, time);
  FormatText(title, kCellUnits, u"Sector %d", k);
  FormatRaceTime(text, sector);
  SetRaceValueCell(&table, race, title, text, CellValue{TimeKind::Sector, k, sector});
  FormatText(title, kCellUnits, u"CP %d", k);
  FormatRaceTime(text, time);
  SetRaceValueCell(&table, race, title, text, CellValue{TimeKind::Checkpoint, k, time});
  FormatText(title, kCellUnits, u"Speed CP%d", k);
  FormatText(text, kCellUnits, u"%d km/h", 100 + (race * 11 + k) % 250);
  SetRaceCell(&table, race, title, text);
}

void WriteRace(ListViewTable& table, int race) {
  const int row = AddRaceRow(&table, race);
  StartRunningRace(&table, row);
  for (int k = 1; k <= kCheckpoints; ++k) WriteCheckpoint(table, race, k);
  const int32_t raceTime = kCheckpoints * 11000 + (race * 53) % 3000;
  char16_t text[kCellUnits];
  FormatRaceTime(text, raceTime);
  SetRaceValueCell(&table, race, u"Race Time", text, CellValue{TimeKind::RaceTime, 0, raceTime});
  const int32_t topSpeed = 250 + race % 90;
  FormatText(text, kCellUnits, u"%d km/h", topSpeed);
  SetRaceValueCell(&table, race, u"Top Speed", text, CellValue{TimeKind::TopSpeed, 0, topSpeed});
  EndRunningRace(&table, true, raceTime);
}

void Paint(HWND list) { RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }

double Microseconds(LARGE_INTEGER from, LARGE_INTEGER to) { return Seconds(from, to) * 1e6; }

}  // namespace

int wmain() {
  HWND parent = CreateShownParent();
  if (!parent) return 1;
  ListViewTable table;
  table.listView = CreateBenchList(parent);
  ColumnCursor = 0;
  for (int race = 1; race < kRows; ++race) WriteRace(table, race);

  // The race being driven fills the last row, one checkpoint per sample.
  AddRaceRow(&table, kRows);
  StartRunningRace(&table, kRows - 1);
  SendMessageW(table.listView, LVM_ENSUREVISIBLE, kRows - 1, FALSE);
  Paint(table.listView);

  std::vector<double> redraw[2], checkpoint[2], refresh;
  int k = 0;
  for (int sample = 0; sample < kSamples; ++sample) {
    for (int on = 0; on <= 1; ++on) {
      Settings.HighlightBestTimes = uint32_t(on);
      LARGE_INTEGER from = BenchNow();
      Paint(table.listView);
      redraw[on].push_back(Microseconds(from, BenchNow()));

      // A checkpoint of the running race, the last row, which the list view shows.
      k = k % kCheckpoints + 1;
      if (k == 1) {
        // A new lap of checkpoints: the running race starts its row over, untimed.
        ColumnCursor = 1;
      }
      from = BenchNow();
      WriteCheckpoint(table, kRows, k);
      UpdateWindow(table.listView);
      checkpoint[on].push_back(Microseconds(from, BenchNow()));
    }
    LARGE_INTEGER from = BenchNow();
    RefreshBestTimes(&table);
    refresh.push_back(Microseconds(from, BenchNow()));
    Paint(table.listView);
  }
  std::printf("%dx%d table, median of %d:\n", kRows, kBenchColumns, kSamples);
  std::printf("  full redraw of the visible rows: off %.0f us, on %.0f us, ratio %.2f\n", Median(redraw[0]),
              Median(redraw[1]), Median(redraw[1]) / Median(redraw[0]));
  std::printf("  one checkpoint written and painted: off %.0f us, on %.0f us, ratio %.2f\n", Median(checkpoint[0]),
              Median(checkpoint[1]), Median(checkpoint[1]) / Median(checkpoint[0]));
  std::printf("  best times worked out again over all rows (a finish, a deletion): %.0f us\n", Median(refresh));
  DestroyWindow(parent);
  return 0;
}
