// The pace overlay's drawing: its fonts and sizes, where its texts and the bar go, and the
// frames that bring its memory bitmap and the screen up to date.
#include "monitor/win32/pace_overlay.h"

#include <algorithm>
#include <cwchar>

#include "base/utf8.h"
#include "base/settings_values.h"
#include "monitor/status_sink.h"
#include "monitor/win32/status_bar_sink.h"
#include "table/win32/best_time_drawing.h"

namespace {

constexpr wchar_t kNoReference[] = L"No race to compare with yet";
// The widest texts the places are made for: a gap under ten minutes, a time under an hour.
constexpr wchar_t kWidestGap[] = L"+9:59.999";
constexpr const wchar_t* kWidestElements[] = {L"CP 125 +9:59.999", L"Possible 59:59.999", L"Time 59:59.999",
                                              L"9999 km/h"};

// Sizes at 96 dpi: large enough to be read at a glance beside the game.
constexpr int kFontHeight96 = 15;
constexpr int kBigFontHeight96 = 30;
constexpr int kPad96 = 6;
constexpr int kLineGap96 = 2;
constexpr int kLeastWellWidth96 = 160;
constexpr int kLeastWellHeight96 = 14;
constexpr int kBarMargin96 = 3;

// The element of each slot, in the order they are placed.
constexpr struct {
  OverlayTextSlot slot;
  uint32_t bit;
} kElements[] = {
    {kOverlayCheckpointSlot, kOverlayCheckpointGap}, {kOverlayReferenceSlot, kOverlayReference},
    {kOverlayPossibleSlot, kOverlayPossible},        {kOverlayRaceTimeSlot, kOverlayRaceTime},
    {kOverlaySpeedSlot, kOverlaySpeed},
};

int ElementCount(uint32_t elements) {
  int count = 0;
  for (const auto& e : kElements) count += (elements & e.bit) != 0;
  return count;
}

void CopyText(wchar_t (&into)[64], const wchar_t* text) {
  std::wcsncpy(into, text, 63);
  into[63] = 0;
}

}  // namespace

// Fonts of the system's message face at the overlay's density, and what they measure.
void PaceOverlay::MakeFonts() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  LOGFONTW logFont{};
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) logFont = metrics.lfMessageFont;
  logFont.lfWidth = 0;
  logFont.lfHeight = -ScaledFrom96(kFontHeight96, dpi_);
  logFont.lfWeight = FW_SEMIBOLD;
  font_.Reset(CreateFontIndirectW(&logFont));
  logFont.lfHeight = -ScaledFrom96(kBigFontHeight96, dpi_);
  logFont.lfWeight = FW_BOLD;
  bigFont_.Reset(CreateFontIndirectW(&logFont));
  back_.SelectFont(nullptr);

  HDC screen = GetDC(nullptr);
  if (!screen) return;
  HGDIOBJ old = SelectObject(screen, font_.Handle());
  TEXTMETRICW text{};
  GetTextMetricsW(screen, &text);
  lineHeight_ = text.tmHeight;
  elementWidth_ = 0;
  for (const wchar_t* widest : kWidestElements) elementWidth_ = std::max<int>(elementWidth_, TextExtent(screen, widest).cx);
  gapWidth_ = TextExtent(screen, kNoReference).cx;
  SelectObject(screen, bigFont_.Handle());
  GetTextMetricsW(screen, &text);
  bigLineHeight_ = text.tmHeight;
  gapWidth_ = std::max<int>(gapWidth_, TextExtent(screen, kWidestGap).cx);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
}

// The gap's line, the bar at its least, and the elements one under the other.
SIZE PaceOverlay::MinimumSize() const {
  const int pad = ScaledFrom96(kPad96, dpi_);
  const int count = ElementCount(look_.elements);
  const int width = std::max({gapWidth_, elementWidth_, ScaledFrom96(kLeastWellWidth96, dpi_)}) + 2 * pad;
  int height = pad + bigLineHeight_ + pad + ScaledFrom96(kLeastWellHeight96, dpi_) + pad;
  if (count > 0) height += count * lineHeight_ + (count - 1) * ScaledFrom96(kLineGap96, dpi_) + pad;
  return SIZE{width, height};
}

