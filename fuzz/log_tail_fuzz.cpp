// The race log file's end before an append: any file, any header and line (a new race's, or
// one taken up again after a run that ended while writing it), and what the append would
// leave: the file's kept bytes followed by what is written.
//
// Input: a byte whose bit 0 marks the line as taken up again; the header (a length byte and
// that many bytes, without the byte-order mark) and the line (the same, CR LF added, as every
// race's line ends); then the file, as
// pieces until the input ends: a kind byte (mod 8) and for some a length byte: 0 the head
// (mark and header), 1 the head's first n bytes, 2 the line, 3 the line's first n bytes,
// 4 CR LF, 5 CR, 6 LF, 7 n bytes as they stand.
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "table/race_log.h"

namespace {

bool StartsWith(const std::string& text, const std::string& start) {
  return text.size() >= start.size() && text.compare(0, start.size(), start) == 0;
}
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
// Whether `text` holds `line` at its end, beginning a line of its own below `head`.
bool EndsInWholeLine(const std::string& text, const std::string& line, const std::string& head) {
  if (!StartsWith(text, head) || text.size() - head.size() < line.size() || !EndsWith(text, line)) return false;
  const size_t at = text.size() - line.size();
  return at == head.size() || text[at - 1] == '\n';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  RaceLogEntry entry;
  entry.Resumed = in.Byte() & 1;
  entry.Header = in.Bytes(in.Byte());
  entry.Line = in.Bytes(in.Byte()) + "\r\n";  // a race's line always ends in its line end
  const std::string head = LogFileHead(entry.Header);
  const std::string& line = entry.Line;

  std::string file;
  while (in.Left() > 0 && file.size() < 4096) {
    switch (in.Byte() % 8) {
      case 0: file += head; break;
      case 1: file += head.substr(0, in.Byte() % (head.size() + 1)); break;
      case 2: file += line; break;
      case 3: file += line.substr(0, in.Byte() % (line.size() + 1)); break;
      case 4: file += "\r\n"; break;
      case 5: file += "\r"; break;
      case 6: file += "\n"; break;
      default: file += in.Bytes(in.Byte()); break;
    }
  }

  // The caller reads the file's first and last bytes as the plan asks.
  const size_t startBytes = LogStartBytes(entry);
  const size_t endBytes = LogEndBytes(entry);
  const std::string start = file.substr(0, startBytes);
  const std::string end = file.substr(file.size() < endBytes ? 0 : file.size() - endBytes);
  const LogAppendPlan plan = PlanLogAppend(file.size(), start, end, entry);

  // A file cut short in its header: nothing in it but a beginning of the head.
  const bool partHead = file.size() < head.size() && StartsWith(head, file);
  if (plan.otherTitles) {
    // Other titles: neither this head nor a beginning of it; the file stays as it is.
    FUZZ_CHECK(!StartsWith(file, head) && !partHead && !plan.lineThere);
    return 0;
  }
  FUZZ_CHECK(StartsWith(file, head) || partHead);
  if (plan.lineThere) {
    // Only a line taken up again is found written, and only whole, at a line start.
    FUZZ_CHECK(entry.Resumed && EndsInWholeLine(file, line, head));
    return 0;
  }
  // A line taken up again that is in the file whole is never written twice.
  if (entry.Resumed) FUZZ_CHECK(!EndsInWholeLine(file, line, head));

  FUZZ_CHECK(plan.keep <= file.size());
  const size_t keep = size_t(plan.keep);
  const std::string kept = file.substr(0, keep);
  const std::string cut = file.substr(keep);
  if (!cut.empty()) {
    if (keep < head.size()) {
      // Before the header's end only a header cut short is ever taken out, all of it.
      FUZZ_CHECK(partHead && keep == 0);
    } else {
      // Past it, only the beginning of the very line, at a line start, cut off by a run that
      // ended while writing it.
      FUZZ_CHECK(entry.Resumed && cut.size() < line.size() && StartsWith(line, cut));
      FUZZ_CHECK(keep == head.size() || file[keep - 1] == '\n');
    }
  }

  // What is written: the head of a file started afresh, or at most a line end, then the line.
  const std::string after = kept + plan.bytes;
  FUZZ_CHECK(EndsInWholeLine(after, line, head));
  const std::string before = after.substr(0, after.size() - line.size());
  FUZZ_CHECK(StartsWith(before, kept));
  const std::string added = before.substr(kept.size());
  if (keep == 0) {
    FUZZ_CHECK(added == head);
  } else {
    FUZZ_CHECK(added.empty() || added == "\n" || added == "\r\n");
    // A line end is added only where the user's last line has none, and then completes one.
    if (!added.empty()) FUZZ_CHECK(keep == file.size() && !EndsWith(kept, "\r\n") && EndsWith(before, "\r\n"));
    if (added.empty() && keep == file.size()) FUZZ_CHECK(EndsWith(kept, "\r\n"));
  }
  return 0;
}
