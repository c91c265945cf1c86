// The telemetry player as Lapscope meets it: a separate process that publishes into the
// named shared memory, read back here the way Lapscope reads it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "telemetry/telemetry_block.h"

namespace {

std::wstring Folder(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/")); }

// Expects lapscope-player.exe beside the test program, so the run doesn't depend on the current
// directory.
std::wstring PlayerExe() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return Folder(self) + L"\\lapscope-player.exe";
}

// A fresh, empty folder for one test's files (Wine may hand out the same process id in
// every run, so the name comes from GetTempFileNameW, which makes sure it is new).
std::wstring MakeTempFolder() {
  wchar_t base[MAX_PATH], name[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  GetTempFileNameW(base, L"ply", 0, name);
  // GetTempFileNameW has created an empty file to claim the name. It must go first, as a directory
  // can't take the name of a file that exists.
  DeleteFileW(name);
  CreateDirectoryW(name, nullptr);
  return name;
}

// A failed ASSERT leaves only this helper; the test that called it goes on. Empty bytes still
// create the file, which is enough for wait-for.
void WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(f, bytes.data(), DWORD(bytes.size()), &written, nullptr);
  CloseHandle(f);
}

std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return bytes;
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(f, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  CloseHandle(f);
  return bytes;
}

// One run of lapscope-player with its standard streams on pipes.
class Player {
 public:
  explicit Player(const std::wstring& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr, childErr = nullptr;
    CreatePipe(&childIn, &in_, &inherit, 0);
    CreatePipe(&out_, &childOut, &inherit, 0);
    CreatePipe(&err_, &childErr, &inherit, 0);
    // The ends kept here must not be inherited. Otherwise the child, or a second Player started
    // later, would hold the write end of the input too, and CloseInput would bring no end of
    // input.
    SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = childIn;
    si.hStdOutput = childOut;
    si.hStdError = childErr;
    // CreateProcessW may write into the command line, so it gets a buffer of its own. The quotes
    // keep a path with blanks in one piece.
    std::wstring commandLine = L"\"" + PlayerExe() + L"\" " + arguments;
    started_ = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                              &si, &process_) != 0;
    // The child has its own copies now. With these left open, the output pipes would count as
    // having a writer even after the child ended.
    CloseHandle(childIn);
    CloseHandle(childOut);
    CloseHandle(childErr);
  }
  ~Player() {
    if (started_) {
      // A player with --hold doesn't end by itself, so it is stopped here. Termination isn't
      // immediate, and named shared memory lasts as long as some process holds it; the wait below
      // keeps this player out of the next test.
      if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, 5000);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    CloseInput();
    CloseHandle(out_);
    CloseHandle(err_);
  }

  bool started() const { return started_; }

  // Returns once the bytes are in the pipe, which may be before the player has acted on them.
  // Tests end each batch with an echo and wait for that line to know that the batch is done.
  void Send(const std::string& lines) {
    DWORD written = 0;
    WriteFile(in_, lines.data(), DWORD(lines.size()), &written, nullptr);
  }
  void CloseInput() {
    if (in_) CloseHandle(in_);
    in_ = nullptr;
  }

  // Waits for a line on standard output (or, with fromErr, standard error).
  bool WaitForLine(const std::string& expected, DWORD timeoutMs, bool fromErr = false) {
    // The text piles up from the start of the run and is never cut, so a line seen once matches
    // for good; each echo in a test therefore needs its own word. Only the end of a line is
    // compared: done also matches a wait for one.
    std::string& seen = fromErr ? errText_ : outText_;
    const DWORD until = GetTickCount() + timeoutMs;
    for (;;) {
      Drain();
      if (seen.find(expected + "\n") != std::string::npos || seen.find(expected + "\r\n") != std::string::npos)
        return true;
      // The signed difference stays right when the tick count wraps: with until at 0x10 and now at
      // 0xFFFFFFF0 it is -32, so 32 ms remain.
      if (int(GetTickCount() - until) > 0) return false;
      Sleep(5);
    }
  }

