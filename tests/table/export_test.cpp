// The bytes of an exported race table: byte-order mark, titles, rows in display order,
// separators after every field, CR LF line ends, and quotes around fields that would
// otherwise split or break a line.
#include "table/export.h"

#include <gtest/gtest.h>

#include <string>

#include "table/memory_table.h"
#include "table/race_table.h"
#include "table/sorting.h"
#include "table/table_state.h"

namespace {

// The mark in its UTF-8 form; expected strings are compared byte for byte, so it has to lead each
// of them.
const std::string kBom = "\xEF\xBB\xBF";

// The string starts with old text, so every comparison also proves that a successful export
// replaces the contents instead of appending to them.
std::string Export(MemoryTable& table, bool csv) {
  std::string bytes = "left over from before";
  EXPECT_TRUE(WriteRaceTable(&table, csv, bytes));
  return bytes;
}

// Appends at the current column count, which keeps the titles in list order. The last argument is
// true for the first column alone, since the count is still 0 only then.
void AddColumns(MemoryTable& table, std::initializer_list<const char16_t*> titles) {
  for (const char16_t* title : titles) table.InsertColumn(table.ColumnCount(), title, table.ColumnCount() == 0);
}

}  // namespace

TEST(ExportBytes, WithoutTableNothingIsWritten) {
  std::string bytes = "untouched";
  EXPECT_FALSE(WriteRaceTable(nullptr, true, bytes));
  // A failed export must leave the caller's string as it was, unlike a successful one.
  EXPECT_EQ(bytes, "untouched");
}

TEST(ExportBytes, EmptyTablesGiveTheMarkAndTheHeader) {
  MemoryTable table;
  EXPECT_EQ(Export(table, false), kBom);  // no columns: the byte-order mark alone
  AddColumns(table, {u"Race", u"Map Name", u"CP 1"});
  EXPECT_EQ(Export(table, false), kBom + "Race\tMap Name\tCP 1\r\n");
  EXPECT_EQ(Export(table, true), kBom + "Race,Map Name,CP 1\r\n");
}

TEST(ExportBytes, CommaInsideACellIsQuotedSoTheLineKeepsThreeFields) {
  MemoryTable table;
  AddColumns(table, {u"Race", u"Map Name", u"CP 1"});
  table.AppendRow(u"1", 1);
  table.SetCell(0, 1, u"A, B");
  table.SetCell(0, 2, u"0:10.000");
  EXPECT_EQ(Export(table, true), kBom + "Race,Map Name,CP 1\r\n1,\"A, B\",0:10.000\r\n");
  // The tab file needs no quotes for a comma.
  EXPECT_EQ(Export(table, false), kBom + "Race\tMap Name\tCP 1\r\n1\tA, B\t0:10.000\r\n");
}

TEST(ExportBytes, ShortRowsEndInSeparatorsAndFollowTheDisplayOrder) {
  MemoryTable table;
  AddColumns(table, {u"Race", u"Sector 1", u"CP 1", u"Race Time"});
  table.AppendRow(u"1", 1);
  table.SetCell(0, 1, u"0:12.340");
  table.AppendRow(u"12", 2);  // an edited label is exported as shown
  table.SetCell(1, 1, u"0:09.000");
  table.SetCell(1, 3, u"0:30.000");
  // Four columns give three separators on each line, even where cells were never set: row "1" has
  // no CP 1 or Race Time, so two tabs follow 0:12.340 directly before the line end.
  EXPECT_EQ(Export(table, false),
            kBom + "Race\tSector 1\tCP 1\tRace Time\r\n1\t0:12.340\t\t\r\n12\t0:09.000\t\t0:30.000\r\n");
  // Sorting on Sector 1 puts 0:09.000 before 0:12.340, so the row labelled 12 comes first. That
  // order must still show in the export after the table state has been reset.
  SortByColumn(&table, 1);
  ResetTableState();
  EXPECT_EQ(Export(table, true), kBom + "Race,Sector 1,CP 1,Race Time\r\n12,0:09.000,,0:30.000\r\n1,0:12.340,,\r\n");
}

TEST(ExportBytes, QuotingRuleInBothFormats) {
  // Only the separator of the chosen format forces quotes, so a comma matters in csv and a tab in
  // the other format; quotes, LF and CR force them in both. Inner quotes are doubled, which turns
  // a cell holding one quote into four. A lone LF is written as CR LF, but a lone CR stays as it
  // is.
  struct Case {
    const char16_t* cell;
    const char* csv;
    const char* tab;
  } cases[] = {
      {u"plain", "plain", "plain"},
      {u"", "", ""},
      {u"a,b", "\"a,b\"", "a,b"},
      {u"a\tb", "a\tb", "\"a\tb\""},
      {u"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
      {u"\"", "\"\"\"\"", "\"\"\"\""},
      {u"two\nlines", "\"two\r\nlines\"", "\"two\r\nlines\""},
      {u"cr\ronly", "\"cr\ronly\"", "\"cr\ronly\""},
      {u"it's; fine", "it's; fine", "it's; fine"},
      {u"\u00c5re \u2013 \U0001F3C1", "\xC3\x85re \xE2\x80\x93 \xF0\x9F\x8F\x81", "\xC3\x85re \xE2\x80\x93 \xF0\x9F\x8F\x81"},
  };
  for (const Case& c : cases) {
    MemoryTable table;
    AddColumns(table, {u"Race", u"Map Name"});
    table.AppendRow(u"1", 1);
    table.SetCell(0, 1, c.cell);
    // The pointer difference gives the zero-based index of the failing case in the array.
    EXPECT_EQ(Export(table, true), kBom + "Race,Map Name\r\n1," + c.csv + "\r\n") << "case " << (&c - cases);
    EXPECT_EQ(Export(table, false), kBom + "Race\tMap Name\r\n1\t" + c.tab + "\r\n") << "case " << (&c - cases);
  }
}

TEST(ExportBytes, TitlesAreQuotedToo) {
  MemoryTable table;
  AddColumns(table, {u"Race", u"Top, Speed"});
  EXPECT_EQ(Export(table, true), kBom + "Race,\"Top, Speed\"\r\n");
}

TEST(ExportBytes, FailedReadsLeaveEmptyFieldsWithTheirSeparators) {
  MemoryTable table;
  AddColumns(table, {u"Race", u"CP 1", u"CP 2"});
  table.AppendRow(u"1", 1);
  // The flag blanks the titles but not the row label, which is still exported as "1". Three empty
  // titles leave two commas, so the header keeps its field count.
  table.failTitleRead = true;
  EXPECT_EQ(Export(table, true), kBom + ",,\r\n1,,\r\n");
}

TEST(ExportBytes, LongCellsContributeTheirFirst254Characters) {
  MemoryTable table;
  AddColumns(table, {u"Race"});
  table.AppendRow(u"1", 1);
  // One character over the limit: the 255th is dropped, and the export still has to report
  // success.
  table.SetCell(0, 0, std::u16string(255, u'x').c_str());
  EXPECT_EQ(Export(table, false), kBom + "Race\r\n" + std::string(254, 'x') + "\r\n");
}
