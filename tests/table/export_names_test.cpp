/*
 * Checks how a remembered export path and a filter index become the file name to propose and the
 * folder to start in. Filter 1 ends the name in .txt and filter 2 in .csv, replacing an extension
 * that is already there, while an empty path gives a wildcard. The folder call returns false when
 * the path holds no folder, and its buffer is compared only after a true result is expected.
 */
#include "table/export.h"

#include <gtest/gtest.h>

#include <string>

TEST(ExportNames, ProposedNameAndInitialFolder) {
  struct Case {
    const char16_t* remembered;
    int filter;
    // A dot inside a title counts as the start of an extension, so "Stage 1.5 Final" loses "5
    // Final" and becomes "Stage 1.txt".
    const char16_t* name;
    const char16_t* folder;  // nullptr: the dialog chooses
  } cases[] = {
      {u"", 1, u"*.txt", nullptr},
      {u"", 2, u"*.csv", nullptr},
      {u"Winter 03", 1, u"Winter 03.txt", nullptr},
      {u"Stage 1.5 Final", 1, u"Stage 1.txt", nullptr},
      {u"D:\\runs\\spring.csv", 2, u"D:\\runs\\spring.csv", u"D:\\runs"},
      {u"D:\\runs\\spring.csv", 1, u"D:\\runs\\spring.txt", u"D:\\runs"},
      // A drive's root keeps its backslash: "C:" alone names the drive's current folder.
      {u"C:\\spring", 1, u"C:\\spring.txt", u"C:\\"},
      {u"C:\\races.txt", 2, u"C:\\races.csv", u"C:\\"},
      {u"\\races.txt", 1, u"\\races.txt", u"\\"},
      {u"C:\\runs\\races.txt", 1, u"C:\\runs\\races.txt", u"C:\\runs"},
      {u"\\\\server\\share\\races.txt", 1, u"\\\\server\\share\\races.txt", u"\\\\server\\share"},
  };
  for (const Case& c : cases) {
    char16_t name[kPathUnits];
    char16_t folder[kPathUnits];
    ExportProposedName(c.remembered, c.filter, name);
    EXPECT_EQ(std::u16string(name), std::u16string(c.name));
    EXPECT_EQ(ExportInitialFolder(c.remembered, folder), c.folder != nullptr);
    if (c.folder) {
      EXPECT_EQ(std::u16string(folder), std::u16string(c.folder));
    }
  }
}

TEST(ExportNames, ExtensionIsCutToTheBuffer) {
  std::u16string longName(259, u'a');
  char16_t name[kPathUnits];
  ExportProposedName(longName.c_str(), 1, name);
  EXPECT_EQ(std::u16string(name), longName);  // no room left for the extension
  // Two characters still fit after 257, so ".txt" shrinks to ".t" and the result again has 259
  // characters.
  longName.resize(257);
  ExportProposedName(longName.c_str(), 1, name);
  EXPECT_EQ(std::u16string(name), longName + u".t");
}
