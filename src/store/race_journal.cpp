/*
 * Turns races into self-checking records and back. Writing builds the whole payload first, because
 * the length and checksum that stand before it are taken from it. Reading goes the other way:
 * ReadJournal walks the bytes, ReadRecord checks the tag, length and checksum at one position, and
 * only then does ReadPayload take the fields through a PayloadReader. Writer and reader each spell
 * out the field order, so they must change together, and under a new tag, or journals already on
 * disk would be misread.
 */
#include "store/race_journal.h"

#include <cstring>

namespace {

const char kTag[4] = {'L', 'R', 'J', '1'};
constexpr size_t kHeaderBytes = 12;  // tag, payload length, checksum

// These bits are written to disk and keep their values. A further flag also needs the limit of 15
// in ReadPayload raised.
enum : uint8_t { kComplete = 1, kHasLogLine = 2, kLogLineWritten = 4, kLogHandedOver = 8 };

void PutU32(std::string& out, uint32_t value) {
  // Least significant byte first: 0x01020304 goes out as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(char(uint8_t(value >> (8 * i))));
}
void PutI32(std::string& out, int32_t value) { PutU32(out, uint32_t(value)); }
void PutI64(std::string& out, int64_t value) {
  PutU32(out, uint32_t(uint64_t(value)));
  PutU32(out, uint32_t(uint64_t(value) >> 32));
}
void PutBytes(std::string& out, const void* data, size_t size) {
  PutU32(out, uint32_t(size));
  out.append(static_cast<const char*>(data), size);
}
void PutText(std::string& out, const std::string& text) { PutBytes(out, text.data(), text.size()); }

uint32_t U32At(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  // From the highest byte down. Without the uint8_t cast a byte from 0x80 up could be
  // sign-extended and overwrite the others. The caller makes sure that four bytes are there.
  for (int i = 3; i >= 0; --i) value = value << 8 | uint8_t(bytes[at + size_t(i)]);
  return value;
}

// Takes the payload's fields in order; any field that would pass its end fails the whole record.
class PayloadReader {
 public:
  // Keeps a reference, so `bytes` must outlive the reader. at_ never passes end_, which keeps end_
  // - at_ from wrapping below zero.
  PayloadReader(const std::string& bytes, size_t at, size_t size) : bytes_(bytes), at_(at), end_(at + size) {}
  bool U32(uint32_t& value) {
    if (end_ - at_ < 4) return false;
    value = U32At(bytes_, at_);
    at_ += 4;
    return true;
  }
  bool I32(int32_t& value) {
    uint32_t raw = 0;
    if (!U32(raw)) return false;
    value = int32_t(raw);
    return true;
  }
  bool I64(int64_t& value) {
    uint32_t low = 0, high = 0;
    if (!U32(low) || !U32(high)) return false;
    value = int64_t(uint64_t(high) << 32 | low);
    return true;
  }
  bool Text(std::string& text) {
    uint32_t size = 0;
    // The size is compared with what is left, not added to at_, where a damaged one could
    // overflow.
    if (!U32(size) || end_ - at_ < size) return false;
    text.assign(bytes_, at_, size);
    at_ += size;
    return true;
  }
  bool Bytes(std::vector<uint8_t>& out) {
    uint32_t size = 0;
    if (!U32(size) || end_ - at_ < size) return false;
    out.assign(bytes_.begin() + std::ptrdiff_t(at_), bytes_.begin() + std::ptrdiff_t(at_ + size));
    at_ += size;
    return true;
  }
  size_t Left() const { return end_ - at_; }

