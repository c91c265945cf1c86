// Typed race labels: any text the in-place editor may hand back, taken or refused by the
// rename rule, then sorted with the table's comparison together with other cell texts.
//
// Input: a byte with the number of texts (up to 8), then the texts (see FuzzInput::Text);
// each ends at its first NUL, as the edit control's text does.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "monitor/format.h"
#include "table/memory_table.h"
#include "table/race_label.h"
#include "table/sorting.h"

namespace {

// A label is taken exactly when it is the decimal form of a race number from 0 to 999.
bool IsShortRaceNumber(const std::u16string& text) {
  if (text.empty() || text.size() > 3) return false;
  int n = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    n = n * 10 + (c - u'0');
  }
  char16_t shown[kCellUnits];
  FormatText(shown, kCellUnits, u"%d", n);
  return text == shown;
}

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const size_t count = in.Byte() % 9;
  std::vector<std::u16string> texts;
  for (size_t i = 0; i < count; ++i) {
    std::u16string text = in.Text(1);
    text.resize(std::u16string(text.c_str()).size());
    texts.push_back(text);
  }

  FUZZ_CHECK(!AcceptRaceLabel(nullptr));
  for (const std::u16string& text : texts) FUZZ_CHECK(AcceptRaceLabel(text.c_str()) == IsShortRaceNumber(text));

  // The comparison is an order: reflexive, antisymmetric and transitive over any texts.
  for (const std::u16string& a : texts) {
    FUZZ_CHECK(CompareCellTexts(a.c_str(), a.c_str()) == 0);
    for (const std::u16string& b : texts) {
      const int ab = Sign(CompareCellTexts(a.c_str(), b.c_str()));
      FUZZ_CHECK(ab == -Sign(CompareCellTexts(b.c_str(), a.c_str())));
      for (const std::u16string& c : texts) {
        if (ab <= 0 && Sign(CompareCellTexts(b.c_str(), c.c_str())) <= 0)
          FUZZ_CHECK(CompareCellTexts(a.c_str(), c.c_str()) <= 0);
      }
    }
  }

  // A table whose rows carry the taken labels (the others keep their number) and the texts
  // as a second column, sorted by each column both ways: the same rows, in order.
  MemoryTable table;
  table.InsertColumn(0, u"Race", true);
  table.InsertColumn(1, u"Map Name", false);
  for (size_t i = 0; i < texts.size(); ++i) {
    char16_t number[kCellUnits];
    FormatText(number, kCellUnits, u"%d", int(i + 1));
    const int row = table.AppendRow(number, int32_t(i + 1));
    if (AcceptRaceLabel(texts[i].c_str())) table.SetCell(row, 0, texts[i].c_str());
    table.SetCell(row, 1, texts[(i + 1) % texts.size()].c_str());
  }
  for (int column = 0; column < 2; ++column) {
    for (int descending = 0; descending < 2; ++descending) {
      const intptr_t param = MakeSortParam(column, descending);
      FUZZ_CHECK(table.SortRows(CompareRaceCells, param));
      std::vector<bool> seen(texts.size() + 1, false);
      for (int row = 0; row < table.RowCount(); ++row) {
        const int32_t race = table.RowItemData(row);
        FUZZ_CHECK(race >= 1 && size_t(race) <= texts.size() && !seen[race]);
        seen[race] = true;
        if (row > 0) FUZZ_CHECK(CompareRaceCells(&table, row - 1, row, param) <= 0);
      }
    }
  }
  return 0;
}
