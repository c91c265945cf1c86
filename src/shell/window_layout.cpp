/*
 * Turns the screen's density, an icon metric and client measures into pixel sizes and positions,
 * keeping no state and touching no window. Scaled values go through MulDiv, which rounds to the
 * nearest pixel.
 */
#include "shell/window_layout.h"

#include "base/format_text.h"

const int32_t StatusPartEdges96[kStatusPartCount - 1] = {125, 235, 385, 480, 555, 620, 665,
                                                         730, 805, 865, 955, 1045, 1135, 1195};

void ScaleStatusPartEdges(int32_t dpi, int32_t (&edges)[kStatusPartCount]) {
  // At 144 dpi the first edge is 125 * 144 / 96 = 187.5, which becomes 188.
  for (int i = 0; i < kStatusPartCount - 1; ++i) edges[i] = MulDiv(StatusPartEdges96[i], dpi, 96);
  edges[kStatusPartCount - 1] = -1;
}

int32_t RowIconSize(int32_t smallIconMetric) {
  if (smallIconMetric < 24) return 16;
  if (smallIconMetric < 32) return 24;
  return 32;
}

GaugeBox GaugeBoxInPart(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return GaugeBox{left, top, right - left - 1, bottom - top - 1};
}

int32_t SteeringThumbLength(int32_t partTop, int32_t partBottom) { return partBottom - partTop - 4; }

int32_t RaceTableHeight(int32_t clientHeight, int32_t statusBarHeight) {
  return clientHeight - statusBarHeight;
}

int32_t PaceBarHeight(int32_t dpi) { return MulDiv(kPaceBarHeight96, dpi, 96); }
