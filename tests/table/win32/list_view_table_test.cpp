// The race table on a real list view under Wine: titles, alignment, cells, item data, row
// icons, header arrows and column widths as the control itself measures them.
#include "table/win32/list_view_table.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/win32/list_view_reading.h"
#include "common/win32/window_pixels.h"
#include "resource.h"
#include "table/race_table.h"
#include "table/sorting.h"
#include "table/table_state.h"

namespace {

std::wstring W(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

class ListViewTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    parent = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 900, 600, nullptr, nullptr, instance,
                             nullptr);
    ASSERT_NE(parent, nullptr);
    // The same control as the main window's race table, hidden with its parent.
    list = CreateWindowExW(0, WC_LISTVIEWW, L"",
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SHOWSELALWAYS | LVS_AUTOARRANGE |
                               LVS_EDITLABELS,
                           0, 0, 880, 560, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_RACE_LIST)),
                           instance, nullptr);
    ASSERT_NE(list, nullptr);
    const LPARAM ex = LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_LABELTIP;
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    HIMAGELIST images = ImageList_Create(16, 16, ILC_MASK | ILC_COLORDDB, 1, 0);
    HICON icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_SMALL), IMAGE_ICON, 16, 16, 0));
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(ImageList_ReplaceIcon(images, -1, icon), 0);
    DestroyIcon(icon);
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
    table.listView = list;
    ResetTableState();
  }
  void TearDown() override {
    if (parent) DestroyWindow(parent);
  }

  std::wstring Title(int column) { return TitleOf(list, column); }
  int Format(int column) { return AlignmentOf(list, column); }
  std::wstring Cell(int row, int column) { return CellOf(list, row, column); }
  int HeaderFormat(int column) { return HeaderFormatOf(list, column); }
  int Width(int column) { return WidthOf(list, column); }
  int ReferenceWidth(int column) { return ReferenceWidthOf(list, column); }
  // Column 0 is fitted once, when it is made; the others with every cell.
  void ExpectAllWidthsExact(const char* when) {
    for (int column = 1; column < table.ColumnCount(); ++column) {
      EXPECT_EQ(Width(column), ReferenceWidth(column)) << when << ", column " << column;
    }
  }

  HWND parent = nullptr;
  HWND list = nullptr;
  ListViewTable table;
};

TEST_F(ListViewTableTest, ColumnsHaveTitleAlignmentAndStartAtWidthZero) {
  EXPECT_EQ(table.ColumnCount(), 0);
  EXPECT_EQ(table.InsertColumn(0, u"Race", true), 0);
  EXPECT_EQ(table.InsertColumn(1, u"Sector 1", false), 1);
  EXPECT_EQ(table.ColumnCount(), 2);
  EXPECT_EQ(Title(0), L"Race");
  EXPECT_EQ(Format(0), LVCFMT_LEFT);
  EXPECT_EQ(Title(1), L"Sector 1");
  EXPECT_EQ(Format(1), LVCFMT_CENTER);
  EXPECT_EQ(Width(1), 0);

  SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(77, 0));
  table.SetColumnTitle(1, u"CP 1");
  EXPECT_EQ(Title(1), L"CP 1");
  EXPECT_EQ(Format(1), LVCFMT_CENTER) << "a new title keeps the alignment";
  EXPECT_EQ(Width(1), 77) << "and the width";

  char16_t read[kCellUnits];
  ASSERT_TRUE(table.GetColumnTitle(1, read));
  EXPECT_EQ(W(read), L"CP 1");
  EXPECT_FALSE(table.GetColumnTitle(5, read));

  table.DeleteColumn(0);
  EXPECT_EQ(table.ColumnCount(), 1);
  EXPECT_EQ(Title(0), L"CP 1");
}

TEST_F(ListViewTableTest, TitlesAndCellsReadBackAtMost254Characters) {
  std::u16string longText(255, u'x');
  table.InsertColumn(0, longText.c_str(), true);
  table.AppendRow(longText.c_str(), 1);
  EXPECT_EQ(Cell(0, 0).size(), 255u) << "the control keeps the whole text";
  char16_t read[kCellUnits];
  ASSERT_TRUE(table.GetColumnTitle(0, read));
  EXPECT_EQ(std::u16string(read).size(), 254u);
  ASSERT_TRUE(table.GetCell(0, 0, read));
  EXPECT_EQ(std::u16string(read).size(), 254u);
  EXPECT_FALSE(table.GetCell(1, 0, read));
  EXPECT_EQ(read[0], 0);
}

