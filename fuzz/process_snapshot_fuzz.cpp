// Arbitrary bytes as a sequence of telemetry updates into ProcessSnapshot.
//
// Byte 0 chooses the outputs and the input form: bit 0 a status bar, bit 1 its gauges,
// bit 2 U.S. units, bit 3 patch form, bit 4 an in-memory race table, bit 5 no automatic
// removal of incomplete races, bit 6 the default columns instead of all of them. Bytes 1 and 2 are the rumble and full-speed
// thresholds. Then either
//   - whole blocks: the rest cut into 1696-byte blocks (the last one padded with zeros),
//     each processed as it stands, or
//   - patches: records of offset (2 bytes, little-endian), length (1 byte; its top bit
//     keeps the update counter) and that many bytes, each written into a running block at
//     offset modulo the block size (cut at its end) and followed by one update with a new
//     counter. This reaches the long sequences of a race that whole blocks rarely form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "monitor/format.h"
#include "monitor/monitor.h"
#include "monitor/race_stats.h"
#include "monitor/status_sink.h"
#include "base/settings_values.h"
#include "table/race_table.h"
#include "telemetry/telemetry_block.h"
#include "fuzz_input.h"
#include "table/memory_table.h"
#include "table/table_state.h"

namespace {

// Checks what a real status bar would be handed: parts in range, texts terminated within
// their 256 units, gauge messages only for gauges that exist.
class CheckingSink : public StatusSink {
 public:
  bool gauges = true;
  void SetPartTexts(int part, const char16_t* tip, const char16_t* text) override {
    if (part < 0 || part >= kStatusPartCount) std::abort();
    Check(tip);
    Check(text);
  }
  bool HasGauge(Gauge) override { return gauges; }
  void SetSteering(int, int, int) override {
    if (!gauges) std::abort();
  }
  void ClearSteering() override {
    if (!gauges) std::abort();
  }
  void SetProgress(Gauge gauge, int) override {
    if (!gauges || gauge == Gauge::Steering) std::abort();
  }

 private:
  static void Check(const char16_t* s) {
    if (!s) std::abort();
    size_t n = 0;
    while (n < 256 && s[n]) ++n;
    if (n == 256) std::abort();
  }
};

class FixedClock : public Clock {
 public:
  LocalTime Now() override { return LocalTime{2023, 3, 26, 14, 5, 9}; }
};

// Checks every table call on the arguments the recorder passes, before the in-memory table
// (which cuts texts and keeps cells aligned by itself) can hide a fault: texts within their
// 255 units, column 0 titled "Race" and left-aligned, other columns centred and only ever
// appended, cells only in existing rows and columns other than the label's, labels the
// row's race number.
class CheckingTable : public MemoryTable {
 public:
  int InsertColumn(int position, const char16_t* title, bool leftAligned) override {
    CheckText(title);
    FUZZ_CHECK(position == ColumnCount());
    FUZZ_CHECK(leftAligned == (position == 0));
    if (position == 0) FUZZ_CHECK(std::u16string(title) == u"Race");
    return MemoryTable::InsertColumn(position, title, leftAligned);
  }
  void SetColumnTitle(int position, const char16_t* title) override {
    CheckText(title);
    FUZZ_CHECK(position >= 1 && position < ColumnCount());
    MemoryTable::SetColumnTitle(position, title);
  }
  void DeleteColumn(int position) override {
    FUZZ_CHECK(position >= 0 && position < ColumnCount());
    MemoryTable::DeleteColumn(position);
  }
  int AppendRow(const char16_t* label, int32_t itemData) override {
    CheckText(label);
    FUZZ_CHECK(ColumnCount() >= 1);
    char16_t number[kCellUnits];
    FormatText(number, kCellUnits, u"%d", itemData);
    FUZZ_CHECK(std::u16string(label) == number);
    return MemoryTable::AppendRow(label, itemData);
  }
  void SetCell(int row, int column, const char16_t* text) override {
    CheckText(text);
    FUZZ_CHECK(row >= 0 && row < RowCount());
    FUZZ_CHECK(column >= 1 && column < ColumnCount());
    MemoryTable::SetCell(row, column, text);
  }
  bool DeleteRow(int row) override {
    FUZZ_CHECK(row >= 0 && row < RowCount());
    return MemoryTable::DeleteRow(row);
  }
  void FitColumn(int column) override {
    FUZZ_CHECK(column >= 0 && column < ColumnCount());
    MemoryTable::FitColumn(column);
  }
  void SetHeaderFormat(int column, int format) override {
    FUZZ_CHECK(column >= 0 && column < ColumnCount());
    MemoryTable::SetHeaderFormat(column, format);
  }

 private:
  static void CheckText(const char16_t* text) {
    FUZZ_CHECK(text != nullptr);
    size_t n = 0;
    while (n < kCellUnits && text[n]) ++n;
    FUZZ_CHECK(n < kCellUnits);
  }
};

CheckingSink sink;
FixedClock clock;
CheckingTable table;

// What every update must leave: the race number never goes below 0, and each row belongs to
// a race that was counted.
void CheckTable() {
  FUZZ_CHECK(Monitor.RaceNumber >= 0);
  for (const MemoryTable::Row& row : table.rows) FUZZ_CHECK(row.itemData >= 0 && row.itemData <= Monitor.RaceNumber);
}

void StartProgram(uint8_t options, uint8_t rumble, uint8_t fullspeed) {
  // Each input starts from a fresh program, so that a finding replays alone.
  ResetBaseState();
  ResetTableState();
  ResetMonitorState();
  Settings.RumbleIntensityThreshold = rumble;
  Settings.FullspeedThreshold = fullspeed;
  Settings.Columns = (options & 64) ? SettingsValues{}.Columns : 0xFFFF;
  Settings.AutoDelete = (options & 32) ? 0 : 1;
  MeasurementSystem = (options & 4) ? 1 : 0;
  sink.gauges = (options & 2) != 0;
  Outputs.StatusBar = (options & 1) ? &sink : nullptr;
  table = CheckingTable{};
  Outputs.RaceTable = (options & 16) ? &table : nullptr;
  Outputs.LocalClock = &clock;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // On the heap and exactly sized, so that a read past the pair is caught.
  static SnapshotPair* pair = new SnapshotPair;
  StartProgram(data[0], data[1], data[2]);
  const bool patches = (data[0] & 8) != 0;
  data += 3;
  size -= 3;
  InitSnapshotPair(*pair);
  std::memset(pair->current.bytes, 0, kTelemetryBlockSize);

  if (!patches) {
    while (size > 0) {
      const size_t n = size < kTelemetryBlockSize ? size : kTelemetryBlockSize;
      std::memset(pair->current.bytes, 0, kTelemetryBlockSize);
      std::memcpy(pair->current.bytes, data, n);
      ProcessSnapshot(*pair);
      CheckTable();
      data += n;
      size -= n;
    }
    return 0;
  }

  while (size >= 3) {
    const size_t offset = (size_t(data[0]) | size_t(data[1]) << 8) % kTelemetryBlockSize;
    const bool keepCounter = (data[2] & 0x80) != 0;
    size_t length = data[2] & 0x7F;
    data += 3;
    size -= 3;
    if (length > size) length = size;
    const size_t room = kTelemetryBlockSize - offset;
    std::memcpy(pair->current.bytes + offset, data, length < room ? length : room);
    data += length;
    size -= length;
    if (!keepCounter) {
      WriteU32(pair->current, kOffUpdateCounter, ReadU32(pair->current, kOffUpdateCounter) + 1);
    }
    ProcessSnapshot(*pair);
    CheckTable();
  }
  return 0;
}
