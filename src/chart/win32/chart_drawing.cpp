#include "chart/win32/chart_drawing.h"

#include <algorithm>
#include <cmath>

#include "base/format_text.h"
#include "chart/chart_layout.h"
#include "chart/chart_readout.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text goes to the API as it is");
static const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

static COLORREF Mix(COLORREF a, COLORREF b, int percentOfB) {
  auto channel = [&](int shift) {
    const int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    return DWORD((ca * (100 - percentOfB) + cb * percentOfB) / 100) << shift;
  };
  return channel(0) | channel(8) | channel(16);
}

ChartColors CurrentChartColors() {
  HIGHCONTRASTW contrast = {};
  contrast.cbSize = sizeof contrast;
  const bool high = SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
                    (contrast.dwFlags & HCF_HIGHCONTRASTON);
  ChartColors colors;
  colors.background = GetSysColor(COLOR_WINDOW);
  colors.text = GetSysColor(COLOR_WINDOWTEXT);
  if (high) {
    colors.grid = colors.checkpoint = GetSysColor(COLOR_GRAYTEXT);
    colors.race = GetSysColor(COLOR_HIGHLIGHT);
    colors.reference = GetSysColor(COLOR_HOTLIGHT);
  } else {
    colors.grid = Mix(colors.background, colors.text, 18);
    colors.checkpoint = Mix(colors.background, colors.text, 45);
    // Blue and orange: apart for every common kind of colour blindness, and on white or black.
    colors.race = RGB(0, 96, 208);
    colors.reference = RGB(232, 112, 0);
  }
  return colors;
}

HFONT CreateChartFont(int dpi) {
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  LOGFONTW font = {};
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    font = metrics.lfMessageFont;
  } else {
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
  }
  // The metrics are the system's density; the chart's monitor may have another.
  HDC screen = GetDC(nullptr);
  const int systemDpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  font.lfHeight = MulDiv(font.lfHeight, dpi, systemDpi > 0 ? systemDpi : 96);
  font.lfWidth = 0;
  return CreateFontIndirectW(&font);
}

int ChartTextHeight(HDC dc, HFONT font) {
  HGDIOBJ previous = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  return metrics.tmHeight > 0 ? metrics.tmHeight : 13;
}

// A pen for the drawing's length, freed when it ends.
class Pen {
 public:
  Pen(int style, int width, COLORREF colour) : pen_(CreatePen(style, width, colour)) {}
  ~Pen() {
    if (pen_) DeleteObject(pen_);
  }
  Pen(const Pen&) = delete;
  Pen& operator=(const Pen&) = delete;
  HPEN Get() const { return pen_; }

 private:
  HPEN pen_;
};

static void Text(HDC dc, int x, int y, UINT align, const std::u16string& text, COLORREF colour) {
  SetTextColor(dc, colour);
  SetTextAlign(dc, align);
  TextOutW(dc, x, y, Wide(text), int(text.size()));
}

static void HorizontalLine(HDC dc, int left, int right, int y) {
  MoveToEx(dc, left, y, nullptr);
  LineTo(dc, right, y);
}

// Fills rows `from` to `to` (either order) of column x, `thickness` pixels wide, within the
// pane's rows and the plot's columns.
static void FillSpan(uint32_t* bits, int stride, int x, int from, int to, int thickness, int top, int bottom,
                     int left, int right, uint32_t pixel) {
  if (from > to) std::swap(from, to);
  to += thickness - 1;
  from = std::max(from, top);
  to = std::min(to, bottom - 1);
  for (int dx = 0; dx < thickness; ++dx) {
    const int column = x + dx;
    if (column < left || column >= right) continue;
    for (int y = from; y <= to; ++y) bits[size_t(y) * size_t(stride) + size_t(column)] = pixel;
  }
}