TEST_F(ListViewTableTest, RowsCarryLabelIconAndSignExtendedItemData) {
  ASSERT_EQ(AddRaceRow(&table, 7), 0);
  ASSERT_EQ(AddRaceRow(&table, -3), 1);
  EXPECT_EQ(table.RowCount(), 2);
  EXPECT_EQ(Cell(0, 0), L"7");
  EXPECT_EQ(Cell(1, 0), L"-3");

  LVITEMW item{};
  item.mask = LVIF_IMAGE | LVIF_PARAM;
  item.iItem = 1;
  ASSERT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  EXPECT_EQ(item.iImage, 0);
  EXPECT_EQ(item.lParam, static_cast<LPARAM>(-3));
  EXPECT_EQ(table.RowItemData(1), -3);
  EXPECT_EQ(FindRaceRow(&table, -3), 1);
  EXPECT_EQ(FindRaceRow(&table, 7), 0);
  EXPECT_EQ(FindRaceRow(&table, 8), -1);

  // Sorted the other way round, the search still finds each race by its item data.
  SendMessageW(list, LVM_SORTITEMSEX, 0,
               reinterpret_cast<LPARAM>(+[](LPARAM a, LPARAM b, LPARAM) -> int { return static_cast<int>(b - a); }));
  EXPECT_EQ(Cell(0, 0), L"-3");
  EXPECT_EQ(FindRaceRow(&table, 7), 1);
  SetRaceCell(&table, 7, u"CP 1", u"0:10.000");
  EXPECT_EQ(Cell(1, 1), L"0:10.000");
  EXPECT_EQ(Cell(0, 1), L"");

  EXPECT_TRUE(DeleteRaceRow(&table, 0));
  EXPECT_FALSE(DeleteRaceRow(&table, 4));
  EXPECT_EQ(table.RowCount(), 1);
  EXPECT_TRUE(table.DeleteAllRows());
  EXPECT_EQ(table.RowCount(), 0);
}

TEST_F(ListViewTableTest, ClearRaceTableEmptiesTheControl) {
  AddRaceRow(&table, 1);
  SetRaceCell(&table, 1, u"Sector 1", u"0:10.000");
  SetRaceCell(&table, 1, u"CP 1", u"0:10.000");
  EXPECT_EQ(ClearRaceTable(&table), 1);
  EXPECT_EQ(table.RowCount(), 0);
  EXPECT_EQ(table.ColumnCount(), 0);
  EXPECT_EQ(ClearRaceTable(&table), 1);
}

TEST_F(ListViewTableTest, SortArrowsAreSetAndANewRowClearsThem) {
  AddRaceRow(&table, 1);
  SetRaceCell(&table, 1, u"Sector 1", u"0:10.000");
  SetRaceCell(&table, 1, u"CP 1", u"0:10.000");

  SetSortArrow(&table, HDF_SORTDOWN, 2);
  EXPECT_EQ(HeaderFormat(2) & (HDF_SORTUP | HDF_SORTDOWN), HDF_SORTDOWN);
  EXPECT_EQ(HeaderFormat(1) & (HDF_SORTUP | HDF_SORTDOWN), 0);
  SetSortArrow(&table, HDF_SORTUP, 1);
  EXPECT_EQ(HeaderFormat(1) & (HDF_SORTUP | HDF_SORTDOWN), HDF_SORTUP);
  EXPECT_EQ(HeaderFormat(2) & (HDF_SORTUP | HDF_SORTDOWN), 0);
  EXPECT_EQ(HeaderFormat(1) & HDF_JUSTIFYMASK, HDF_CENTER) << "the alignment stays";

  AddRaceRow(&table, 2);
  for (int column = 0; column < 3; ++column) {
    EXPECT_EQ(HeaderFormat(column) & (HDF_SORTUP | HDF_SORTDOWN), 0) << column;
  }
}