  // Waits for the end of the run; -1 if it did not end in time.
  int Wait(DWORD timeoutMs) {
    if (WaitForSingleObject(process_.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
    Drain();
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return int(code);
  }
  bool Running() { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

  const std::string& errors() {
    Drain();
    return errText_;
  }

 private:
  // Empties both pipes each time, since a child that fills one nobody reads would block on its
  // next write.
  void Drain() {
    DrainPipe(out_, outText_);
    DrainPipe(err_, errText_);
  }
  static void DrainPipe(HANDLE pipe, std::string& text) {
    DWORD available = 0;
    // Peeking comes first because ReadFile on an empty pipe would block until the child writes.
    // Reading no more than is available keeps it from waiting.
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
      char buffer[4096];
      DWORD n = 0;
      if (!ReadFile(pipe, buffer, sizeof buffer < available ? sizeof buffer : available, &n, nullptr) || n == 0)
        break;
      text.append(buffer, n);
    }
  }

  PROCESS_INFORMATION process_{};
  bool started_ = false;
  HANDLE in_ = nullptr, out_ = nullptr, err_ = nullptr;
  std::string outText_, errText_;
};

// The shared memory, opened read-only as Lapscope opens it.
class Telemetry {
 public:
  // Tries every 10 ms, since the mapping exists only once a player has created it. Copy needs
  // view_, so Open must succeed first.
  bool Open(DWORD timeoutMs) {
    const DWORD until = GetTickCount() + timeoutMs;
    while (!(mapping_ = OpenFileMappingW(FILE_MAP_READ, FALSE, kTelemetryMappingName))) {
      if (int(GetTickCount() - until) > 0) return false;
      Sleep(10);
    }
    view_ = static_cast<const uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, kTelemetryMappingSize));
    return view_ != nullptr;
  }
  ~Telemetry() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
  }
  // A consistent copy: the update counter reads the same before and after.
  TelemetryBlock Copy() const {
    TelemetryBlock block;
    uint32_t before, after;
    // If the player publishes in the meantime, the two counters differ, as with 8 before and 9
    // after, and the block is copied afresh.
    do {
      std::memcpy(&before, view_ + kOffUpdateCounter, 4);
      std::memcpy(block.bytes, view_, kTelemetryBlockSize);
      std::memcpy(&after, view_ + kOffUpdateCounter, 4);
    } while (before != after);
    return block;
  }
  uint32_t Counter() const { return ReadU32(Copy(), kOffUpdateCounter); }

 private:
  HANDLE mapping_ = nullptr;
  const uint8_t* view_ = nullptr;
};

std::string Text(const TelemetryBlock& block, TextSlot slot) {
  return std::string(reinterpret_cast<const char*>(block.bytes + slot.offset), TextLength(block, slot));
}

TEST(Player, PlaysAScenarioFileAndHoldsTheSharedMemory) {
  const std::wstring folder = MakeTempFolder();
  WriteBytes(folder + L"\\race.scn",
             "set InterfaceVersion 2\n"
             "set MapName \"C\xC3\xB4te d\xE2\x80\x99Hiver\"   # UTF-8 in the file, byte for byte in the block\n"
             "set PlayerModel \"CanyonCar\"\n"
             "set Speed 123\n"
             "set Steering -0.25\n"
             "set CheckpointTime 3 45678\n"
             "set WheelSlip 0 0 1 1\n"
             "publish\n"
             "echo first\n"
             "wait-for go.txt\n"
             "set Speed 124\n"
             "publish\n"
             "echo second\n");
  Player player(L"--once --hold \"" + folder + L"\\race.scn\"");
  ASSERT_TRUE(player.started());
  // The echo follows the publish, so seeing it means the block is already in the shared memory.
  ASSERT_TRUE(player.WaitForLine("first", 10000)) << player.errors();
  Telemetry telemetry;
  ASSERT_TRUE(telemetry.Open(2000));
  TelemetryBlock block = telemetry.Copy();
  const uint32_t first = ReadU32(block, kOffUpdateCounter);
  EXPECT_EQ(ReadU32(block, kOffInterfaceVersion), 2u);
  EXPECT_EQ(Text(block, kMapNameSlot), "C\xC3\xB4te d\xE2\x80\x99Hiver");
  EXPECT_EQ(Text(block, kPlayerModelSlot), "CanyonCar");
  EXPECT_EQ(ReadI32(block, kOffSpeed), 123);
  EXPECT_EQ(ReadF32(block, kOffSteering), -0.25f);
  EXPECT_EQ(ReadI32(block, kOffCheckpointTimes + 8), 45678);
  EXPECT_EQ(ReadI32(block, kOffWheelSlip + 12), 1);

  // The player waits for the go file before it goes on.
  Sleep(300);
  EXPECT_EQ(telemetry.Counter(), first);
  // The scenario says just go.txt, so the player has to look in the scenario file's folder.
  WriteBytes(folder + L"\\go.txt", "");
  ASSERT_TRUE(player.WaitForLine("second", 10000)) << player.errors();
  block = telemetry.Copy();
  EXPECT_EQ(ReadU32(block, kOffUpdateCounter), first + 1);
  EXPECT_EQ(ReadI32(block, kOffSpeed), 124);

  // The scenario is over, and the player keeps the memory until it is stopped.
  Sleep(300);
  EXPECT_TRUE(player.Running());
}