// The gap's line at the top, the elements in as many columns as the width takes at the
// bottom, and the bar's well in all the height between them.
void PaceOverlay::Arrange(int width, int height) {
  const int pad = ScaledFrom96(kPad96, dpi_);
  const int lineGap = ScaledFrom96(kLineGap96, dpi_);
  const int count = ElementCount(look_.elements);
  const int columns = std::max(1, std::min(count, (width - pad) / std::max(1, elementWidth_ + pad)));
  const int rows = count > 0 ? (count + columns - 1) / columns : 0;
  const int elementsHeight = rows > 0 ? rows * lineHeight_ + (rows - 1) * lineGap + pad : 0;
  slotPlaces_[kOverlayGapSlot] = RECT{pad, pad, width - pad, pad + bigLineHeight_};
  const int wellTop = pad + bigLineHeight_ + pad;
  const int wellBottom = std::max(wellTop, height - pad - elementsHeight);
  well_ = PaceWellIn(RECT{pad, wellTop, std::max(pad, width - pad), wellBottom});
  const int columnWidth = columns > 0 ? (width - pad - columns * pad) / columns : 0;
  int index = 0;
  for (const auto& e : kElements) {
    slotPlaces_[e.slot] = RECT{};
    if (!(look_.elements & e.bit)) continue;
    const int column = index % columns, row = index / columns;
    const int left = pad + column * (columnWidth + pad);
    const int top = wellBottom + pad + row * (lineHeight_ + lineGap);
    slotPlaces_[e.slot] = RECT{left, top, left + columnWidth, top + lineHeight_};
    ++index;
  }
}

// Every text as the overlay would show it now: the gap (or the word for no reference), and
// each element switched on and known.
void PaceOverlay::LiveTexts(wchar_t (&texts)[kOverlaySlotCount][64]) const {
  for (auto& text : texts) text[0] = 0;
  const PaceReading& reading = pace_.reading;
  CopyText(texts[kOverlayGapSlot], reading.hasReference ? PictureOfGap(pace_, well_.room).text : kNoReference);
  const uint32_t on = look_.elements;
  if (on & kOverlayCheckpointGap) {
    char16_t gap[kTextUnits];
    FormatCheckpointGap(gap, reading);
    CopyText(texts[kOverlayCheckpointSlot], reinterpret_cast<const wchar_t*>(gap));
  }
  const struct {
    OverlayTextSlot slot;
    uint32_t bit;
    PaceFigure figure;
  } figures[] = {{kOverlayReferenceSlot, kOverlayReference, ReferenceFigure(reading)},
                 {kOverlayPossibleSlot, kOverlayPossible, PossibleFigure(reading)}};
  for (const auto& f : figures) {
    if ((on & f.bit) && f.figure.known) FormatPaceFigure(texts[f.slot], f.figure.label, f.figure.time);
  }
  // The status bar's own texts; the race time named, so that it is not taken for a figure.
  const wchar_t* raceTime = StatusBarView.PartTip(kPartRaceTime);
  if ((on & kOverlayRaceTime) && raceTime[0]) std::swprintf(texts[kOverlayRaceTimeSlot], 64, L"Time %ls", raceTime);
  if (on & kOverlaySpeed) CopyText(texts[kOverlaySpeedSlot], StatusBarView.PartTip(kPartSpeed));
}


// Draws what changed since the last frame and copies it onto the screen. Nothing is drawn
// while the overlay is hidden (showing it paints it), and changes other than the reading wait
// until 50 ms have passed since its last frame. The race time and the speed are compared in
// each pass: the status bar does not tell when they change.
bool PaceOverlay::DrawChanges(ULONGLONG now) {
  if (!Seen()) {
    framePending_ = false;
    return false;
  }
  if (!framePending_ && !(look_.elements & (kOverlayRaceTime | kOverlaySpeed))) return false;
  if (!allStale_ && now - lastFrameTime_ < kLiveGapPeriodMs) return false;
  lastFrameTime_ = now;
  RECT changed[kOverlaySlotCount + 1];
  const int count = Render(changed);
  CopyToScreen(window_, back_, changed, count);
  return count > 0;
}