// One series of one quantity, reduced to the plot's columns and written straight into the
// bitmap's pixels: in each column one stroke from its lowest to its highest value, and from
// where the column before ended, so the strokes join into a line. Drawn so, a series costs a
// few pixels a column; as GDI lines through every column's four values it cost several
// milliseconds a series under Wine.
// `scratch.columns` holds the column of each of the side's samples.
static void PlotSeries(MemoryBitmap& bitmap, const ChartLayout& layout, const ChartData& data, const ChartSide& side,
                       ChartQuantity quantity, COLORREF colour, int thickness, ChartScratch& scratch) {
  const int pane = PaneOfQuantity(quantity);
  const std::vector<float>& values = side.values[quantity];
  if (!side.drawn || values.size() != scratch.columns.size() || !bitmap.Bits()) return;
  ReduceToColumns(scratch.columns.data(), values.data(), values.size(), scratch.runs);
  const uint32_t pixel = uint32_t(GetRValue(colour)) << 16 | uint32_t(GetGValue(colour)) << 8 | GetBValue(colour);
  uint32_t* bits = bitmap.Bits();
  const int top = layout.paneTop[pane], bottom = layout.paneBottom[pane] - 1;  // above the pane's frame
  const int left = layout.left + 1, right = layout.right;
  auto row = [&](float value) { return ValueRow(layout, pane, data.low[pane], data.high[pane], value); };
  const ColumnRun* previous = nullptr;
  for (const ColumnRun& run : scratch.runs) {
    const int x = layout.left + run.column;
    const int first = row(run.first);
    if (run.joined && previous) {
      // From where the column before ended to where this one starts (further along, or back
      // after a respawn): one step of the straight line in each column between.
      int xa = layout.left + previous->column, ya = row(previous->last), xb = x, yb = first;
      if (xa > xb) {
        std::swap(xa, xb);
        std::swap(ya, yb);
      }
      if (xa == xb) {
        FillSpan(bits, bitmap.Width(), xa, ya, yb, thickness, top, bottom, left, right, pixel);
      } else {
        auto lineY = [&](int column) { return ya + int(std::lround(double(yb - ya) * (column - xa) / (xb - xa))); };
        for (int column = std::max(xa + 1, left - thickness); column <= std::min(xb, right); ++column)
          FillSpan(bits, bitmap.Width(), column, lineY(column - 1), lineY(column), thickness, top, bottom, left, right,
                   pixel);
      }
    }
    FillSpan(bits, bitmap.Width(), x, row(run.low), row(run.high), thickness, top, bottom, left, right, pixel);
    previous = &run;
  }
}