TEST(Player, StdinCommandsPublishOneByOne) {
  // 100 Hz makes each drive step 10 ms, which the check of the race clock below relies on.
  Player player(L"--stdin --rate 100");
  ASSERT_TRUE(player.started());
  player.Send("set Speed 5\npublish\necho one\n");
  ASSERT_TRUE(player.WaitForLine("one", 10000)) << player.errors();
  Telemetry telemetry;
  ASSERT_TRUE(telemetry.Open(2000));
  const uint32_t c0 = telemetry.Counter();
  EXPECT_EQ(ReadI32(telemetry.Copy(), kOffSpeed), 5);

  // write changes the block but not the counter, so a reader must not take it as new.
  player.Send("set Speed 6\nwrite\necho two\n");
  ASSERT_TRUE(player.WaitForLine("two", 5000));
  EXPECT_EQ(telemetry.Counter(), c0);
  EXPECT_EQ(ReadI32(telemetry.Copy(), kOffSpeed), 6);

  player.Send("repeat 3\npublish\nend\necho three\n");
  ASSERT_TRUE(player.WaitForLine("three", 5000));
  EXPECT_EQ(telemetry.Counter(), c0 + 3);

  // While the player drives, every counter a reader sees comes with its own block: the
  // race clock of update c0 + 3 + n stands at n steps of 10 ms.
  player.Send("set RaceState Running\nset RaceTime 0\nset Timestamp 0\nwrite\ndrive 500\necho driven\n");
  std::vector<std::pair<uint32_t, int32_t>> seen;
  for (DWORD until = GetTickCount() + 10000; int(GetTickCount() - until) < 0;) {
    const TelemetryBlock block = telemetry.Copy();
    const uint32_t counter = ReadU32(block, kOffUpdateCounter);
    // Notes each counter once, with its race time. Some updates may slip by between two looks;
    // that is fine, as each noted pair is checked by itself.
    if (seen.empty() || seen.back().first != counter) seen.emplace_back(counter, ReadI32(block, kOffRaceTime));
    // 500 ms in steps of 10 ms are 50 updates after c0 + 3.
    if (counter == c0 + 53) break;
    Sleep(1);
  }
  ASSERT_TRUE(player.WaitForLine("driven", 5000));
  EXPECT_EQ(telemetry.Counter(), c0 + 53);
  EXPECT_GT(seen.size(), 1u);
  // Update c0 + 13, for example, must show (13 - 3) * 10 = 100 ms. A block copied halfway through
  // an update could pair a new counter with an old clock.
  for (const auto& s : seen) EXPECT_EQ(s.second, int32_t(s.first - (c0 + 3)) * 10) << "update " << s.first;

  player.Send("set UpdateCounter 0xFFFFFFFF\npublish\necho wrapped\n");
  ASSERT_TRUE(player.WaitForLine("wrapped", 5000));
  EXPECT_EQ(telemetry.Counter(), 0u);

  // The end of the input ends the player.
  player.CloseInput();
  EXPECT_EQ(player.Wait(5000), 0) << player.errors();
}