 private:
  const std::string& bytes_;
  size_t at_, end_;
};

// Fills `entry` as it goes, so after false it may be half filled; ReadJournal then drops it.
bool ReadPayload(const std::string& bytes, size_t at, size_t size, JournalEntry& entry) {
  if (size < 1) return false;
  const uint8_t flags = uint8_t(bytes[at]);
  StoredRace& race = entry.race;
  PayloadReader fields(bytes, at + 1, size - 1);
  // || works strictly from left to right and stops at the first failure, so this order is the
  // layout on disk.
  if (!fields.Text(race.mapIdentifier) || !fields.Text(race.mapName) || !fields.Text(race.playerModel) ||
      !fields.Text(race.playerName) || !fields.Text(race.playerCode) || !fields.Text(race.playerSuffix) ||
      !fields.U32(race.interfaceVersion) || !fields.U32(race.checkpointsPerLap) || !fields.U32(race.lapsPerRace) ||
      !fields.I64(race.startUtcMs) || !fields.I32(race.startOffsetMinutes) || !fields.U32(race.gameClockAtStart) ||
      !fields.I32(race.raceNumber) || !fields.I32(race.raceTime))
    return false;
  uint32_t checkpoints = 0;
  // A checkpoint takes 12 bytes, so 120 bytes left allow at most 10. Checked before the resize, or
  // a wrong count could ask for gigabytes.
  if (!fields.U32(checkpoints) || fields.Left() / 12 < checkpoints) return false;
  race.checkpoints.resize(checkpoints);
  for (StoredCheckpoint& checkpoint : race.checkpoints) {
    if (!fields.I32(checkpoint.time) || !fields.I32(checkpoint.sector) || !fields.I32(checkpoint.speed)) return false;
  }
  if (!fields.I32(race.topSpeed) || !fields.I32(race.respawns) || !fields.I32(race.rumbles) ||
      !fields.I32(race.gearChanges) || !fields.I32(race.brakesUsed) || !fields.U32(race.fullSpeedMs) ||
      !fields.U32(race.wheelSlipMs) || !fields.Text(race.logHeader) || !fields.Text(race.logLine) ||
      !fields.Bytes(race.trace))
    return false;
  // Bytes left over or an unknown flag mean another layout, even under a matching checksum.
  if (fields.Left() != 0 || flags > 15) return false;
  race.complete = (flags & kComplete) != 0;
  race.hasLogLine = (flags & kHasLogLine) != 0;
  race.logLineWritten = (flags & kLogLineWritten) != 0;
  entry.logHandedOver = (flags & kLogHandedOver) != 0;
  return true;
}

// The record at `at`, when it is whole; its length in `recordBytes`.
bool ReadRecord(const std::string& bytes, size_t at, JournalEntry& entry, size_t& recordBytes) {
  // Each check makes the next read possible: the header must fit before its length is read, and
  // the payload must fit before its checksum is taken. `at` may not lie beyond the end, or the
  // subtraction wraps.
  if (bytes.size() - at < kHeaderBytes || std::memcmp(bytes.data() + at, kTag, 4) != 0) return false;
  const uint32_t size = U32At(bytes, at + 4);
  if (bytes.size() - at - kHeaderBytes < size) return false;
  const uint8_t* payload = reinterpret_cast<const uint8_t*>(bytes.data()) + at + kHeaderBytes;
  if (Crc32(payload, size) != U32At(bytes, at + 8)) return false;
  entry = JournalEntry{};
  if (!ReadPayload(bytes, at + kHeaderBytes, size, entry)) return false;
  recordBytes = kHeaderBytes + size;
  return true;
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size) {
  // Built once, on the first call; C++ guards this even when threads arrive together.
  static const struct Table {
    uint32_t values[256];
    Table() {
      for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        // One step for each bit of the index: 128 is shifted down to 1 in seven steps, and the
        // eighth gives 0xEDB88320.
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        values[n] = c;
      }
    }
  } table;
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table.values[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  // Empty data gives 0.
  return crc ^ 0xFFFFFFFFu;
}

void AppendJournalRecord(const StoredRace& race, bool logHandedOver, std::string& bytes) {
  std::string payload;
  // A complete race whose log line is neither written nor handed over gives 1 + 2 = 3.
  payload.push_back(char((race.complete ? kComplete : 0) | (race.hasLogLine ? kHasLogLine : 0) |
                         (race.logLineWritten ? kLogLineWritten : 0) | (logHandedOver ? kLogHandedOver : 0)));
  for (const std::string* text : {&race.mapIdentifier, &race.mapName, &race.playerModel, &race.playerName,
                                  &race.playerCode, &race.playerSuffix})
    PutText(payload, *text);
  PutU32(payload, race.interfaceVersion);
  PutU32(payload, race.checkpointsPerLap);
  PutU32(payload, race.lapsPerRace);
  PutI64(payload, race.startUtcMs);
  PutI32(payload, race.startOffsetMinutes);
  PutU32(payload, race.gameClockAtStart);
  PutI32(payload, race.raceNumber);
  PutI32(payload, race.raceTime);
  PutU32(payload, uint32_t(race.checkpoints.size()));
  for (const StoredCheckpoint& checkpoint : race.checkpoints) {
    PutI32(payload, checkpoint.time);
    PutI32(payload, checkpoint.sector);
    PutI32(payload, checkpoint.speed);
  }
  for (int32_t value : {race.topSpeed, race.respawns, race.rumbles, race.gearChanges, race.brakesUsed})
    PutI32(payload, value);
  PutU32(payload, race.fullSpeedMs);
  PutU32(payload, race.wheelSlipMs);
  PutText(payload, race.logHeader);
  PutText(payload, race.logLine);
  PutBytes(payload, race.trace.data(), race.trace.size());

  bytes.append(kTag, 4);
  PutU32(bytes, uint32_t(payload.size()));
  PutU32(bytes, Crc32(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()));
  bytes += payload;
}

JournalReading ReadJournal(const std::string& bytes) {
  JournalReading reading;
  size_t at = 0;
  while (at < bytes.size()) {
    JournalEntry entry;
    size_t recordBytes = 0;
    if (ReadRecord(bytes, at, entry, recordBytes)) {
      reading.entries.push_back(std::move(entry));
      at += recordBytes;
      continue;
    }
    // Bytes of no whole record: the next tag may begin one.
    reading.damaged = true;
    // The search starts one byte on, not after the stated length, because that length may itself
    // be wrong; the step also makes sure the loop ends. A tag that happens to stand inside a text
    // is only tried, and must pass length and checksum like the rest.
    const size_t next = bytes.find(kTag, at + 1, 4);
    if (next == std::string::npos) break;
    at = next;
  }
  return reading;
}