void DrawChart(MemoryBitmap& bitmap, const ChartPicture& picture, ChartScratch& scratch) {
  HDC dc = bitmap.Dc();
  const int width = bitmap.Width(), height = bitmap.Height();
  if (!dc) return;
  const ChartColors& colors = picture.colors;
  const RECT all = {0, 0, width, height};
  HBRUSH background = CreateSolidBrush(colors.background);
  FillRect(dc, &all, background);
  DeleteObject(background);
  if (!picture.data) return;
  const ChartData& data = *picture.data;
  const int saved = SaveDC(dc);
  SelectObject(dc, picture.font ? picture.font : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  const int textHeight = ChartTextHeight(dc, picture.font);
  ChartLayout layout;
  LayOutChart(width, height, picture.dpi, textHeight, layout);
  const int thin = std::max(1, picture.dpi / 96);
  const int gapBetween = std::max(2, (4 * picture.dpi + 48) / 96);
  Pen gridPen(PS_SOLID, 1, colors.grid);
  Pen checkpointPen(PS_SOLID, 1, colors.checkpoint);
  Pen racePen(PS_SOLID, thin, colors.race);  // for the legend
  Pen referencePen(PS_SOLID, thin, colors.reference);
  const bool anything = data.race.drawn || data.reference.drawn;

  // The legend in the top row: a stroke of each colour before each name.
  const int legendY = textHeight / 2;
  int legendX = layout.left;
  const int stroke = 3 * textHeight / 2;
  for (int side = 0; side < 2; ++side) {
    const std::u16string& name = side == 0 ? picture.raceName : picture.referenceName;
    if (name.empty() || !(side == 0 ? data.race.drawn : data.reference.drawn)) continue;
    SelectObject(dc, side == 0 ? racePen.Get() : referencePen.Get());
    HorizontalLine(dc, legendX, legendX + stroke, legendY);
    Text(dc, legendX + stroke + gapBetween, 0, TA_LEFT | TA_TOP, name, colors.text);
    SIZE size = {};
    GetTextExtentPoint32W(dc, Wide(name), int(name.size()), &size);
    legendX += stroke + 2 * gapBetween + size.cx + 2 * textHeight;
  }

  if (anything) {
    for (int p = 0; p < kPaneCount; ++p) {
      const int top = layout.paneTop[p], bottom = layout.paneBottom[p];
      if (bottom - top < textHeight) continue;
      const ChartPane pane = ChartPane(p);
      // The value ticks: a faint line across and the label in the margin.
      PaneTicks(data, pane, scratch.ticks);
      SelectObject(dc, gridPen.Get());
      for (double tick : scratch.ticks) {
        const int y = ValueRow(layout, p, data.low[p], data.high[p], tick);
        HorizontalLine(dc, layout.left, layout.right, y);
        // Centred on its line, but kept within the pane: the labels at a pane's top and bottom
        // never run into those of the next.
        const int labelTop = std::max(top, std::min(y - textHeight / 2, bottom - textHeight));
        Text(dc, layout.left - gapBetween, labelTop, TA_RIGHT | TA_TOP, PaneTickLabel(data, pane, tick), colors.text);
      }
      // The pane's frame.
      MoveToEx(dc, layout.left, top, nullptr);
      LineTo(dc, layout.left, bottom - 1);
      LineTo(dc, layout.right - 1, bottom - 1);
    }

    // A line through every pane and a label above at each checkpoint.
    SelectObject(dc, checkpointPen.Get());
    for (size_t k = 0; k < data.checkpoints.size(); ++k) {
      const double column = DistanceColumn(picture.view, data.checkpoints[k].aligned, PlotWidth(layout));
      if (column < 0 || column > PlotWidth(layout)) continue;
      const int x = layout.left + int(std::lround(column));
      MoveToEx(dc, x, layout.top - gapBetween, nullptr);
      LineTo(dc, x, layout.bottom);
      char16_t label[32];
      FormatText(label, 32, u"CP %d", int(k + 1));
      Text(dc, x, textHeight, TA_CENTER | TA_TOP, label, colors.text);
    }

    // The distances along the bottom.
    TickValues(picture.view.start, picture.view.start + picture.view.span,
               std::max(1, PlotWidth(layout) / std::max(1, 8 * textHeight)), scratch.ticks);
    for (double tick : scratch.ticks) {
      const int x = layout.left + int(std::lround(DistanceColumn(picture.view, tick, PlotWidth(layout))));
      Text(dc, x, layout.bottom + gapBetween / 2, TA_CENTER | TA_TOP, DistanceText(tick), colors.text);
    }

    // The series: the reference first, the race on top. GDI is done with the pixels first.
    GdiFlush();
    for (int side = 0; side < 2; ++side) {
      const ChartSide& series = side == 0 ? data.reference : data.race;
      if (!series.drawn) continue;
      ColumnsOfSamples(series.x.data(), series.x.size(), picture.view.start, picture.view.span, PlotWidth(layout),
                       scratch.columns);
      for (int q = 0; q < kQuantityCount; ++q) {
        const int p = PaneOfQuantity(ChartQuantity(q));
        if (layout.paneBottom[p] - layout.paneTop[p] < textHeight) continue;
        PlotSeries(bitmap, layout, data, series, ChartQuantity(q), side == 0 ? colors.reference : colors.race, thin,
                   scratch);
      }
    }

    // The panes' titles over the series, on the background, so that no line crosses them.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, colors.background);
    for (int p = 0; p < kPaneCount; ++p) {
      if (layout.paneBottom[p] - layout.paneTop[p] < textHeight) continue;
      Text(dc, layout.left + gapBetween, layout.paneTop[p], TA_LEFT | TA_TOP, std::u16string(PaneTitle(ChartPane(p))),
           colors.text);
    }
    SetBkMode(dc, TRANSPARENT);

  }

  // What cannot be drawn is said over the panes: centred in the chart when nothing is drawn,
  // else along the top pane.
  if (!picture.notice.empty()) {
    RECT box = {layout.left + gapBetween, anything ? layout.paneTop[kPaneGap] + textHeight : 0,
                std::max(layout.left + gapBetween, width - gapBetween), anything ? layout.paneBottom[kPaneGap] : height};
    SetTextColor(dc, colors.text);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    UINT format = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
    if (!anything) {
      // Centred vertically: measured first.
      RECT measured = box;
      DrawTextW(dc, Wide(picture.notice), -1, &measured, format | DT_CALCRECT);
      const int h = measured.bottom - measured.top;
      box.top = std::max(0, (height - h) / 2);
      box.bottom = box.top + h;
    }
    DrawTextW(dc, Wide(picture.notice), -1, &box, format);
  }
  RestoreDC(dc, saved);
}

void DrawChartCursor(HDC dc, const ChartLayout& layout, const ChartView& view, double cursor, int dpi,
                     COLORREF colour) {
  const double column = DistanceColumn(view, cursor, PlotWidth(layout));
  if (column < 0 || column > PlotWidth(layout)) return;
  const int x = layout.left + int(std::lround(column));
  const RECT line = {x, layout.top, x + std::max(1, dpi / 96), layout.bottom};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &line, brush);
  DeleteObject(brush);
}
