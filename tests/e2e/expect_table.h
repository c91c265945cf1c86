// The race table as the tests expect it: waits until the list view holds exactly these titles
// and rows, and reports what it holds otherwise.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace e2e {

using Row = std::vector<std::wstring>;

inline void ExpectTable(RemoteReader& reader, HWND listView, const Row& titles, const std::vector<Row>& rows) {
  Row seenTitles;
  std::vector<Row> seenRows;
  const bool same = WaitUntil([&] {
    seenTitles = reader.ColumnTitles(listView);
    seenRows = reader.Cells(listView);
    return seenTitles == titles && seenRows == rows;
  }, 10000);
  EXPECT_TRUE(same);
  EXPECT_EQ(seenTitles, titles);
  EXPECT_EQ(seenRows, rows);
}

}  // namespace e2e
