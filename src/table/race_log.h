// The race log: every race whose summary is written goes, as its row shows it, into a CSV file
// of its day and map, in the export's format. Here are the log's bytes and file names; the
// file work is the Windows layer's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/file_names.h"
#include "base/utf8.h"
#include "table/table_model.h"

// What a logged line tells besides the row, so that the log reads on its own.
struct RaceLogInfo {
  char16_t Date[kTextUnits] = {};  // the race's start, as the Date cell writes it: 2026-03-26
  char16_t Time[kTextUnits] = {};  // as the Time cell writes it: 14:05:09
  char16_t MapIdentifier[kTextUnits] = {};
  char16_t MapName[kTextUnits] = {};
  char16_t PlayerModel[kTextUnits] = {};
};

// One race ready for its file.
struct RaceLogEntry {
  // "2026-03-26 Harbour Sprint": the day and the map name made a safe file name.
  char16_t FileStem[kPathUnits] = {};
  std::string Header;  // the titles, CR LF; the file's byte-order mark is not part of it
  std::string Line;    // the race's fields, CR LF
  // The race's id in the race store (0: none), and whether the line may already be in its
  // file, whole or in part: a line taken up again after a run that ended while writing it.
  int64_t StoreId = 0;
  bool Resumed = false;
};

// A day and map whose races come with this many different sets of titles is not given more.
constexpr int kMaxLogFilesPerStem = 99;

// The map name takes at most this many units of a file name, so that the whole path stays
// within the system's limit below the user's application-data folder.
constexpr size_t kLogMapNameUnits = 100;

// The entry for the race in `row`: the information fields, then the first `columns` titles
// and cells of the table (those the race wrote). False without a table or a row.
bool MakeRaceLogEntry(TableModel* table, int row, int columns, const RaceLogInfo& info, RaceLogEntry& entry);

// The file stem of a day and map: "2026-03-26 Harbour Sprint" from the race's start date as
// the Date cell writes it and the map name made a safe file name of at most kLogMapNameUnits.
void RaceLogFileStem(const char16_t* date, const char16_t* mapName, char16_t (&stem)[kPathUnits]);

// The name of a stem's file: "stem.csv" for index 1, "stem (2).csv", "stem (3).csv", ...
// for the files that a day and map gets when its races come with other titles.
void RaceLogFileName(const char16_t* stem, int index, char16_t (&name)[kPathUnits]);

// What the beginning of a log file (its first bytes, `size` in all) says about appending a race
// with `header`: nothing written yet (a new file, or one cut short while its header was written:
// it starts afresh), the same titles (append), or other titles (the next file of the stem).
enum class LogFileStart { Fresh, SameHeader, OtherHeader };
LogFileStart ClassifyLogFile(const std::string& start, uint64_t size, const std::string& header);

// The byte-order mark and header that begin a new log file.
std::string LogFileHead(const std::string& header);

// What to do with a log file's end before the entry's line goes in. `size` is the file's
// length, `start` its first LogStartBytes(entry) bytes (fewer when the file is shorter) and
// `end` its last LogEndBytes(entry) bytes (fewer when the file is shorter). The file keeps
// its first `keep` bytes and gets `bytes` after them, unless the line belongs in the next
// file of the stem (`otherTitles`) or is there already (`lineThere`): then nothing changes.
//
// Only bytes that Lapscope wrote and knows to be incomplete are ever cut: a file cut short
// while its header was written starts afresh, and a line taken up again after a run that
// ended while writing it (entry.Resumed) has what was written of it, at the start of a line,
// cut away before it is written whole; a file that ends in the whole line already has it. A
// file that the user left without a line end at its end gets one before the line.
struct LogAppendPlan {
  bool otherTitles = false;
  bool lineThere = false;
  uint64_t keep = 0;
  std::string bytes;
};
size_t LogStartBytes(const RaceLogEntry& entry);
// Whether a whole log file `bytes` holds the entry's line whole, as a line of its own after the
// titles: a line taken up again may have been written, before the run ended, anywhere above
// lines that came after it.
bool LogFileHoldsLine(const std::string& bytes, const RaceLogEntry& entry);
size_t LogEndBytes(const RaceLogEntry& entry);
LogAppendPlan PlanLogAppend(uint64_t size, const std::string& start, const std::string& end, const RaceLogEntry& entry);

// One file of the race log as it stands when every entry of a list went in, in order, through
// PlanLogAppend, starting from no file at all: what a fresh log writes.
struct LaidOutLogFile {
  std::u16string name;          // "2026-03-26 Harbour Sprint.csv", "... (2).csv"
  std::string bytes;            // the whole file, byte-order mark and titles first
  std::vector<size_t> entries;  // the entries it holds, by their place in the list
};
// The files in the order each was begun. An entry whose day and map have `maxFilesPerStem`
// files with other titles goes into none, as in the log itself.
std::vector<LaidOutLogFile> LayOutRaceLog(const std::vector<RaceLogEntry>& entries, int maxFilesPerStem);
