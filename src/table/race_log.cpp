#include "table/race_log.h"

#include <map>

#include "table/delimited_text.h"

namespace {

const char16_t* const kInfoTitles[] = {u"Date", u"Time", u"Map Identifier", u"Map Name", u"Player Model"};

void AppendLogField(std::string& bytes, const char16_t* text, bool last) {
  AppendDelimitedField(bytes, text, u',', last);
}

}  // namespace

bool MakeRaceLogEntry(TableModel* table, int row, int columns, const RaceLogInfo& info, RaceLogEntry& entry) {
  if (!table || row < 0 || row >= table->RowCount()) return false;
  if (columns > table->ColumnCount()) columns = table->ColumnCount();
  if (columns < 0) columns = 0;

  const char16_t* const infoTexts[] = {info.Date, info.Time, info.MapIdentifier, info.MapName, info.PlayerModel};
  entry.Header.clear();
  entry.Line.clear();
  for (int i = 0; i < 5; ++i) {
    AppendLogField(entry.Header, kInfoTitles[i], i == 4 && columns == 0);
    AppendLogField(entry.Line, infoTexts[i], i == 4 && columns == 0);
  }
  // A failed read leaves the field empty, as in the export.
  char16_t text[kCellUnits];
  for (int i = 0; i < columns; ++i) {
    const bool last = i == columns - 1;
    AppendLogField(entry.Header, table->GetColumnTitle(i, text) ? text : u"", last);
    AppendLogField(entry.Line, table->GetCell(row, i, text) ? text : u"", last);
  }

  RaceLogFileStem(info.Date, info.MapName, entry.FileStem);
  return true;
}

void RaceLogFileStem(const char16_t* date, const char16_t* mapName, char16_t (&stem)[kPathUnits]) {
  size_t n = 0;
  for (; n < 20 && date[n]; ++n) stem[n] = date[n];
  if (mapName[0]) {
    if (n > 0) stem[n++] = u' ';
    char16_t map[kLogMapNameUnits + 1];
    size_t length = MakeSafeFileName(mapName, map, kLogMapNameUnits + 1);
    // A pair cut in two by the limit would be no character at all.
    if (length > 0 && map[length - 1] >= 0xD800 && map[length - 1] <= 0xDBFF) map[--length] = 0;
    for (size_t i = 0; i < length; ++i) stem[n++] = map[i];
  }
  // Neither a date nor a map name: the races still need a file.
  if (n == 0) {
    for (const char16_t* c = u"Races"; *c; ++c) stem[n++] = *c;
  }
  stem[n] = 0;
}

void RaceLogFileName(const char16_t* stem, int index, char16_t (&name)[kPathUnits]) {
  std::u16string text(stem);
  if (index > 1) {
    text += u" (";
    for (char c : std::to_string(index)) text += char16_t(c);
    text += u")";
  }
  text += u".csv";
  const size_t n = text.size() < kPathUnits - 1 ? text.size() : kPathUnits - 1;
  text.copy(name, n);
  name[n] = 0;
}

std::string LogFileHead(const std::string& header) { return kByteOrderMark + header; }

LogFileStart ClassifyLogFile(const std::string& start, uint64_t size, const std::string& header) {
  const std::string head = LogFileHead(header);
  if (size == 0) return LogFileStart::Fresh;
  if (size < head.size()) {
    // Only the beginning of this very header: a file whose first write was cut short.
    return start.size() == size && head.compare(0, start.size(), start) == 0 ? LogFileStart::Fresh
                                                                             : LogFileStart::OtherHeader;
  }
  return start.compare(0, head.size(), head) == 0 ? LogFileStart::SameHeader : LogFileStart::OtherHeader;
}

size_t LogStartBytes(const RaceLogEntry& entry) { return sizeof kByteOrderMark - 1 + entry.Header.size(); }

