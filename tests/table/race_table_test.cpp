/*
 * Runs the race table's functions against an in-memory table and checks titles, cells, formats and
 * the shared ColumnCursor. A race start appends a row that carries the race number as item data
 * and puts the cursor on column 1. Each later cell looks up its race's row by that number, goes
 * into the column at the cursor, retitles that column if its title differs, and moves the cursor
 * on. Columns therefore belong to positions, not titles, and the order of the calls decides where
 * a time lands.
 */
#include "table/race_table.h"
#include "table/sorting.h"
#include "table/table_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table/memory_table.h"

namespace {

using Strings = std::vector<std::string>;

class RaceTableTest : public ::testing::Test {
 protected:
  // ColumnCursor lives outside the fixture, so the new table that gtest builds for each test would
  // not undo what an earlier test left in it.
  void SetUp() override { ResetTableState(); }

  // Adds a row for race n and writes its cells in order, as the recorder does.
  void Race(int32_t n, const std::vector<std::pair<const char16_t*, const char16_t*>>& cells) {
    // A failed ASSERT leaves only this helper; the calling test goes on without the cells.
    ASSERT_NE(AddRaceRow(&table, n), -1);
    for (const auto& cell : cells) SetRaceCell(&table, n, cell.first, cell.second);
  }

  MemoryTable table;
};

// The cell comes from race 5, but the row made for it has label and item data 0. Column 0 is
// created first, so the cell lands in column 1 and the cursor ends at 2.
TEST_F(RaceTableTest, CellOnEmptyTableCreatesRaceZeroRow) {
  EXPECT_EQ(SetRaceCell(&table, 5, u"Sector 1", u"0:12.345"), 2);
  EXPECT_EQ(table.Titles(), (Strings{"Race", "Sector 1"}));
  EXPECT_TRUE(table.columns[0].leftAligned);
  EXPECT_FALSE(table.columns[1].leftAligned);
  ASSERT_EQ(table.rows.size(), 1u);
  EXPECT_EQ(table.rows[0].itemData, 0);
  EXPECT_EQ(table.Cells(0), (Strings{"0", "0:12.345"}));
  EXPECT_EQ(ColumnCursor, 2);
}

// The new row gets an empty cell under each existing column, and the cursor returns to 1 so that
// the race refills the columns from the left.
TEST_F(RaceTableTest, AddRaceRowAppendsLabelledRowAndClearsArrows) {
  Race(1, {{u"Sector 1", u"0:10.000"}, {u"CP 1", u"0:10.000"}});
  table.columns[1].format = 0x4000 | kHeaderSortUp;  // other format bits must survive
  table.columns[2].format = kHeaderSortDown;

  EXPECT_EQ(AddRaceRow(&table, 2), 1);
  EXPECT_EQ(ColumnCursor, 1);
  EXPECT_EQ(table.Titles(), (Strings{"Race", "Sector 1", "CP 1"}));
  EXPECT_EQ(table.Cells(1), (Strings{"2", "", ""}));
  EXPECT_EQ(table.rows[1].itemData, 2);
  EXPECT_EQ(table.rows[1].image, 0);
  EXPECT_EQ(table.lastVisibleRow, 1);
  EXPECT_EQ(table.columns[1].format, 0x4000);
  EXPECT_EQ(table.columns[2].format, 0);
}

TEST_F(RaceTableTest, AddRaceRowOnColumnsWithoutRowsAddsNoColumn) {
  Race(1, {{u"Sector 1", u"0:10.000"}});
  // Empties the rows directly and keeps the columns. The "Race" column must be created for lack of
  // columns, not for lack of rows, or a second one would appear here.
  table.rows.clear();
  EXPECT_EQ(AddRaceRow(&table, 7), 0);
  EXPECT_EQ(table.Titles(), (Strings{"Race", "Sector 1"}));
  EXPECT_EQ(ColumnCursor, 1);
}

TEST_F(RaceTableTest, AddRaceRowCreatesFittedRaceColumn) {
  ASSERT_EQ(AddRaceRow(&table, 3), 0);
  EXPECT_EQ(table.Titles(), (Strings{"Race"}));
  EXPECT_TRUE(table.columns[0].leftAligned);
  // Fitted before the row came: only the title counts.
  EXPECT_EQ(table.columns[0].width, MemoryTable::TitleWidth(u"Race"));
}

// The cursor shows how far a failed start came: untouched at 9 without a table, 0 when the first
// column could not be made, 1 when only the row failed.
TEST_F(RaceTableTest, AddRaceRowFailures) {
  ColumnCursor = 9;
  EXPECT_EQ(AddRaceRow(nullptr, 1), -1);
  EXPECT_EQ(ColumnCursor, 9) << "no table leaves the cursor alone";

  table.failInsertColumn = true;
  EXPECT_EQ(AddRaceRow(&table, 1), -1);
  EXPECT_EQ(ColumnCursor, 0);
  EXPECT_TRUE(table.rows.empty());

  table.failInsertColumn = false;
  table.failAppendRow = true;
  // With the column already in place, the start gets as far as appending the row and fails there.
  ASSERT_EQ(table.InsertColumn(0, u"Race", true), 0);
  table.columns[0].format = kHeaderSortUp;
  EXPECT_EQ(AddRaceRow(&table, 1), -1);
  EXPECT_EQ(ColumnCursor, 1);
  EXPECT_EQ(table.columns[0].format, kHeaderSortUp) << "no arrow is cleared when no row came";
  EXPECT_EQ(table.lastVisibleRow, -1);
}

TEST_F(RaceTableTest, NegativeRaceNumberIsSignedLabelAndFoundAgain) {
  ASSERT_EQ(AddRaceRow(&table, -3), 0);
  EXPECT_EQ(table.Cell(0, 0), "-3");
  EXPECT_EQ(table.rows[0].itemData, -3);
  AddRaceRow(&table, 4);
  // The last row carries 4, so the match comes from the search that starts at the top.
  EXPECT_EQ(FindRaceRow(&table, -3), 0);
}

TEST_F(RaceTableTest, SameCellOrderLinesUpWithoutRetitling) {
  Race(1, {{u"Sector 1", u"0:10.000"}, {u"CP 1", u"0:10.000"}, {u"Race Time", u"0:30.000"}});
  Race(2, {{u"Sector 1", u"0:11.000"}, {u"CP 1", u"0:11.000"}, {u"Race Time", u"0:31.000"}});
  EXPECT_EQ(table.Titles(), (Strings{"Race", "Sector 1", "CP 1", "Race Time"}));
  EXPECT_EQ(table.Cells(0), (Strings{"1", "0:10.000", "0:10.000", "0:30.000"}));
  EXPECT_EQ(table.Cells(1), (Strings{"2", "0:11.000", "0:11.000", "0:31.000"}));
}

// Race 2 has no map name, so its first cell takes column 1 and turns "Map Name" into "Sector 1",
// and its second turns the old "Sector 1" into "CP 1". Column 3 is not reached and keeps its
// title, which leaves "CP 1" twice and race 1's "Canyon" under "Sector 1".
TEST_F(RaceTableTest, DifferentSequenceRetitlesColumnsForAllRows) {
  Race(1, {{u"Map Name", u"Canyon"}, {u"Sector 1", u"0:10.000"}, {u"CP 1", u"0:10.500"}});
  Race(2, {{u"Sector 1", u"0:12.000"}, {u"CP 1", u"0:12.000"}});
  EXPECT_EQ(table.Titles(), (Strings{"Race", "Sector 1", "CP 1", "CP 1"}));
  EXPECT_EQ(table.Cells(0), (Strings{"1", "Canyon", "0:10.000", "0:10.500"}));
  EXPECT_EQ(table.Cells(1), (Strings{"2", "0:12.000", "0:12.000", ""}));
}

// "CP 1" and "cp 1" count as different titles, so column 1 is renamed; "CP 2" finds no column at
// position 2 and appends one, leaving race 1 an empty cell there.
TEST_F(RaceTableTest, LongerRaceAppendsColumnsAndRetitleIsCaseSensitive) {
  Race(1, {{u"CP 1", u"0:10.000"}});
  Race(2, {{u"cp 1", u"0:11.000"}, {u"CP 2", u"0:20.000"}});
  EXPECT_EQ(table.Titles(), (Strings{"Race", "cp 1", "CP 2"}));
  EXPECT_EQ(table.Cells(0), (Strings{"1", "0:10.000", ""}));
  EXPECT_EQ(table.Cells(1), (Strings{"2", "0:11.000", "0:20.000"}));
}

TEST_F(RaceTableTest, FailedTitleReadLeavesColumnButWritesCell) {
  Race(1, {{u"CP 1", u"0:10.000"}});
  AddRaceRow(&table, 2);
  // When the old title cannot be read, there is nothing to compare with, so the column keeps "CP
  // 1" while the time is still stored.
  table.failTitleRead = true;
  EXPECT_EQ(SetRaceCell(&table, 2, u"Sector 1", u"0:11.000"), 2);
  EXPECT_EQ(table.Titles(), (Strings{"Race", "CP 1"}));
  EXPECT_EQ(table.Cell(1, 1), "0:11.000");
}

TEST_F(RaceTableTest, CellsFollowTheirRaceAfterSortingAndRenaming) {
  Race(1, {});
  Race(2, {});
  Race(3, {});
  std::swap(table.rows[1], table.rows[2]);  // a sort put race 3 in the middle
  std::swap(table.rows[0], table.rows[2]);  // ... and race 2 first: 2, 3, 1
  // Only the label changes. The item data stays 3, and that is what the lookup goes by.
  table.rows[1].cells[0] = u"12";          // and the user renamed it
  ColumnCursor = 1;
  SetRaceCell(&table, 3, u"CP 1", u"0:09.000");
  EXPECT_EQ(table.Cell(1, 1), "0:09.000");
  EXPECT_EQ(table.Cell(0, 1), "");
  EXPECT_EQ(table.Cell(2, 1), "");
}

// The search tries the last row, then the rows from the top; duplicates resolve to the
// last row when it carries the number, else to the upper one.
TEST_F(RaceTableTest, FindRaceRowSearchOrder) {
  struct Case {
    std::vector<int32_t> data;
    int32_t number;
    int row;
  } cases[] = {
      {{}, 0, -1},
      {{1, 2, 3}, 3, 2},
      {{1, 2, 3}, 1, 0},
      {{1, 2, 3}, 4, -1},
      {{5, 7, 5}, 5, 2},
      {{5, 7, 5, 9}, 5, 0},
      {{7, 5, 5, 9}, 5, 1},
  };
  for (const Case& c : cases) {
    MemoryTable t;
    t.InsertColumn(0, u"Race", true);
    // Every row gets the same label, so only the item data can lead to a match.
    for (int32_t d : c.data) t.AppendRow(u"x", d);
    EXPECT_EQ(FindRaceRow(&t, c.number), c.row) << "number " << c.number;
  }
  EXPECT_EQ(FindRaceRow(nullptr, 0), -1);
}

TEST_F(RaceTableTest, DuplicateNumbersWriteIntoTheFoundRow) {
  Race(4, {});
  Race(4, {});
  ColumnCursor = 1;
  SetRaceCell(&table, 4, u"CP 1", u"last");
  EXPECT_EQ(table.Cell(1, 1), "last");

  // The start also puts the cursor back on 1, so the next cell goes to column 1 of the upper row.
  AddRaceRow(&table, 8);  // rows: 4, 4, 8 - the last row no longer carries 4
  SetRaceCell(&table, 4, u"CP 1", u"upper");
  EXPECT_EQ(table.Cell(0, 1), "upper");
}

// A race whose row is gone must not write into the rows of other races: its cell lands in
// no row, no column is made or retitled for it, and the cursor still moves on.
TEST_F(RaceTableTest, CellOfRaceWithoutRowTouchesNoOtherRow) {
  // Race 2 stops with the cursor at 2, on "CP 1". Its next two cells would retitle that column and
  // append another if its row were still there.
  Race(1, {{u"Sector 1", u"0:10.000"}, {u"CP 1", u"0:10.000"}});
  Race(2, {{u"Sector 1", u"0:11.000"}});
  table.DeleteRow(1);  // the user deleted the running race's row

  EXPECT_EQ(SetRaceCell(&table, 2, u"Speed CP1", u"201 km/h"), 3);
  EXPECT_EQ(SetRaceCell(&table, 2, u"Sector 2", u"0:12.000"), 4);
  EXPECT_EQ(ColumnCursor, 4);
  EXPECT_EQ(table.Titles(), (Strings{"Race", "Sector 1", "CP 1"}));
  EXPECT_EQ(table.Cells(0), (Strings{"1", "0:10.000", "0:10.000"}));
}

// A cell that finds the table empty starts it afresh: the cursor of 2 is dropped, the "Race"
// column and a row 0 are made, and the cell goes into column 1.
TEST_F(RaceTableTest, EmptyTableStillTakesTheCellAfterDeletions) {
  Race(2, {{u"Sector 1", u"0:11.000"}});
  ClearRaceTable(&table);  // Delete All while race 2 runs
  ColumnCursor = 2;
  EXPECT_EQ(SetRaceCell(&table, 2, u"CP 1", u"0:11.000"), 2);
  EXPECT_EQ(table.Titles(), (Strings{"Race", "CP 1"}));
  EXPECT_EQ(table.Cells(0), (Strings{"0", "0:11.000"}));

  // The race goes on in that row; another race's cells do not land there.
  EXPECT_EQ(SetRaceCell(&table, 2, u"Sector 2", u"0:05.000"), 3);
  EXPECT_EQ(table.Cells(0), (Strings{"0", "0:11.000", "0:05.000"}));
  SetRaceCell(&table, 7, u"CP 2", u"9:99.999");
  EXPECT_EQ(table.Cells(0), (Strings{"0", "0:11.000", "0:05.000"}));

  // The next race start ends it: race 2's late cells no longer reach row 0.
  Race(3, {});
  SetRaceCell(&table, 2, u"Sector 1", u"1:00.000");
  EXPECT_EQ(table.Cells(0)[1], "0:11.000");
  EXPECT_EQ(table.Cells(1), (Strings{"3", "", ""}));
}

// Losing the row does not stop the column work: both columns are made, "Sector 1" is fitted to its
// title (7 * 8 + 14 = 70), and the cursor moves on to 2.
TEST_F(RaceTableTest, CellOnEmptyTableWhoseRowCannotBeAdded) {
  table.failAppendRow = true;
  EXPECT_EQ(SetRaceCell(&table, 5, u"Sector 1", u"0:12.345"), 2);
  EXPECT_EQ(table.Titles(), (Strings{"Race", "Sector 1"}));
  EXPECT_TRUE(table.rows.empty());
  EXPECT_GT(table.columns[1].width, 0) << "the new column is still fitted";

  EXPECT_EQ(SetRaceCell(nullptr, 5, u"CP 1", u"x"), -1);
  EXPECT_EQ(ColumnCursor, 2);
}

TEST_F(RaceTableTest, ClearRaceTable) {
  EXPECT_EQ(ClearRaceTable(nullptr), 0);

  Race(1, {{u"CP 1", u"0:10.000"}});
  table.rows.clear();
  // An arbitrary value that shows clearing leaves the cursor alone; the next race start sets it.
  ColumnCursor = 6;
  EXPECT_EQ(ClearRaceTable(&table), 1) << "no rows counts as success";
  EXPECT_TRUE(table.columns.empty());
  EXPECT_EQ(ColumnCursor, 6);

  Race(1, {{u"CP 1", u"0:10.000"}});
  EXPECT_EQ(ClearRaceTable(&table), 1);
  EXPECT_TRUE(table.rows.empty());
  EXPECT_TRUE(table.columns.empty());

  Race(1, {{u"CP 1", u"0:10.000"}});
  table.failDeleteAllRows = true;
  EXPECT_EQ(ClearRaceTable(&table), 0);
  EXPECT_EQ(table.rows.size(), 1u);
  EXPECT_TRUE(table.columns.empty()) << "columns go even when the rows stay";
}

// "Map Identifier" is wider than its cells: 7 * 14 + 14 = 112 against 7 + 12 = 19. The long map
// name wins over its title, 7 * 27 + 12 = 201 against 70, and race 2's "Short" does not shrink the
// column again.
TEST_F(RaceTableTest, AutofitColumnFitsTitleOrWidestCell) {
  Race(1, {{u"Map Identifier", u"A"}, {u"Map Name", u"A very long map name indeed"}});
  Race(2, {{u"Map Identifier", u"B"}, {u"Map Name", u"Short"}});
  EXPECT_EQ(table.columns[1].width, MemoryTable::TitleWidth(u"Map Identifier"));
  EXPECT_EQ(table.columns[2].width, MemoryTable::CellWidth(u"A very long map name indeed", false));

  // FitColumn counts a call before it checks the column, so an unchanged count proves that bad
  // positions are turned away before the table is asked.
  int calls = table.fitCalls;
  AutofitColumn(&table, 3);
  AutofitColumn(&table, -1);
  AutofitColumn(nullptr, 0);
  MemoryTable empty;
  AutofitColumn(&empty, 0);
  EXPECT_EQ(table.fitCalls, calls);
  EXPECT_EQ(empty.fitCalls, 0);
}

// Setting an arrow removes those on the other columns and touches only the arrow bits, so 0x4000
// and 0x0002 stay.
TEST_F(RaceTableTest, SetSortArrowMarksOneColumn) {
  Race(1, {{u"A", u"1"}, {u"B", u"2"}, {u"C", u"3"}});
  table.columns[0].format = kHeaderSortDown | 0x4000;
  table.columns[2].format = 0x0002;
  SetSortArrow(&table, kHeaderSortUp, 2);
  EXPECT_EQ(table.columns[0].format, 0x4000);
  EXPECT_EQ(table.columns[2].format, 0x0002 | kHeaderSortUp);

  SetSortArrow(&table, kHeaderSortDown, 3);
  EXPECT_EQ(table.columns[2].format, 0x0002);
  EXPECT_EQ(table.columns[3].format, kHeaderSortDown);

  // A format that cannot be read is not written back, since its other bits would be lost: column 1
  // gets no arrow and column 3 keeps its own.
  table.failHeaderRead = true;
  SetSortArrow(&table, kHeaderSortUp, 1);
  EXPECT_EQ(table.columns[1].format, 0);
  EXPECT_EQ(table.columns[3].format, kHeaderSortDown);
  SetSortArrow(nullptr, kHeaderSortUp, 1);
}

// The argument is a row position, not a race number: 2 lies just past the two rows, and deleting 0
// removes race 1.
TEST_F(RaceTableTest, DeleteRaceRow) {
  Race(1, {});
  Race(2, {});
  EXPECT_FALSE(DeleteRaceRow(nullptr, 0));
  EXPECT_FALSE(DeleteRaceRow(&table, 2));
  EXPECT_TRUE(DeleteRaceRow(&table, 0));
  EXPECT_EQ(table.ItemData(), (std::vector<int32_t>{2}));
  table.failDeleteRow = true;
  EXPECT_FALSE(DeleteRaceRow(&table, 0));
}

}  // namespace
