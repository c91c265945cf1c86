// A journal file of waiting races, as a crash, a power cut or another program may leave it:
// read without reading outside the bytes; every race it gives back is written again to the same
// bytes, so that a journal taken up and journalled again keeps its races as they were.
//
// Input: the file's bytes.
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "store/race_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const JournalReading reading = ReadJournal(bytes);
  FUZZ_CHECK(reading.entries.size() <= size / 12);
  std::string again;
  for (const JournalEntry& entry : reading.entries) AppendJournalRecord(entry.race, entry.logHandedOver, again);
  const JournalReading back = ReadJournal(again);
  FUZZ_CHECK(!back.damaged);
  FUZZ_CHECK(back.entries.size() == reading.entries.size());
  std::string twice;
  for (const JournalEntry& entry : back.entries) AppendJournalRecord(entry.race, entry.logHandedOver, twice);
  FUZZ_CHECK(twice == again);
  // Whole records read back byte for byte: a file without damage is what its races write.
  if (!reading.damaged) FUZZ_CHECK(again == bytes);
  return 0;
}
