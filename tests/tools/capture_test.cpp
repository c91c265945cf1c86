/*
 * Checks the capture format by writing records with CaptureHeader and CaptureRecordBytes and
 * reading the joined bytes back with ReadCapture. Bad input must give a refusal, a reason and an
 * empty list.
 */
#include "capture.h"

#include <gtest/gtest.h>

namespace {

TelemetryBlock BlockWithSpeed(int32_t speed) {
  TelemetryBlock block{};
  WriteI32(block, kOffSpeed, speed);
  // A value that differs from the speed shows a mix-up of the two offsets: speed 30 gives counter
  // 210.
  WriteU32(block, kOffUpdateCounter, uint32_t(speed) * 7);
  return block;
}

// The last two share the time 16, so the reader must accept equal times and refuse only a step
// back.
std::string ThreeRecords() {
  return CaptureHeader() + CaptureRecordBytes(0, BlockWithSpeed(10)) + CaptureRecordBytes(16, BlockWithSpeed(20)) +
         CaptureRecordBytes(16, BlockWithSpeed(30));
}

TEST(Capture, WrittenRecordsReadBackInOrder) {
  std::vector<CaptureRecord> records;
  std::string error;
  ASSERT_TRUE(ReadCapture(ThreeRecords(), records, error)) << error;
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[1].timeMs, 16u);
  EXPECT_EQ(ReadI32(records[2].block, kOffSpeed), 30);
  EXPECT_EQ(ReadU32(records[2].block, kOffUpdateCounter), 210u);
  EXPECT_EQ(CaptureHeader().size(), kCaptureHeaderSize);
  EXPECT_EQ(CaptureRecordBytes(5, BlockWithSpeed(1)).size(), kCaptureRecordSize);
}

TEST(Capture, DamagedFilesAreRejectedWithAReason) {
  const std::string good = ThreeRecords();
  std::string wrongBlockSize = good;
  // Bytes 8 and 9 hold A0 06; clearing the first leaves 0x0600, or 1536.
  wrongBlockSize[8] = 0x00;  // 1696 = 0x06A0: low byte now 0
  std::string backwards = CaptureHeader() + CaptureRecordBytes(20, BlockWithSpeed(1)) +
                          CaptureRecordBytes(19, BlockWithSpeed(2));
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty file", std::string(), "not a capture"},
      {"other file", std::string("RIFF0000WAVEfmt ") + std::string(2000, 'x'), "not a capture"},
      {"header only", CaptureHeader(), "no blocks"},
      {"cut short", good.substr(0, good.size() - 1), "whole records"},
      {"one byte too many", good + "x", "whole records"},
      {"half a record", CaptureHeader() + CaptureRecordBytes(0, BlockWithSpeed(1)).substr(0, 900), "whole records"},
      {"other block size", wrongBlockSize, "not 1696"},
      {"time goes back", backwards, "record 2"},
  };
  for (const auto& c : cases) {
    // Starts with one record, so the check for an empty list fails unless ReadCapture clears it on
    // refusal.
    std::vector<CaptureRecord> records(1);
    std::string error;
    EXPECT_FALSE(ReadCapture(c.bytes, records, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_TRUE(records.empty()) << c.name;
  }
}

}  // namespace
