// The main window's arithmetic: status part edges scaled to the screen's pixel density, the
// row-icon size, and where the gauges, the race table and the pace bar go. The Windows layer
// supplies the sizes and rectangles and applies the results.
#pragma once
#include <cstdint>

#include "monitor/status_sink.h"

// Right edges of status parts 0 to 13 at 96 dpi; part 14 reaches to the right edge.
extern const int32_t StatusPartEdges96[kStatusPartCount - 1];

// The 15 right edges at `dpi`: each MulDiv(edge, dpi, 96), and -1 for the last part.
void ScaleStatusPartEdges(int32_t dpi, int32_t (&edges)[kStatusPartCount]);

// Row-icon size for a small-icon metric: below 24 gives 16, 24 to 31 gives 24, else 32.
int32_t RowIconSize(int32_t smallIconMetric);

// A gauge fills its status part from the top-left corner, leaving one pixel free along the
// part's right and bottom edges.
struct GaugeBox {
  int32_t x, y, width, height;
};
GaugeBox GaugeBoxInPart(int32_t left, int32_t top, int32_t right, int32_t bottom);
// The steering thumb is the part's height less 4.
int32_t SteeringThumbLength(int32_t partTop, int32_t partBottom);

// Height of the race table above the status bar. Negative while minimised (0 by 0 client);
// passed on as it is. While the pace bar is shown, the status bar's height with the pace
// bar's: the pace bar's top is then the table's height.
int32_t RaceTableHeight(int32_t clientHeight, int32_t statusBarHeight);

// The pace bar's height at `dpi`: room for its large gap and two lines of figures.
constexpr int32_t kPaceBarHeight96 = 40;
int32_t PaceBarHeight(int32_t dpi);
