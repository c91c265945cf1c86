/*
 * Checks how header clicks sort a table kept in memory, along with the text comparison and the
 * packed sort parameter. SortClicks fills a small table, SortByColumn reorders its rows, and the
 * tests read back the cells, the header arrows and the global Sorting state. That state outlives a
 * test, so the fixture resets it before and after each one. Within a test the order of clicks
 * matters, because a click's direction depends on the clicks before it.
 */
#include "table/sorting.h"

#include "table/memory_table.h"
#include "table/race_table.h"
#include "table/table_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

static int Sign(int v) { return (v > 0) - (v < 0); }

TEST(CompareCellTexts, OrdersNonEmptyThenShorterThenCodeUnits) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int sign;
  } cases[] = {
      {u"", u"", 0},
      {u"5", u"", -1},           // non-empty before empty
      {u"", u"123", 1},
      {u"9", u"10", -1},         // shorter first: natural order of numbers
      {u"100", u"10", 1},
      {u"0:59.999", u"1:00.000", -1},
      {u"B", u"a", -1},          // equal length: code units
      {u"\u00e9", u"z", 1},      // unsigned units, not locale order
      {u"\uffff", u"a", 1},
      {u"2023-03-26", u"2023-03-26", 0},
  };
  // The loop variable has to be a reference: &c - cases gives the index only for an element of the
  // array itself, not for a copy.
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(CompareCellTexts(c.a, c.b)), c.sign) << "case " << (&c - cases);
    EXPECT_EQ(Sign(CompareCellTexts(c.b, c.a)), -c.sign) << "case " << (&c - cases);
  }
}

TEST(CompareCellTexts, SortsTimesWithEmptyLast) {
  std::vector<std::u16string> cells = {u"12:00.000", u"", u"1:00.000", u"0:59.999"};
  // std::sort needs a strict order, so equal texts must yield false; hence < 0 and not <= 0.
  std::sort(cells.begin(), cells.end(), [](const std::u16string& a, const std::u16string& b) {
    return CompareCellTexts(a.c_str(), b.c_str()) < 0;
  });
  EXPECT_EQ(cells, (std::vector<std::u16string>{u"0:59.999", u"1:00.000", u"12:00.000", u""}));
}

TEST(SortParam, PacksColumnAndDirectionSignExtended) {
  EXPECT_EQ(MakeSortParam(3, 0), 3);
  // The column fills the low 16 bits and the direction starts at bit 16: (1 << 16) | 3 is 0x10003.
  EXPECT_EQ(MakeSortParam(3, 1), 0x10003);
  EXPECT_EQ(MakeSortParam(0xFFFF, 0), 0xFFFF);
  EXPECT_EQ(MakeSortParam(0, 0x8000), intptr_t(int32_t(0x80000000u)));
}

// Header clicks on the in-memory table: which way each click sorts and where the arrow shows.
class SortClicks : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTableState();
    for (const char16_t* title : {u"Race", u"Map", u"CP 1", u"CP 2", u"CP 3", u"Race Time"}) {
      // Inserting at the current count appends, so the titles get indexes 0 to 5; the last
      // argument is true for column 0 alone.
      table.InsertColumn(table.ColumnCount(), title, table.ColumnCount() == 0);
    }
    AddRow(10, u"0:59.999");
    AddRow(9, u"");
    AddRow(100, u"1:00.000");
    AddRow(11, u"12:00.000");
  }
  void TearDown() override { ResetTableState(); }

  // Fills a whole row: the race number in column 0, the time in column 5, and the same "x" in
  // columns 1 to 4, so sorting by one of those compares equal texts.
  void AddRow(int32_t race, const char16_t* raceTime) {
    const int row = AddRaceRow(&table, race);
    table.SetCell(row, 5, raceTime);
    for (int column = 1; column < 5; ++column) table.SetCell(row, column, u"x");
  }
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> cells;
    for (size_t r = 0; r < table.rows.size(); ++r) cells.push_back(table.Cell(int(r), column));
    return cells;
  }
  // The arrow bits of every header, in column order.
  std::vector<int> Arrows() const {
    std::vector<int> arrows;
    for (const auto& c : table.columns) arrows.push_back(c.format & (kHeaderSortUp | kHeaderSortDown));
    return arrows;
  }
  // Builds the expected result for Arrows: one arrow and zeros elsewhere. The size 6 must match
  // the number of titles in SetUp, and column must lie in 0 to 5.
  static std::vector<int> ArrowOn(int column, int arrow) {
    std::vector<int> arrows(6, 0);
    arrows[column] = arrow;
    return arrows;
  }

  MemoryTable table;
};