// The parent refuses a change of the item data of one row, as a parent may when the list
// view asks it (LVN_ITEMCHANGING).
int RefusedRow = -1;
WNDPROC StaticProc = nullptr;
LRESULT CALLBACK RefusingParent(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    const NMLISTVIEW* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
    if (change->hdr.code == LVN_ITEMCHANGING && (change->uChanged & LVIF_PARAM) && change->iItem == RefusedRow) {
      return TRUE;
    }
  }
  return CallWindowProcW(StaticProc, window, message, wParam, lParam);
}

// A row whose sort value cannot be set carries its race number instead: that number is no
// rank to look up, and the row keeps its place. Race numbers far outside the row count make
// a lookup by them fail loudly.
TEST_F(ListViewTableTest, SortWithARowWhoseValueCannotBeSetMovesNoRow) {
  const int32_t races[] = {-5, 2000000000, 7};
  const char16_t* times[] = {u"0:30.000", u"0:10.000", u"0:20.000"};
  for (int i = 0; i < 3; ++i) {
    AddRaceRow(&table, races[i]);
    SetRaceCell(&table, races[i], u"Race Time", times[i]);
  }
  StaticProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RefusingParent)));
  for (int refused : {0, 1}) {
    SCOPED_TRACE(refused);
    RefusedRow = refused;
    EXPECT_FALSE(table.SortRows(CompareRaceCells, MakeSortParam(1, 0)));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(table.RowItemData(i), races[i]) << "row " << i;
      EXPECT_EQ(Cell(i, 1), W(times[i])) << "row " << i;
    }
  }
  RefusedRow = -1;
  EXPECT_TRUE(table.SortRows(CompareRaceCells, MakeSortParam(1, 0)));
  EXPECT_EQ(table.RowItemData(0), 2000000000);
  EXPECT_EQ(table.RowItemData(1), 7);
  EXPECT_EQ(table.RowItemData(2), -5);
  EXPECT_EQ(Cell(0, 1), L"0:10.000");
  SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(StaticProc));
}

TEST_F(ListViewTableTest, AutofitTakesTheWiderOfTitleAndCells) {
  AddRaceRow(&table, 1);
  SetRaceCell(&table, 1, u"Map Identifier", u"A");
  SetRaceCell(&table, 1, u"Map", u"A rather long map name for a short title");
  EXPECT_GT(Width(1), 0);
  ExpectAllWidthsExact("first race");
  EXPECT_GT(Width(2), Width(1));
  // The last column is fitted like any other, never stretched over the rest of the control.
  RECT client{};
  GetClientRect(list, &client);
  int used = 0;
  for (int column = 0; column < table.ColumnCount(); ++column) used += Width(column);
  EXPECT_LT(used, client.right - 100);
  EXPECT_EQ(table.ColumnCount(), 3) << "the temporary column is gone";
}

// Cells written one after another into a table of many rows: every width stays exactly what
// the full measurement gives, whether a cell widens its column, is narrower than the widest,
// or replaces the widest cell with a narrower one.
TEST_F(ListViewTableTest, WidthsStayExactAsCellsComeAndGo) {
  const char16_t* texts[] = {u"0:09.123",  u"1:02:03.456", u"-", u"W", u"iiiiiiii", u"0:10.000",
                             u"Ünïcødé ★", u"",            u"MMMMMMMMMMMMMMMMMMMM",   u"x"};
  for (int race = 1; race <= 30; ++race) {
    AddRaceRow(&table, race);
    SetRaceCell(&table, race, u"Sector 1", texts[race % 10]);
    SetRaceCell(&table, race, u"CP 1", texts[(race * 3) % 10]);
    SetRaceCell(&table, race, u"Speed CP1", texts[(race * 7) % 10]);
    if (race % 7 == 0) ExpectAllWidthsExact("growing");
  }
  ExpectAllWidthsExact("after 30 races");

  // Overwrite the widest cells of column 1 with a short text: the column shrinks.
  const int wide = Width(1);
  int overwritten = 0;
  for (int row = 0; row < table.RowCount(); ++row) {
    if (Cell(row, 1) != L"MMMMMMMMMMMMMMMMMMMM") continue;
    ColumnCursor = 1;
    SetRaceCell(&table, table.RowItemData(row), u"Sector 1", u"1");
    ++overwritten;
    if (overwritten == 1) ExpectAllWidthsExact("after one of the widest cells shrank");
  }
  ASSERT_EQ(overwritten, 3);
  EXPECT_LT(Width(1), wide);
  ExpectAllWidthsExact("after the widest cell shrank");

  // A longer title, then a shorter one.
  ColumnCursor = 2;
  SetRaceCell(&table, 30, u"A checkpoint title wider than every cell", u"0:01.000");
  ExpectAllWidthsExact("after a long title");
  ColumnCursor = 2;
  SetRaceCell(&table, 30, u"CP", u"0:01.000");
  ExpectAllWidthsExact("after a short title");
}

