// The journal of the races that wait for the race store: each race that the store cannot take
// now is appended here, as one record, before anything else happens to it, so that a crash, a
// kill or the end of the Windows session loses nothing; the next start stores what it finds
// and only then removes the file. Storing a race twice adds nothing (the store's identity key),
// so a record read again after a kill is harmless.
//
// A record, format 1 (integers little-endian):
//   "LRJ1"                  4 bytes, the tag (and the format)
//   payload length          4 bytes
//   CRC-32 of the payload   4 bytes (the polynomial of zip and PNG)
//   payload: a flags byte (1 complete, 2 has a log line, 4 log line written, 8 log line handed
//   over to the race log already), then the race's fields in the order of StoredRace: texts as
//   a 4-byte length and their bytes, numbers as 4 bytes (the start as 8), the checkpoints as a
//   count and three numbers each, the trace as a length and its bytes.
// Records follow each other with nothing between them. A record cut short (the program ended
// while writing it) or changed fails its length or checksum; the reader then looks for the next
// tag whose record is whole, so that every readable record is kept.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/stored_race.h"

struct JournalEntry {
  StoredRace race;  // with its log line, when it has one; tableRowId is not kept
  // The log line went to the race log without its race (a store that the run could not use):
  // it may be in its file already.
  bool logHandedOver = false;
};

// Appends the record of `race` to `bytes`.
void AppendJournalRecord(const StoredRace& race, bool logHandedOver, std::string& bytes);

struct JournalReading {
  std::vector<JournalEntry> entries;  // every whole record, in the order written
  bool damaged = false;               // some bytes belong to no whole record
};
// Reads a journal file's bytes, whatever they are, without reading outside them.
JournalReading ReadJournal(const std::string& bytes);

// CRC-32 (reflected, polynomial 0xEDB88320, as zip and PNG use it).
uint32_t Crc32(const uint8_t* data, size_t size);
