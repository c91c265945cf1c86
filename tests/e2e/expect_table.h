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

// Waits until the table shows exactly `count` rows, each of them finished: a cell in every
// column up to the summary's last, "Wheel Slip". `titles` and `rows` receive what it showed
// last; false when that was not it within `timeoutMs`.
inline bool WaitForFinishedRows(RemoteReader& reader, HWND listView, size_t count, Row& titles, std::vector<Row>& rows,
                                DWORD timeoutMs = 20000) {
  return WaitUntil([&] {
    titles = reader.ColumnTitles(listView);
    rows = reader.Cells(listView);
    if (rows.size() != count || titles.empty() || titles.back() != L"Wheel Slip") return false;
    for (const Row& row : rows) {
      if (row.size() != titles.size()) return false;
      for (const std::wstring& cell : row)
        if (cell.empty()) return false;
    }
    return true;
  }, timeoutMs);
}

}  // namespace e2e
