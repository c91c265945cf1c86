// The race log's bytes and names: the header and line of a race, the file of its day and map,
// and what an existing file's beginning and end say about the next append.
#include "table/race_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table/memory_table.h"
#include "table/race_table.h"
#include "table/table_state.h"

namespace {

RaceLogInfo Info(const std::u16string& mapName) {
  RaceLogInfo info;
  const auto put = [](char16_t (&out)[kTextUnits], const std::u16string& text) {
    text.copy(out, kTextUnits - 1);
    out[text.size() < kTextUnits - 1 ? text.size() : kTextUnits - 1] = 0;
  };
  put(info.Date, u"2026-03-26");
  put(info.Time, u"14:05:09");
  put(info.MapIdentifier, u"map-1");
  put(info.MapName, mapName);
  put(info.PlayerModel, u"CarSport");
  return info;
}

std::string Utf8(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) bytes += char(c);  // the tests' names are ASCII
  return bytes;
}

class RaceLogEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTableState();
    AddRaceRow(&table, 1);
    SetRaceCell(&table, 1, u"Map Name", u"Harbour, \"North\"");
    SetRaceCell(&table, 1, u"Sector 1", u"0:12.340");
    SetRaceCell(&table, 1, u"Race Time", u"0:12.340");
  }
  MemoryTable table;
  RaceLogEntry entry;
};

// The information fields come first, then the row's titles and cells, each quoted as the
// export quotes a comma-separated field.
TEST_F(RaceLogEntries, HeaderAndLineCarryTheRaceInformationThenTheRow) {
  ASSERT_TRUE(MakeRaceLogEntry(&table, 0, 4, Info(u"Harbour, \"North\"\nQuay"), entry));
  EXPECT_EQ(entry.Header, "Date,Time,Map Identifier,Map Name,Player Model,Race,Map Name,Sector 1,Race Time\r\n");
  EXPECT_EQ(entry.Line,
            "2026-03-26,14:05:09,map-1,\"Harbour, \"\"North\"\"\r\nQuay\",CarSport,1,\"Harbour, \"\"North\"\"\","
            "0:12.340,0:12.340\r\n");
  EXPECT_EQ(Utf8(entry.FileStem), "2026-03-26 Harbour, _North__Quay");
}

TEST_F(RaceLogEntries, OnlyTheColumnsTheRaceWroteAndTheRowAsShown) {
  // A wider race before left more columns; this race wrote three of them.
  table.columns.push_back({u"CP 9", false, 0, 0});
  for (auto& row : table.rows) row.cells.push_back(u"");
  table.rows[0].cells[0] = u"42";  // renamed by the user
  ASSERT_TRUE(MakeRaceLogEntry(&table, 0, 3, Info(u"Quay"), entry));
  EXPECT_EQ(entry.Header, "Date,Time,Map Identifier,Map Name,Player Model,Race,Map Name,Sector 1\r\n");
  EXPECT_EQ(entry.Line, "2026-03-26,14:05:09,map-1,Quay,CarSport,42,\"Harbour, \"\"North\"\"\",0:12.340\r\n");

  // More columns than the table has are not read; no columns leaves the information alone.
  ASSERT_TRUE(MakeRaceLogEntry(&table, 0, 99, Info(u"Quay"), entry));
  EXPECT_EQ(entry.Header,
            "Date,Time,Map Identifier,Map Name,Player Model,Race,Map Name,Sector 1,Race Time,CP 9\r\n");
  ASSERT_TRUE(MakeRaceLogEntry(&table, 0, 0, Info(u"Quay"), entry));
  EXPECT_EQ(entry.Header, "Date,Time,Map Identifier,Map Name,Player Model\r\n");
  EXPECT_EQ(entry.Line, "2026-03-26,14:05:09,map-1,Quay,CarSport\r\n");
}

TEST_F(RaceLogEntries, FailedReadsLeaveEmptyFieldsAndNoRowNoEntry) {
  table.failTitleRead = true;
  ASSERT_TRUE(MakeRaceLogEntry(&table, 0, 2, Info(u"Quay"), entry));
  EXPECT_EQ(entry.Header, "Date,Time,Map Identifier,Map Name,Player Model,,\r\n");
  EXPECT_FALSE(MakeRaceLogEntry(&table, 1, 2, Info(u"Quay"), entry));
  EXPECT_FALSE(MakeRaceLogEntry(&table, -1, 2, Info(u"Quay"), entry));
  EXPECT_FALSE(MakeRaceLogEntry(nullptr, 0, 2, Info(u"Quay"), entry));
}