TEST_F(SortClicks, FirstClickSortsUpSecondDown) {
  ASSERT_TRUE(SortByColumn(&table, 0));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"9", "10", "11", "100"}));
  EXPECT_EQ(Arrows(), ArrowOn(0, kHeaderSortUp));
  EXPECT_EQ(Sorting.LastSortColumn, 0);
  // This is the direction for the next click on the same column, so it already reads 1 after an
  // upward sort.
  EXPECT_EQ(Sorting.NextSortDescending, 1);

  ASSERT_TRUE(SortByColumn(&table, 0));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"100", "11", "10", "9"}));
  EXPECT_EQ(Arrows(), ArrowOn(0, kHeaderSortDown));
  EXPECT_EQ(table.ItemData(), (std::vector<int32_t>{100, 11, 10, 9}));  // rows carry their race numbers

  ASSERT_TRUE(SortByColumn(&table, 0));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"9", "10", "11", "100"}));
}

TEST_F(SortClicks, TimesSortNaturallyWithEmptyCellsLastUpAndFirstDown) {
  SortByColumn(&table, 5);
  EXPECT_EQ(Column(5), (std::vector<std::string>{"0:59.999", "1:00.000", "12:00.000", ""}));
  SortByColumn(&table, 5);
  EXPECT_EQ(Column(5), (std::vector<std::string>{"", "12:00.000", "1:00.000", "0:59.999"}));
}

TEST_F(SortClicks, AnotherColumnStartsAgainAscending) {
  // Coming back to column 3 after column 5 sorts up again, since a column's earlier direction is
  // not remembered once another has been sorted.
  for (int column : {3, 5, 3}) {
    ASSERT_TRUE(SortByColumn(&table, column));
    EXPECT_EQ(Arrows(), ArrowOn(column, kHeaderSortUp)) << "column " << column;
    EXPECT_EQ(Sorting.LastSortColumn, column);
  }
  SortByColumn(&table, 5);
  EXPECT_EQ(Arrows(), ArrowOn(5, kHeaderSortUp));
  EXPECT_EQ(Column(5), (std::vector<std::string>{"0:59.999", "1:00.000", "12:00.000", ""}));
}

TEST_F(SortClicks, NewRowClearsArrowsButTheAlternationGoesOn) {
  SortByColumn(&table, 3);
  SortByColumn(&table, 3);
  EXPECT_EQ(Arrows(), ArrowOn(3, kHeaderSortDown));
  AddRow(101, u"0:30.000");
  EXPECT_EQ(Arrows(), std::vector<int>(6, 0));
  SortByColumn(&table, 3);
  EXPECT_EQ(Arrows(), ArrowOn(3, kHeaderSortUp));

  // Down on the race time, a new race, then a click on it again sorts up.
  SortByColumn(&table, 5);
  SortByColumn(&table, 5);
  AddRow(102, u"0:01.000");
  SortByColumn(&table, 5);
  // The rows added after the earlier sorts take their places too; "12:00.000" follows "1:00.000"
  // because it has nine units against eight.
  EXPECT_EQ(Column(5), (std::vector<std::string>{"0:01.000", "0:30.000", "0:59.999", "1:00.000", "12:00.000", ""}));
}

TEST_F(SortClicks, FailedSortKeepsLastColumnAndArrows) {
  SortByColumn(&table, 0);
  const std::vector<std::string> before = Column(0);
  table.failSort = true;
  EXPECT_FALSE(SortByColumn(&table, 2));
  EXPECT_EQ(Sorting.LastSortColumn, 0);
  // Choosing column 2 had already set the direction back to 0, and the failure leaves it there
  // while LastSortColumn stays 0.
  EXPECT_EQ(Sorting.NextSortDescending, 0);  // the direction the failed click wanted
  EXPECT_EQ(Arrows(), ArrowOn(0, kHeaderSortUp));
  EXPECT_EQ(Column(0), before);

  // A failed second click on the sorted column keeps its direction for the next try.
  table.failSort = false;
  SortByColumn(&table, 0);  // up again: the failed click on column 2 started over
  EXPECT_EQ(Sorting.NextSortDescending, 1);
  table.failSort = true;
  EXPECT_FALSE(SortByColumn(&table, 0));  // would have gone down
  // The direction flips only after a sort that succeeds, so the retry below still goes down.
  EXPECT_EQ(Sorting.NextSortDescending, 1);
  EXPECT_EQ(Arrows(), ArrowOn(0, kHeaderSortUp));
  table.failSort = false;
  SortByColumn(&table, 0);
  EXPECT_EQ(Arrows(), ArrowOn(0, kHeaderSortDown));
  EXPECT_EQ(Column(0), (std::vector<std::string>{"100", "11", "10", "9"}));
  // Without a table the click fails and must leave the remembered column alone.
  EXPECT_FALSE(SortByColumn(nullptr, 4));
  EXPECT_EQ(Sorting.LastSortColumn, 0);
}
