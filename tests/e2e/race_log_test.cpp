// The real Lapscope.exe keeps a race log while the player drives: every finished race that the
// table showed is in the log file of its day and map, line for line and cell for cell, also
// after Delete All and after a change of map emptied the table.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <memory>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/expect_table.h"
#include "resource.h"

using namespace e2e;

namespace {

// A CSV reader after RFC 4180: fields separated by commas, records by CR LF, double quotes
// around a field that holds either, a doubled quote inside for one quote. False on a record
// that is not ended by CR LF or a quote that is not closed.
bool ReadCsv(const std::string& bytes, std::vector<std::vector<std::string>>& records) {
  records.clear();
  size_t i = 0;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") != 0) return false;
  i = 3;
  std::vector<std::string> record;
  std::string field;
  while (i < bytes.size()) {
    if (bytes[i] == '"') {
      for (++i;; ++i) {
        if (i >= bytes.size()) return false;
        if (bytes[i] == '"') {
          if (i + 1 < bytes.size() && bytes[i + 1] == '"') {
            field += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          field += bytes[i];
        }
      }
    }
    if (i < bytes.size() && bytes[i] == ',') {
      record.push_back(field);
      field.clear();
      ++i;
    } else if (bytes.compare(i, 2, "\r\n") == 0) {
      record.push_back(field);
      field.clear();
      records.push_back(record);
      record.clear();
      i += 2;
    } else if (i < bytes.size()) {
      if (bytes[i] == '"' || bytes[i] == '\r' || bytes[i] == '\n') return false;
      field += bytes[i++];
    }
  }
  return record.empty() && field.empty();
}

std::wstring LogFolder() {
  wchar_t appData[MAX_PATH] = L"";
  SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData);
  return std::wstring(appData) + L"\\Quorvel\\Lapscope\\Races\\";
}

std::vector<std::wstring> LogFiles() {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((LogFolder() + L"*.csv").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do names.push_back(found.cFileName);
  while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// A finished row as the table showed it, with the titles above it.
struct SeenRace {
  Row titles;
  Row cells;
  std::wstring map;
};

class RaceLogE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    DeleteSettingsKey();
    // The Races folder is the throw-away prefix's (the tests refuse to run elsewhere,
    // in_throwaway_prefix.h): the files of the test before go, never a player's.
    for (const std::wstring& name : LogFiles()) DeleteFileW((LogFolder() + name).c_str());
  }
  void TearDown() override { DeleteSettingsKey(); }

  // Plays a bundled scenario and notes every finished row the table shows, in order. The
  // player stops at each of the scenario's `echo` lines (before a change of map, say) and the
  // table is read there and at the end, once it shows `finished[k]` rows, all finished.
  void PlayAndWatch(const std::wstring& scenario, const std::vector<size_t>& finished) {
    size_t stop = 0;
    const auto look = [&](const std::string& where) {
      ASSERT_LT(stop, finished.size()) << "the player stopped more often than planned, at " << where;
      Row titles;
      std::vector<Row> rows;
      const size_t count = finished[stop++];
      ASSERT_TRUE(WaitForFinishedRows(*reader, window.raceTable, count, titles, rows))
          << "at " << where << " the table did not show " << count << " finished rows: titles "
          << ::testing::PrintToString(titles) << ", rows " << ::testing::PrintToString(rows);
      const std::wstring map = CurrentMap();
      for (const Row& row : rows) {
        bool known = false;
        for (const SeenRace& race : seen) known = known || (race.cells == row && race.map == map);
        if (!known) seen.push_back({titles, row, map});
      }
    };
    EXPECT_EQ(PlayStoppingAtEchoes(scenario, L"--once", [&](const std::string& echo) { look("\"" + echo + "\""); }), 0);
    look("the end");
    EXPECT_EQ(stop, finished.size());
  }
  void Launch() {
    ASSERT_TRUE(StartLapscope(lapscope));
    HWND main = WaitForMainWindow(lapscope.id());
    ASSERT_NE(main, nullptr);
    window = FindControls(main);
    reader.reset(new RemoteReader(lapscope.id()));
    ASSERT_TRUE(reader->ok());
  }
  std::wstring CurrentMap() {
    std::wstring name;
    reader->StatusText(window.statusBar, 2, name);
    return name;
  }

  Process lapscope;
  LapscopeWindow window;
  std::unique_ptr<RemoteReader> reader;
  std::vector<SeenRace> seen;
};

TEST_F(RaceLogE2E, LogHoldsEveryFinishedRaceAsTheTableShowedIt) {
  ASSERT_NO_FATAL_FAILURE(Launch());

  // A clean race, then a restart (not logged) and a complete race.
  PlayAndWatch(L"one-race.scn", {1});
  PlayAndWatch(L"restart.scn", {2});
  ASSERT_EQ(reader->RowCount(window.raceTable), 2);
  // Delete All empties the table; the next race is still logged, into the same file.
  DWORD_PTR ignored = 0;
  ASSERT_TRUE(SendMessageTimeoutW(window.main, WM_COMMAND, MAKEWPARAM(IDM_DELETE_ALL, 0), 0, SMTO_NORMAL, 5000, &ignored));
  ASSERT_TRUE(WaitUntil([&] { return reader->ColumnCount(window.raceTable) == 0; }));
  PlayAndWatch(L"one-race.scn", {1});
  // Two more races, then a change of map that empties the table, and a race there: the
  // player stops before the change ("two races on Test Track"), after the race ("done") and
  // at its end.
  PlayAndWatch(L"map-change.scn", {3, 1, 1});
  CloseWindowFromOutside(window.main);
  EXPECT_EQ(lapscope.WaitForExit(), 0);

  std::string seenText;
  for (const SeenRace& race : seen) {
    seenText += Utf8(race.map) + ":";
    for (const std::wstring& cell : race.cells) seenText += " " + Utf8(cell);
    seenText += "\n";
  }
  ASSERT_EQ(seen.size(), 6u) << "races 1, 2, 3, 4, 5 on Test Track and 1 on Second Track\n" << seenText;
  EXPECT_EQ(seen[2].cells[0], L"3") << "the numbering goes on after Delete All";
  EXPECT_EQ(seen[5].map, L"Second Track");

  // Each map's file, read back by a CSV reader: the information of the race, then its row.
  const std::vector<std::wstring> files = LogFiles();
  ASSERT_EQ(files.size(), 2u);
  for (const wchar_t* map : {L"Test Track", L"Second Track"}) {
    SCOPED_TRACE(Utf8(map));
    std::wstring name;
    for (const std::wstring& f : files) {
      if (f.size() > 15 && f.substr(10) == std::wstring(L" ") + map + L".csv") name = f;
    }
    ASSERT_FALSE(name.empty());
    const std::wstring date = name.substr(0, 10);
    std::vector<std::vector<std::string>> records;
    ASSERT_TRUE(ReadCsv(ReadWholeFile(LogFolder() + name), records));
    std::vector<const SeenRace*> races;
    for (const SeenRace& race : seen) {
      if (race.map == map) races.push_back(&race);
    }
    ASSERT_EQ(records.size(), races.size() + 1);
    std::vector<std::string> header = {"Date", "Time", "Map Identifier", "Map Name", "Player Model"};
    for (const std::wstring& title : races[0]->titles) header.push_back(Utf8(title));
    EXPECT_EQ(records[0], header);
    const std::string identifier = map == std::wstring(L"Test Track") ? "TestTrackA00000000000000001"
                                                                        : "SecondTrackB000000000000002";
    for (size_t r = 0; r < races.size(); ++r) {
      const std::vector<std::string>& line = records[r + 1];
      ASSERT_EQ(line.size(), header.size()) << "line " << r + 1;
      EXPECT_EQ(line[0], Utf8(date));
      EXPECT_EQ(line[1].size(), 8u);
      EXPECT_EQ(line[1][2], ':');
      EXPECT_EQ(line[2], identifier);
      EXPECT_EQ(line[3], Utf8(map));
      EXPECT_EQ(line[4], "CanyonCar");
      for (size_t c = 0; c < races[r]->cells.size(); ++c)
        EXPECT_EQ(line[5 + c], Utf8(races[r]->cells[c])) << "line " << r + 1 << " cell " << c;
    }
  }
}

// Switched off, the log gets nothing; the setting is kept for the next start.
TEST_F(RaceLogE2E, SwitchedOffTheLogStaysEmpty) {
  ASSERT_TRUE(WriteSetting(L"KeepRaceLog", 0));
  ASSERT_NO_FATAL_FAILURE(Launch());
  PlayAndWatch(L"one-race.scn", {1});
  ASSERT_EQ(seen.size(), 1u);
  CloseWindowFromOutside(window.main);
  EXPECT_EQ(lapscope.WaitForExit(), 0);
  EXPECT_TRUE(LogFiles().empty());
  DWORD type = 0;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadSetting(L"KeepRaceLog", type, bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0, 0, 0}));
}

}  // namespace