TEST_F(RaceLogEntries, FileStemFromTheDayAndTheMapNameMadeSafe) {
  struct Case {
    std::u16string date, map, stem;
  } cases[] = {
      {u"2026-03-26", u"Harbour Sprint", u"2026-03-26 Harbour Sprint"},
      {u"2026-03-26", u"a\\b/c:d*e?f\"g<h>i|j\tk", u"2026-03-26 a_b_c_d_e_f_g_h_i_j_k"},
      {u"2026-03-26", u"Stage 1.5 Final", u"2026-03-26 Stage 1.5 Final"},
      {u"2026-03-26", u"", u"2026-03-26"},
      {u"", u"Quay", u"Quay"},
      {u"", u"", u"Races"},
      {u"2026-03-26", std::u16string(300, u'x'), u"2026-03-26 " + std::u16string(kLogMapNameUnits, u'x')},
      // A pair that the limit would cut in two is left out whole.
      {u"2026-03-26", std::u16string(kLogMapNameUnits - 1, u'x') + u"\U0001F3C1",
       u"2026-03-26 " + std::u16string(kLogMapNameUnits - 1, u'x')},
      {u"2026-03-26", std::u16string(kLogMapNameUnits - 2, u'x') + u"\U0001F3C1",
       u"2026-03-26 " + std::u16string(kLogMapNameUnits - 2, u'x') + u"\U0001F3C1"},
  };
  for (const Case& c : cases) {
    RaceLogInfo info = Info(c.map);
    c.date.copy(info.Date, kTextUnits - 1);
    info.Date[c.date.size()] = 0;
    ASSERT_TRUE(MakeRaceLogEntry(&table, 0, 1, info, entry));
    EXPECT_EQ(std::u16string(entry.FileStem), c.stem) << Utf8(c.map);
  }
}

TEST(RaceLogFiles, NamesOfAStemsFiles) {
  char16_t name[kPathUnits];
  RaceLogFileName(u"2026-03-26 Quay", 1, name);
  EXPECT_EQ(std::u16string(name), u"2026-03-26 Quay.csv");
  RaceLogFileName(u"2026-03-26 Quay", 2, name);
  EXPECT_EQ(std::u16string(name), u"2026-03-26 Quay (2).csv");
  RaceLogFileName(u"2026-03-26 Quay", 12, name);
  EXPECT_EQ(std::u16string(name), u"2026-03-26 Quay (12).csv");
}

// A race whose titles differ from a file's header goes to the next file of its day and map.
TEST(RaceLogFiles, WhatAFilesBeginningSaysAboutTheNextRace) {
  const std::string header = "Date,Time,Race,CP 1\r\n";
  const std::string head = LogFileHead(header);
  EXPECT_EQ(head, "\xEF\xBB\xBF" + header);
  struct Case {
    const char* what;
    std::string bytes;
    LogFileStart expected;
  } cases[] = {
      {"new, empty file", "", LogFileStart::Fresh},
      {"only the header", head, LogFileStart::SameHeader},
      {"header and races", head + "a,b,1,0:01.000\r\n", LogFileStart::SameHeader},
      {"cut short in its header", head.substr(0, 9), LogFileStart::Fresh},
      {"cut short after the mark", "\xEF\xBB\xBF", LogFileStart::Fresh},
      {"one more checkpoint", "\xEF\xBB\xBF" "Date,Time,Race,CP 1,CP 2\r\n", LogFileStart::OtherHeader},
      {"one checkpoint fewer", "\xEF\xBB\xBF" "Date,Time,Race\r\n", LogFileStart::OtherHeader},
      {"title differs in case", "\xEF\xBB\xBF" "Date,Time,Race,cp 1\r\n", LogFileStart::OtherHeader},
      {"no byte-order mark", header + "a,b,1,0:01.000\r\n", LogFileStart::OtherHeader},
      {"short other text", "hello", LogFileStart::OtherHeader},
  };
  for (const Case& c : cases) {
    // The caller reads at most as many bytes as the head has.
    const std::string start = c.bytes.substr(0, head.size());
    EXPECT_EQ(ClassifyLogFile(start, c.bytes.size(), header), c.expected) << c.what;
  }
}