TEST(Player, BadInputEndsWithCodeTwoAndSaysWhere) {
  const std::wstring folder = MakeTempFolder();
  WriteBytes(folder + L"\\bad.scn", "publish\n# fine so far\nset Speed fast\n");
  WriteBytes(folder + L"\\open.scn", "repeat 2\n  publish\n");
  // The length 16 is given because the literal contains NUL bytes and would end at the first of
  // them. The header is whole and names 1696 (A0 06), but the 1000 bytes after it are less than
  // one record of 1700.
  WriteBytes(folder + L"\\short.cap", std::string("LAPSCAP1\xA0\x06\0\0\0\0\0\0", 16) + std::string(1000, '\0'));
  WriteBytes(folder + L"\\capture.scn", "publish\nplay-capture short.cap\n");
  const struct {
    std::wstring arguments;
    const char* message;
  } cases[] = {
      {L"--once \"" + folder + L"\\bad.scn\"", "bad.scn:3: Speed takes a signed 32-bit number, not 'fast'"},
      {L"check \"" + folder + L"\\open.scn\"", "open.scn:1: repeat without end"},
      {L"play-capture \"" + folder + L"\\short.cap\"", "not a header and whole records"},
      {L"--once \"" + folder + L"\\capture.scn\"", "capture.scn:2:"},
      {L"\"" + folder + L"\\missing.scn\"", "cannot open"},
      {L"--speed 0 x.scn", "--speed needs a number"},
      {L"--fast x.scn", "unknown option --fast"},
  };
  for (const auto& c : cases) {
    Player player(c.arguments);
    ASSERT_TRUE(player.started());
    EXPECT_EQ(player.Wait(10000), 2) << c.message;
    EXPECT_NE(player.errors().find(c.message), std::string::npos) << player.errors();
  }
}

TEST(Player, RecordsAGameAndPlaysTheCaptureBack) {
  const std::wstring folder = MakeTempFolder();
  const std::wstring capture = folder + L"\\session.cap";
  {
    Player nothing(L"record \"" + capture + L"\" 1");
    // Code 1 means there was no game to record, apart from code 2 for bad input. This has to run
    // before the game starts, as its shared memory would give the recorder something to record.
    EXPECT_EQ(nothing.Wait(10000), 1) << "no game, nothing to record";
    EXPECT_NE(nothing.errors().find("start the game first"), std::string::npos) << nothing.errors();
  }

  Player game(L"--stdin");
  game.Send("set Speed 1\nset MapName \"Recorded\"\npublish\necho up\n");
  ASSERT_TRUE(game.WaitForLine("up", 10000)) << game.errors();
  Telemetry telemetry;  // held open across both players, as Lapscope would hold it
  ASSERT_TRUE(telemetry.Open(2000));

  Player recorder(L"record \"" + capture + L"\" 2.5");
  // Waits for the recorder's message on standard error before the game goes on; otherwise speed 2
  // could be published before recording starts. The path is narrowed character by character, which
  // works for ASCII only.
  ASSERT_TRUE(recorder.WaitForLine("lapscope-player: recording to " + std::string(capture.begin(), capture.end()),
                                   10000, true))
      << recorder.errors();
  game.Send("wait 200\nset Speed 2\npublish\nwait 200\nwrite\nwait 200\nset Speed 3\npublish\necho done\n");
  ASSERT_TRUE(game.WaitForLine("done", 10000));
  EXPECT_EQ(recorder.Wait(15000), 0) << recorder.errors();
  game.CloseInput();
  EXPECT_EQ(game.Wait(5000), 0);

  // Header, then one record per counter change: speeds 1, 2, 3 (the write is no update).
  const std::string bytes = ReadBytes(capture);
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(bytes.substr(0, 8), "LAPSCAP1");
  // After 16 bytes of header come records of 1700: 4 bytes of time and the 1696-byte block.
  ASSERT_EQ((bytes.size() - 16) % 1700, 0u);
  std::vector<int32_t> speeds;
  for (size_t at = 16; at < bytes.size(); at += 1700) {
    TelemetryBlock block;
    std::memcpy(block.bytes, bytes.data() + at + 4, kTelemetryBlockSize);
    speeds.push_back(ReadI32(block, kOffSpeed));
  }
  // The first record is the block that was there when recording began. A record for the write
  // would make this 1, 2, 2, 3.
  EXPECT_EQ(speeds, (std::vector<int32_t>{1, 2, 3}));

  // A new player joins the memory that is still held and continues its counter.
  const uint32_t before = telemetry.Counter();
  // Of this test's handles only telemetry still holds the shared memory, as game and recorder have
  // ended. Three records take the counter from before to before + 3.
  Player replay(L"--hold play-capture \"" + capture + L"\"");
  for (DWORD until = GetTickCount() + 10000; telemetry.Counter() != before + 3 && int(GetTickCount() - until) < 0;)
    Sleep(10);
  const TelemetryBlock block = telemetry.Copy();
  EXPECT_EQ(ReadU32(block, kOffUpdateCounter), before + 3);
  EXPECT_EQ(ReadI32(block, kOffSpeed), 3);
  EXPECT_EQ(Text(block, kMapNameSlot), "Recorded");
}

}  // namespace
