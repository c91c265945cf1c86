// The player's capture reader on any file. An accepted capture is a header and whole records
// in time order, and writing its records again gives the file back (but for the header's
// four reserved bytes, which the reader does not look at); a refused one gives a reason and
// no records.
//
// Input: a first byte whose bit 0 hands the rest over as the file itself. Otherwise the
// file is built, so that whole records are reached: bit 1 spoils the magic, bit 2 takes the
// block size from the input, bit 3 the reserved bytes; then 0-3 records, each a time and up
// to 64 bytes placed anywhere in a zeroed block; bit 4 then cuts a few bytes off the end and
// bit 5 appends a few.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "capture.h"
#include "fuzz_input.h"

namespace {

std::string BuildFile(FuzzInput& in, uint8_t mode) {
  std::string file = CaptureHeader();
  if (mode & 2) file[in.Byte() % 8] ^= char(1 + in.Byte() % 255);
  if (mode & 4) {
    const uint32_t size = in.U32();
    for (int i = 0; i < 4; ++i) file[8 + i] = char(size >> (8 * i));
  }
  if (mode & 8) {
    const uint32_t reserved = in.U32();
    for (int i = 0; i < 4; ++i) file[12 + i] = char(reserved >> (8 * i));
  }
  const int records = in.Byte() % 4;
  for (int r = 0; r < records; ++r) {
    const uint32_t timeMs = in.U32();
    TelemetryBlock block{};
    const size_t at = in.Unit() % kTelemetryBlockSize;
    const std::string bytes = in.Bytes(in.Byte() % 65);
    const size_t room = kTelemetryBlockSize - at;
    std::memcpy(block.bytes + at, bytes.data(), bytes.size() < room ? bytes.size() : room);
    file += CaptureRecordBytes(timeMs, block);
  }
  if (mode & 16) file.resize(file.size() - in.Byte() % (file.size() + 1));
  if (mode & 32) file += in.Bytes(in.Byte());
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t mode = in.Byte();
  const std::string file = (mode & 1) ? in.Bytes(in.Left()) : BuildFile(in, mode);

  std::vector<CaptureRecord> records(1);
  std::string error;
  if (!ReadCapture(file, records, error)) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(records.empty());
    return 0;
  }
  FUZZ_CHECK(!records.empty());
  FUZZ_CHECK(file.size() == kCaptureHeaderSize + records.size() * kCaptureRecordSize);
  std::string again = CaptureHeader();
  for (size_t i = 0; i < records.size(); ++i) {
    if (i > 0) FUZZ_CHECK(records[i].timeMs >= records[i - 1].timeMs);
    again += CaptureRecordBytes(records[i].timeMs, records[i].block);
  }
  FUZZ_CHECK(again.compare(0, 12, file, 0, 12) == 0);
  FUZZ_CHECK(again.compare(16, std::string::npos, file, 16, std::string::npos) == 0);
  return 0;
}