bool LogFileHoldsLine(const std::string& bytes, const RaceLogEntry& entry) {
  const std::string head = LogFileHead(entry.Header);
  if (entry.Line.empty() || bytes.compare(0, head.size(), head) != 0) return false;
  for (size_t at = bytes.find(entry.Line, head.size()); at != std::string::npos; at = bytes.find(entry.Line, at + 1)) {
    if (at == head.size() || bytes[at - 1] == '\n') return true;
  }
  return false;
}

// The longest beginning of a resumed line, and the byte before it, or the two bytes that say
// whether the file ends in a line end.
size_t LogEndBytes(const RaceLogEntry& entry) { return entry.Line.size() + 2; }

LogAppendPlan PlanLogAppend(uint64_t size, const std::string& start, const std::string& end, const RaceLogEntry& entry) {
  LogAppendPlan plan;
  plan.keep = size;
  const std::string head = LogFileHead(entry.Header);
  switch (ClassifyLogFile(start, size, entry.Header)) {
    case LogFileStart::OtherHeader:
      plan.otherTitles = true;
      return plan;
    case LogFileStart::Fresh:
      plan.keep = 0;
      plan.bytes = head + entry.Line;
      return plan;
    case LogFileStart::SameHeader:
      break;
  }
  const std::string& line = entry.Line;
  if (entry.Resumed) {
    // What the earlier run wrote of this very line, at the start of a line of the file.
    const uint64_t room = size - head.size();
    uint64_t look = line.size() + 1;
    if (room < look) look = room;
    if (end.size() < look) look = end.size();
    const char* tail = end.data() + end.size() - look;
    for (size_t k = look < line.size() ? size_t(look) : line.size(); k > 0; --k) {
      const bool atLineStart = k == room || (k < look && tail[look - k - 1] == '\n');
      if (!atLineStart || line.compare(0, k, tail + (look - k), k) != 0) continue;
      if (k == line.size()) {  // written whole before
        plan.lineThere = true;
        return plan;
      }
      plan.keep = size - k;
      break;
    }
  }
  // The file's end is not ours to change: a last line left without its line end (saved by
  // hand, say) is ended, so that the race's line starts a line of its own.
  if (plan.keep == size && end.size() >= 2 && end.compare(end.size() - 2, 2, "\r\n") != 0)
    plan.bytes = end.back() == '\r' ? "\n" : "\r\n";
  plan.bytes += line;
  return plan;
}

std::vector<LaidOutLogFile> LayOutRaceLog(const std::vector<RaceLogEntry>& entries, int maxFilesPerStem) {
  std::vector<LaidOutLogFile> files;
  std::map<std::u16string, std::vector<size_t>> filesOfStem;  // places in `files`, by index - 1
  for (size_t e = 0; e < entries.size(); ++e) {
    const RaceLogEntry& entry = entries[e];
    std::vector<size_t>& stemFiles = filesOfStem[std::u16string(entry.FileStem)];
    for (int index = 1; index <= maxFilesPerStem; ++index) {
      if (size_t(index) > stemFiles.size()) {
        char16_t name[kPathUnits];
        RaceLogFileName(entry.FileStem, index, name);
        stemFiles.push_back(files.size());
        files.push_back(LaidOutLogFile{name, std::string(), {}});
      }
      LaidOutLogFile& file = files[stemFiles[size_t(index) - 1]];
      // The same look at the file's beginning and end as the append on the disk takes.
      const size_t size = file.bytes.size();
      const size_t startBytes = LogStartBytes(entry) < size ? LogStartBytes(entry) : size;
      const size_t endBytes = LogEndBytes(entry) < size ? LogEndBytes(entry) : size;
      const LogAppendPlan plan =
          PlanLogAppend(size, file.bytes.substr(0, startBytes), file.bytes.substr(size - endBytes), entry);
      if (plan.otherTitles) continue;
      if (!plan.lineThere) {
        file.bytes.resize(size_t(plan.keep));
        file.bytes += plan.bytes;
      }
      file.entries.push_back(e);
      break;
    }
  }
  return files;
}