// Rows removed one by one, each followed by a new race's narrow cells: a removed cell that was
// narrower than the widest, one of several widest, the last of them, a text too long to be
// measured whole, and the newest row as at a restart. Every width stays exactly what the full
// measurement gives.
TEST_F(ListViewTableTest, WidthsStayExactAsRowsAreRemovedOneByOne) {
  const std::u16string longText(300, u'L');
  const char16_t* texts[] = {u"0:09.123", u"MMMMMMMMMMMM", u"-", u"0:10.000", u"MMMMMMMMMMMM", u"x"};
  for (int race = 1; race <= 12; ++race) {
    AddRaceRow(&table, race);
    SetRaceCell(&table, race, u"Sector 1", texts[race % 6]);
    SetRaceCell(&table, race, u"CP 1", race == 5 ? longText.c_str() : texts[(race + 2) % 6]);
    SetRaceCell(&table, race, u"Speed CP1", race == 12 ? u"The only wide one" : u"250 km/h");
  }
  ExpectAllWidthsExact("filled");
  auto removeAndAddOne = [&](int race, const char* when) {
    ASSERT_TRUE(DeleteRaceRow(&table, FindRaceRow(&table, race))) << when;
    static int next = 100;
    AddRaceRow(&table, next);
    SetRaceCell(&table, next, u"Sector 1", u"0:01.000");
    SetRaceCell(&table, next, u"CP 1", u"1");
    SetRaceCell(&table, next, u"Speed CP1", u"9 km/h");
    ++next;
    ExpectAllWidthsExact(when);
  };
  removeAndAddOne(2, "after a narrow row went");                      // "-" and "0:10.000"
  removeAndAddOne(1, "after one of the widest cells went");           // "MMMM..." in column 1
  removeAndAddOne(7, "after another of the widest went");
  removeAndAddOne(5, "after the cell too long to measure went");
  removeAndAddOne(12, "after the only wide cell of a column went");
  for (int race : {4, 10, 11}) removeAndAddOne(race, "after the rest of the widest went");
  const int newest = table.RowItemData(table.RowCount() - 1);
  removeAndAddOne(newest, "after the newest row went, as at a restart");
}

TEST_F(ListViewTableTest, WidthsStayExactAfterRowsGoAndTheUserResizes) {
  for (int race = 1; race <= 5; ++race) {
    AddRaceRow(&table, race);
    SetRaceCell(&table, race, u"Map Name", race == 3 ? u"The longest map name of them all" : u"Short");
  }
  // The row with the widest cell goes: once by the model, once behind its back.
  ASSERT_TRUE(DeleteRaceRow(&table, FindRaceRow(&table, 3)));
  AddRaceRow(&table, 6);
  SetRaceCell(&table, 6, u"Map Name", u"Mid");
  ExpectAllWidthsExact("after the model deleted the widest row");

  AddRaceRow(&table, 7);
  SetRaceCell(&table, 7, u"Map Name", u"Another rather long map name");
  SendMessageW(list, LVM_DELETEITEM, FindRaceRow(&table, 7), 0);
  AddRaceRow(&table, 8);
  SetRaceCell(&table, 8, u"Map Name", u"Tiny");
  ExpectAllWidthsExact("after the widest row was deleted outside the model");

  // The user dragged the column wider: the next cell fits it again.
  SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(400, 0));
  AddRaceRow(&table, 9);
  SetRaceCell(&table, 9, u"Map Name", u"Tiny");
  ExpectAllWidthsExact("after the user resized the column");
}

// ---- Drawing after column changes ---------------------------------------------------------