// What a file's end says about the next line: the file afterwards is its kept bytes and what
// is written after them. Only a file cut short in its header and a resumed line's own
// beginning, at the start of a line, are ever cut; the user's bytes stay.
TEST(RaceLogFiles, WhatAFilesEndSaysAboutTheNextLine) {
  RaceLogEntry entry;
  entry.Header = "Date,Race\r\n";
  entry.Line = "a,\"x\r\ny\"\r\n";  // a quoted field with a line break in it
  const std::string head = LogFileHead(entry.Header);
  const std::string& line = entry.Line;
  const std::string earlier = "b,1\r\n";
  struct Case {
    const char* what;
    bool resumed;
    std::string file;
    std::string after;  // empty: nothing is written
    bool otherTitles, lineThere;
  } cases[] = {
      {"a new file", false, "", head + line, false, false},
      {"cut short in its header", false, head.substr(0, 5), head + line, false, false},
      {"other titles", false, "\xEF\xBB\xBF" "Date\r\n", "", true, false},
      {"only the header", false, head, head + line, false, false},
      {"a whole line before", false, head + earlier, head + earlier + line, false, false},
      {"saved by hand without a last line end", false, head + "b,1", head + "b,1\r\n" + line, false, false},
      {"ending in a lone CR", false, head + "b,1\r", head + "b,1\r\n" + line, false, false},
      {"ending in a lone LF", false, head + "b,1\n", head + "b,1\n\r\n" + line, false, false},
      {"a stray quote stays", false, head + "\"b,1\r\n", head + "\"b,1\r\n" + line, false, false},
      {"not resumed: a beginning of the line stays", false, head + "a,\"x", head + "a,\"x\r\n" + line, false, false},
      {"not resumed: the whole line again", false, head + line, head + line + line, false, false},
      {"resumed: written whole", true, head + earlier + line, "", false, true},
      {"resumed: written whole right after the header", true, head + line, "", false, true},
      {"resumed: cut inside the quoted line break", true, head + earlier + "a,\"x\r\n", head + earlier + line, false,
       false},
      {"resumed: cut after its first byte", true, head + earlier + "a", head + earlier + line, false, false},
      {"resumed: cut right after the header", true, head + "a,\"x", head + line, false, false},
      {"resumed: all but its last byte", true, head + earlier + line.substr(0, line.size() - 1),
       head + earlier + line, false, false},
      {"resumed: nothing of it written", true, head + earlier, head + earlier + line, false, false},
      {"resumed: a beginning not at a line start stays", true, head + "b,1a,\"x",
       head + "b,1a,\"x\r\n" + line, false, false},
      {"resumed: the user's other text stays", true, head + earlier + "zz", head + earlier + "zz\r\n" + line, false,
       false},
  };
  for (const Case& c : cases) {
    entry.Resumed = c.resumed;
    const size_t size = c.file.size();
    const size_t endBytes = LogEndBytes(entry);
    const std::string start = c.file.substr(0, LogStartBytes(entry));
    const std::string end = c.file.substr(size < endBytes ? 0 : size - endBytes);
    const LogAppendPlan plan = PlanLogAppend(size, start, end, entry);
    EXPECT_EQ(plan.otherTitles, c.otherTitles) << c.what;
    EXPECT_EQ(plan.lineThere, c.lineThere) << c.what;
    if (c.otherTitles || c.lineThere) continue;
    ASSERT_LE(plan.keep, size) << c.what;
    EXPECT_EQ(c.file.substr(0, size_t(plan.keep)) + plan.bytes, c.after) << c.what;
  }
}

}  // namespace

// The files a fresh log writes for a list of races, in order: one per day and map and set of
// titles, each its byte-order mark, titles and lines; a stem out of files takes no more.
TEST(LayOutRaceLog, EveryRaceInOrderUnderItsTitlesInTheFileOfItsDayAndMap) {
  const auto entry = [](const std::u16string& stem, const std::string& header, const std::string& line) {
    RaceLogEntry made;
    stem.copy(made.FileStem, stem.size());
    made.FileStem[stem.size()] = 0;
    made.Header = header + "\r\n";
    made.Line = line + "\r\n";
    return made;
  };
  const std::vector<RaceLogEntry> entries = {
      entry(u"2026-03-26 Harbour", "Race,CP 1", "1,0:10.000"),
      entry(u"2026-03-26 Quarry", "Race,CP 1", "1,0:20.000"),
      entry(u"2026-03-26 Harbour", "Race,CP 1,CP 2", "2,0:10.000,0:30.000"),
      entry(u"2026-03-26 Harbour", "Race,CP 1", "3,0:11.000"),
      entry(u"2026-03-27 Harbour", "Race,CP 1", "1,0:09.000"),
      entry(u"2026-03-26 Harbour", "Race", "4"),  // a third set of titles: no third file allowed
  };
  const std::vector<LaidOutLogFile> files = LayOutRaceLog(entries, 2);
  ASSERT_EQ(files.size(), 4u);
  const std::string bom = "\xEF\xBB\xBF";
  EXPECT_EQ(Utf8(files[0].name), "2026-03-26 Harbour.csv");
  EXPECT_EQ(files[0].bytes, bom + "Race,CP 1\r\n1,0:10.000\r\n3,0:11.000\r\n");
  EXPECT_EQ(files[0].entries, (std::vector<size_t>{0, 3}));
  EXPECT_EQ(Utf8(files[1].name), "2026-03-26 Quarry.csv");
  EXPECT_EQ(files[1].bytes, bom + "Race,CP 1\r\n1,0:20.000\r\n");
  EXPECT_EQ(Utf8(files[2].name), "2026-03-26 Harbour (2).csv");
  EXPECT_EQ(files[2].bytes, bom + "Race,CP 1,CP 2\r\n2,0:10.000,0:30.000\r\n");
  EXPECT_EQ(files[2].entries, (std::vector<size_t>{2}));
  EXPECT_EQ(Utf8(files[3].name), "2026-03-27 Harbour.csv");
  EXPECT_EQ(files[3].entries, (std::vector<size_t>{4}));
  EXPECT_TRUE(LayOutRaceLog({}, 2).empty());
}