// Brings the back bitmap up to date: whole when its size, fonts, colours, elements or reading
// changed, else each text that reads otherwise and the bar when its end moved a pixel.
// Returns how many pieces of `changed` now differ from the screen.
int PaceOverlay::Render(RECT (&changed)[kOverlaySlotCount + 1]) {
  framePending_ = false;
  RECT client{};
  GetClientRect(window_, &client);
  const bool resized = back_.Width() != client.right || back_.Height() != client.bottom;
  if (!back_.Fit(client.right, client.bottom)) return 0;
  if (resized || allStale_) {
    colours_ = PaceBarColoursFor(HighContrastOn());
    Arrange(client.right, client.bottom);
    wchar_t texts[kOverlaySlotCount][64];
    LiveTexts(texts);
    DrawAll(texts);
    allStale_ = false;
    frames_ += 1;
    changed[0] = client;
    return 1;
  }
  wchar_t texts[kOverlaySlotCount][64];
  LiveTexts(texts);
  int count = 0;
  for (int slot = 0; slot < kOverlaySlotCount; ++slot) {
    if (std::wcscmp(texts[slot], texts_[slot].text) == 0) continue;
    DrawSlot(OverlayTextSlot(slot), texts[slot]);
    changed[count++] = slotPlaces_[slot];
  }
  if (pace_.reading.hasReference) {
    const GapPicture now = PictureOfGap(pace_, well_.room);
    if (now.length != drawn_.length) {
      DrawPaceWell(back_.Dc(), well_, now.length, ScaledFrom96(kBarMargin96, dpi_), colours_);
      changed[count++] = PaceBarSpan(well_, drawn_.length, now.length);
    }
    drawn_ = now;
  }
  if (count > 0) frames_ += 1;
  return count;
}

void PaceOverlay::DrawAll(const wchar_t (&texts)[kOverlaySlotCount][64]) {
  HDC dc = back_.Dc();
  const RECT whole{0, 0, back_.Width(), back_.Height()};
  // An edge, so that the overlay stands apart from whatever the game shows behind it.
  FillRectWith(dc, whole, colours_.wellEdge);
  FillRectWith(dc, RECT{1, 1, whole.right - 1, whole.bottom - 1}, colours_.back);
  for (int slot = 0; slot < kOverlaySlotCount; ++slot) {
    texts_[slot] = OverlayText{};
    if (texts[slot][0]) DrawSlot(OverlayTextSlot(slot), texts[slot]);
  }
  drawn_ = GapPicture{};
  if (!pace_.reading.hasReference) return;  // no bar without a race to compare with
  drawn_ = PictureOfGap(pace_, well_.room);
  DrawPaceWell(dc, well_, drawn_.length, ScaledFrom96(kBarMargin96, dpi_), colours_);
}

// One text on its place: the gap centred in large type (the word for no reference, or a gap
// too long for it, in the elements' type), an element at the left of its place.
void PaceOverlay::DrawSlot(OverlayTextSlot slot, const wchar_t* text) {
  HDC dc = back_.Dc();
  const RECT& place = slotPlaces_[slot];
  FillRectWith(dc, place, colours_.back);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colours_.text);
  const bool gap = slot == kOverlayGapSlot;
  back_.SelectFont(gap && pace_.reading.hasReference ? bigFont_.Handle() : font_.Handle());
  if (gap && TextExtent(dc, text).cx > place.right - place.left) back_.SelectFont(font_.Handle());
  OverlayText& put = texts_[slot];
  CopyText(put.text, text);
  put.place = place;
  put.extent = TextExtent(dc, text);
  RECT r = place;
  DrawTextW(dc, text, -1, &r, (gap ? DT_CENTER : DT_LEFT) | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void PaceOverlay::Paint() {
  PAINTSTRUCT paint;
  BeginPaint(window_, &paint);
  RECT changed[kOverlaySlotCount + 1];
  const int count = Render(changed);
  PaintFromBack(window_, back_, paint, changed, count);
}