class ColumnDrawingTest : public ListViewTableTest {
 protected:
  void SetUp() override {
    ListViewTableTest::SetUp();
    ShowWindow(parent, SW_SHOWNOACTIVATE);
    table.InsertColumn(0, u"Race", true);
    for (int race = 1; race <= 4; ++race) table.AppendRow(u"1", race);
    table.FitColumn(0);
    PumpPaints();
  }
  // A new column at `position` with a cell in each row, fitted, as a checkpoint writes it.
  void AddColumn(int position, const char16_t* title, const char16_t* cell) {
    table.InsertColumn(position, title, false);
    for (int row = 0; row < table.RowCount(); ++row) table.SetCell(row, position, cell);
    table.FitColumn(position);
  }
  // Once the paints are done, the screen must be what a full redraw gives.
  void ExpectFullRedrawLooksTheSame(const char* after) {
    const RedrawDifference difference = DifferenceFromFullRedraw(list);
    EXPECT_EQ(difference.pixels, 0u) << "after " << after << ": pixel (" << difference.first.x << ", "
                                     << difference.first.y << ") is " << std::hex << difference.shown
                                     << ", a full redraw gives " << difference.redrawn;
  }
};

TEST_F(ColumnDrawingTest, ColumnChangesLookLikeAFullRedraw) {
  AddColumn(1, u"Sector 1", u"0:12.345");
  ExpectFullRedrawLooksTheSame("a column added at the end");

  AddColumn(1, u"First", u"a much longer text than any other");
  ExpectFullRedrawLooksTheSame("a column added before the others");

  // A cell changed behind the table's back waits to be drawn while a column right of it changes.
  LVITEMW item{};
  item.iSubItem = 2;
  item.pszText = const_cast<wchar_t*>(L"9:99.999");
  SendMessageW(list, LVM_SETITEMTEXTW, 3, reinterpret_cast<LPARAM>(&item));
  AddColumn(3, u"CP 1", u"1:00.000");
  ExpectFullRedrawLooksTheSame("a change that waited before a column change");

  // Shorter texts narrow column 1: everything right of it moves left.
  for (int row = 0; row < table.RowCount(); ++row) table.SetCell(row, 1, u"x");
  table.FitColumn(1);
  ExpectFullRedrawLooksTheSame("a column narrowed");

  // A checkpoint's columns, drawn together.
  table.HoldColumnDrawing();
  AddColumn(4, u"Sector 2", u"0:10.000");
  AddColumn(5, u"CP 2", u"1:10.000");
  table.ReleaseColumnDrawing();
  ExpectFullRedrawLooksTheSame("columns drawn together");

  // Enough columns to scroll, the view scrolled right, then columns added on both sides of it.
  for (int column = 6; column < 30; ++column) AddColumn(column, u"Column", u"0:00.000");
  ExpectFullRedrawLooksTheSame("columns beyond the right edge");
  SendMessageW(list, LVM_SCROLL, 400, 0);
  ExpectFullRedrawLooksTheSame("a scroll");
  AddColumn(2, u"Left of the view", u"0:01.000");
  ExpectFullRedrawLooksTheSame("a column added left of the view");
  AddColumn(table.ColumnCount(), u"Last", u"0:02.000");
  table.FitAllColumns();
  ExpectFullRedrawLooksTheSame("every column fitted");

  // A new text colour, set without a repaint: repainting each row (as new marks of best times
  // do) draws them all anew, also while columns right of them change (a finish's summary).
  SendMessageW(list, LVM_SETTEXTCOLOR, 0, RGB(200, 0, 0));
  for (int row = 0; row < table.RowCount(); ++row) table.RepaintRow(table.RowId(row));
  ExpectFullRedrawLooksTheSame("the rows repainted");
  SendMessageW(list, LVM_SETTEXTCOLOR, 0, RGB(0, 0, 160));
  table.HoldColumnDrawing();
  AddColumn(table.ColumnCount(), u"Race Time", u"1:23.456");
  for (int row = 0; row < table.RowCount(); ++row) table.RepaintRow(table.RowId(row));
  AddColumn(table.ColumnCount(), u"Top Speed", u"250 km/h");
  table.ReleaseColumnDrawing();
  ExpectFullRedrawLooksTheSame("the rows repainted while columns were added");
}

}  // namespace
