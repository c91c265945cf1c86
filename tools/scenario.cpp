/*
 * Turns the text of a scenario into a list of commands and plays that list against a telemetry
 * block held in memory. Each line is split into tokens, parsed into a Command and placed either in
 * the ready list or in the innermost open repeat block, which travels with the reader from line to
 * line. Playing walks the list in order, changes the block and hands it to a ScenarioOutput, which
 * also does the waiting. Set commands change just the block, so their values go out with the next
 * publish, write or other command that stores. Bounds are checked while parsing, and the playing
 * code relies on that.
 */
#include "scenario.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Upper limit for both wait and drive. Their error messages spell out 86400000, so change them
// together with this value.
constexpr uint32_t kMaxWaitMs = 24u * 60 * 60 * 1000;  // one day
constexpr uint32_t kMaxRepeat = 1000000;
// PlayCommands calls itself once for each nested repeat, so this also bounds its recursion for
// scenarios read here. The error message names 16 in plain text.
constexpr size_t kMaxNesting = 16;
constexpr double kPi = 3.14159265358979323846;

// The quoted mark survives splitting because later checks depend on it: a number in quotes is
// refused, a text field insists on quotes, and "" still counts as a token although its text is
// empty.
struct Token {
  std::string text;
  bool quoted;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Changes ASCII letters only and ignores the locale, so bytes of UTF-8 characters pass through as
// they are.
std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Splits a line into words and double-quoted texts. A '#' that begins a word starts a
// comment; inside quotes \" \\ and \xHH stand for a quote, a backslash and any byte.
bool Tokenize(const std::string& line, std::vector<Token>& tokens, std::string& error) {
  size_t i = 0;
  const size_t n = line.size();
  while (i < n) {
    while (i < n && IsBlank(line[i])) ++i;
    // This is tested only where a word would begin, so a#b stays one word while a #b ends after a.
    if (i >= n || line[i] == '#') break;
    Token token{std::string(), line[i] == '"'};
    if (token.quoted) {
      ++i;
      bool closed = false;
      while (i < n) {
        char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c != '\\') {
          token.text.push_back(c);
          continue;
        }
        // A backslash as the last character of the line leaves closed false, so it is reported as
        // a missing closing quote.
        if (i >= n) break;
        char e = line[i++];
        if (e == '"' || e == '\\') {
          token.text.push_back(e);
        } else if (e == 'x' && i + 1 < n && HexDigit(line[i]) >= 0 && HexDigit(line[i + 1]) >= 0) {
          // Exactly two digits belong to the escape: \x41 gives 4 * 16 + 1 = 65, and in \x412 the
          // 2 is an ordinary character after it.
          token.text.push_back(static_cast<char>(HexDigit(line[i]) * 16 + HexDigit(line[i + 1])));
          i += 2;
        } else {
          error = "unknown escape in a text (use \\\", \\\\ or \\xHH)";
          return false;
        }
      }
      if (!closed) {
        error = "a text is missing its closing double quote";
        return false;
      }
      // Without this check "a"b would silently become two tokens.
      if (i < n && !IsBlank(line[i])) {
        error = "a blank must follow the closing double quote";
        return false;
      }
    } else {
      while (i < n && !IsBlank(line[i])) {
        if (line[i] == '"') {
          error = "a double quote inside a word (texts stand in double quotes as a whole)";
          return false;
        }
        token.text.push_back(line[i++]);
      }
    }
    tokens.push_back(token);
  }
  return true;
}

// Unsigned 32-bit number: decimal or 0x hexadecimal.
bool ParseU32(const std::string& s, uint32_t& value) {
  // On failure value keeps what it held before, here and at each later return of false.
  if (s.empty()) return false;
  uint64_t v = 0;
  size_t i = 0;
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    i = 2;
  }
  for (; i < s.size(); ++i) {
    int d = HexDigit(s[i]);
    // HexDigit also accepts letters, so the comparison with base is what refuses 1a as a decimal
    // number. A bare 0x is too short for the prefix test and fails here on the x.
    if (d < 0 || d >= base) return false;
    v = v * base + d;
    // Checking after each digit keeps v small enough that the next multiplication cannot overflow
    // 64 bits, however long the input is.
    if (v > 0xFFFFFFFFu) return false;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

// Signed 32-bit number: decimal with an optional sign, or 0x hexadecimal for the bits.
bool ParseI32(const std::string& s, int32_t& value) {
  uint32_t bits;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    if (!ParseU32(s, bits)) return false;
    // Hexadecimal gives the bit pattern, so 0xFFFFFFFF reads as -1 instead of being out of range.
    value = static_cast<int32_t>(bits);
    return true;
  }
  bool negative = !s.empty() && s[0] == '-';
  std::string digits = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? s.substr(1) : s;
  // The prefix is refused after a sign, because ParseU32 would otherwise accept the rest of -0x10
  // as hexadecimal.
  if (digits.empty() || (digits.size() > 1 && (digits[1] == 'x' || digits[1] == 'X'))) return false;
  if (!ParseU32(digits, bits)) return false;
  // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
  if (negative ? bits > 0x80000000u : bits > 0x7FFFFFFFu) return false;
  // The negation is done unsigned because 0x80000000 has no positive counterpart in int32_t, and
  // negating it as a signed number would overflow.
  value = negative ? static_cast<int32_t>(0u - bits) : static_cast<int32_t>(bits);
  return true;
}

// Single-precision number: decimal notation, or nan, inf, -inf. Spelled out by hand for
// nan and inf because not every C runtime's strtod reads them.
bool ParseF32(const std::string& s, float& value) {
  const std::string l = Lower(s);
  if (l == "nan" || l == "+nan" || l == "-nan") {
    value = std::nanf("");
    if (l[0] == '-') value = -value;
    return true;
  }
  if (l == "inf" || l == "+inf" || l == "-inf") {
    value = l[0] == '-' ? -HUGE_VALF : HUGE_VALF;
    return true;
  }
  if (s.empty()) return false;
  // strtod by itself also skips leading white space and reads hexadecimal and spelled-out forms.
  // This filter leaves it decimal notation only.
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  // strtod stops at the first character it cannot use, so 1.5.2 or 3e would otherwise pass as a
  // shorter number.
  if (end != s.c_str() + s.size()) return false;
  value = static_cast<float>(d);
  return true;
}

// Reads the tokens from index from onwards as one run of bytes. Blanks may separate whole bytes
// only: 4142 43 gives three bytes, 414 243 is refused. No bytes at all is a failure, and after a
// failure bytes may hold a part of the input.
bool ParseHexBytes(const std::vector<Token>& tokens, size_t from, std::string& bytes) {
  for (size_t t = from; t < tokens.size(); ++t) {
    const std::string& s = tokens[t].text;
    if (tokens[t].quoted || s.empty() || s.size() % 2 != 0) return false;
    for (size_t i = 0; i < s.size(); i += 2) {
      int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
      if (hi < 0 || lo < 0) return false;
      bytes.push_back(static_cast<char>(hi * 16 + lo));
    }
  }
  return !bytes.empty();
}

// Numeric kinds use offset and leave slot empty; text kinds use slot, which brings its own offset
// and size.
struct FieldInfo {
  const char* name;
  FieldWrite::Kind kind;
  size_t offset;
  TextSlot slot;
};

// ParseSet compares these names without regard to case and prints them as written here in its
// errors. Fields made of several values, such as CheckpointTime and WheelSlip, are handled in
// ParseSet before this table is searched.
const FieldInfo kFields[] = {
    {"InterfaceVersion", FieldWrite::kU32, kOffInterfaceVersion, {}},
    {"UpdateCounter", FieldWrite::kU32, kOffUpdateCounter, {}},
    {"GameState", FieldWrite::kI32, kOffGameState, {}},
    {"PlayerModel", FieldWrite::kText, 0, kPlayerModelSlot},
    {"MapIdentifier", FieldWrite::kText, 0, kMapIdentifierSlot},
    {"MapName", FieldWrite::kText, 0, kMapNameSlot},
    {"RaceState", FieldWrite::kI32, kOffRaceState, {}},
    {"RaceTime", FieldWrite::kI32, kOffRaceTime, {}},
    {"Respawns", FieldWrite::kI32, kOffRespawns, {}},
    {"CheckpointCount", FieldWrite::kU32, kOffCheckpointCount, {}},
    {"CheckpointsPerLap", FieldWrite::kU32, kOffCheckpointsPerLap, {}},
    {"LapsPerRace", FieldWrite::kU32, kOffLapsPerRace, {}},
    {"Timestamp", FieldWrite::kI32, kOffTimestamp, {}},
    {"Steering", FieldWrite::kF32, kOffSteering, {}},
    {"Throttle", FieldWrite::kF32, kOffThrottle, {}},
    {"Braking", FieldWrite::kI32, kOffBraking, {}},
    {"EngineRpm", FieldWrite::kF32, kOffEngineRpm, {}},
    {"Gear", FieldWrite::kI32, kOffGear, {}},
    {"RumbleIntensity", FieldWrite::kF32, kOffRumbleIntensity, {}},
    {"Speed", FieldWrite::kI32, kOffSpeed, {}},
    {"PlayerTrigram", FieldWrite::kText, 0, kPlayerTrigramSlot},
    {"PlayerSuffix", FieldWrite::kText, 0, kPlayerSuffixSlot},
    {"PlayerName", FieldWrite::kText, 0, kPlayerNameSlot},
};

// The game's state names, accepted in place of their numbers.
bool StateByName(const std::string& field, const std::string& value, int32_t& number) {
  // The position in the list is the number stored, so the order matters: Running is 2 for
  // GameState but 1 for RaceState.
  static const char* const kGame[] = {"Starting", "Menus", "Running", "Paused"};
  static const char* const kRace[] = {"BeforeStart", "Running", "Finished"};
  const std::string f = Lower(field), v = Lower(value);
  // Any other field leaves names null, the loop does not run and the value is refused. That lets
  // ParseFieldValue try this for each signed field.
  const char* const* names = f == "gamestate" ? kGame : (f == "racestate" ? kRace : nullptr);
  const int32_t count = f == "gamestate" ? 4 : 3;
  for (int32_t i = 0; names && i < count; ++i) {
    if (v == Lower(names[i])) {
      number = i;
      return true;
    }
  }
  return false;
}

FieldWrite IntWrite(size_t offset, int32_t value) {
  FieldWrite w{FieldWrite::kI32, offset, {}, 0, value, 0, std::string()};
  return w;
}

// One value of a numeric field from its token.
bool ParseFieldValue(const FieldInfo& field, const Token& token, FieldWrite& write, std::string& error) {
  // Starts with zero in each value member; the parser for the field's kind then fills the one that
  // ApplyWrites will read.
  write = FieldWrite{field.kind, field.offset, field.slot, 0, 0, 0, std::string()};
  bool ok = false;
  if (!token.quoted) {
    switch (field.kind) {
      case FieldWrite::kU32: ok = ParseU32(token.text, write.u32); break;
      case FieldWrite::kI32:
        // The number is tried first, and a state name only if that fails.
        ok = ParseI32(token.text, write.i32) || StateByName(field.name, token.text, write.i32);
        break;
      case FieldWrite::kF32: ok = ParseF32(token.text, write.f32); break;
      default: break;
    }
  }
  if (!ok) {
    const char* what = field.kind == FieldWrite::kU32   ? "an unsigned 32-bit number"
                       : field.kind == FieldWrite::kI32 ? "a signed 32-bit number"
                                                        : "a number";
    error = std::string(field.name) + " takes " + what + ", not '" + token.text + "'";
  }
  return ok;
}

bool ParseSet(const std::vector<Token>& t, Command& cmd, std::string& error) {
  if (t.size() < 2) {
    error = "set needs a field and a value";
    return false;
  }
  const std::string name = Lower(t[1].text);
  const size_t values = t.size() - 2;
  // Checks the count of values after the field name and words the error. ParseSet must call it
  // before it touches t[2] or later tokens.
  auto wantValues = [&](size_t n, const char* field) {
    if (values == n) return true;
    error = std::string(field) + " takes " + std::to_string(n) + (n == 1 ? " value" : " values") + ", found " +
            std::to_string(values);
    return false;
  };

  if (name == "raw") {
    uint32_t offset;
    if (values < 2 || !ParseU32(t[2].text, offset)) {
      error = "set raw takes an offset and hexadecimal bytes, e.g. set raw 1408 41424344";
      return false;
    }
    FieldWrite w{FieldWrite::kRaw, offset, {}, 0, 0, 0, std::string()};
    if (!ParseHexBytes(t, 3, w.bytes)) {
      error = "set raw: the bytes must be pairs of hexadecimal digits";
      return false;
    }
    // The offset is tested first so that the subtraction cannot wrap below zero. Comparing with
    // the remaining room, not with offset plus size, also avoids overflow. The memcpy in
    // ApplyWrites depends on this check.
    if (offset >= kTelemetryBlockSize || w.bytes.size() > kTelemetryBlockSize - offset) {
      error = "set raw: " + std::to_string(w.bytes.size()) + " bytes at offset " + std::to_string(offset) +
              " go beyond the " + std::to_string(kTelemetryBlockSize) + "-byte block";
      return false;
    }
    cmd.writes.push_back(w);
    return true;
  }
  if (name == "checkpointtime") {
    if (!wantValues(2, "CheckpointTime")) return false;
    uint32_t k;
    int32_t ms;
    if (t[2].quoted || !ParseU32(t[2].text, k) || k < 1 || k > kCheckpointTimesCount) {
      error = "CheckpointTime: the checkpoint number must be 1 to 125, not '" + t[2].text + "'";
      return false;
    }
    if (t[3].quoted || !ParseI32(t[3].text, ms)) {
      error = "CheckpointTime takes a signed 32-bit time in milliseconds, not '" + t[3].text + "'";
      return false;
    }
    // Checkpoints are numbered from 1 and each time takes 4 bytes, so checkpoint 3 lies 8 bytes
    // into the table.
    cmd.writes.push_back(IntWrite(kOffCheckpointTimes + 4 * (k - 1), ms));
    return true;
  }
  if (name == "wheelcontact" || name == "wheelslip") {
    const char* field = name == "wheelcontact" ? "WheelContact" : "WheelSlip";
    if (!wantValues(4, field)) return false;
    const size_t base = name == "wheelcontact" ? kOffWheelContact : kOffWheelSlip;
    // Writes are added one by one. If a later flag is bad, the earlier ones do no harm, since
    // ReadScenarioLine drops the whole command on failure.
    for (size_t i = 0; i < 4; ++i) {
      int32_t v;
      if (t[2 + i].quoted || !ParseI32(t[2 + i].text, v)) {
        error = std::string(field) + " takes four signed 32-bit flags, not '" + t[2 + i].text + "'";
        return false;
      }
      cmd.writes.push_back(IntWrite(base + 4 * i, v));
    }
    return true;
  }
  for (const FieldInfo& field : kFields) {
    if (name != Lower(field.name)) continue;
    if (!wantValues(1, field.name)) return false;
    FieldWrite w;
    if (field.kind == FieldWrite::kText) {
      if (!t[2].quoted) {
        error = std::string(field.name) + " takes a text in double quotes, e.g. \"" + t[2].text + "\"";
        return false;
      }
      // One byte of the slot is kept for the terminator. The length counts bytes after escapes are
      // resolved, so a character of two UTF-8 bytes counts twice.
      if (t[2].text.size() > field.slot.size - 1) {
        error = std::string(field.name) + " holds at most " + std::to_string(field.slot.size - 1) +
                " bytes of text; this one has " + std::to_string(t[2].text.size());
        return false;
      }
      w = FieldWrite{FieldWrite::kText, field.slot.offset, field.slot, 0, 0, 0, t[2].text};
    } else if (!ParseFieldValue(field, t[2], w, error)) {
      return false;
    }
    cmd.writes.push_back(w);
    return true;
  }
  error = "set: unknown field '" + t[1].text + "'";
  return false;
}

bool ParseDrive(const std::vector<Token>& t, Command& cmd, std::string& error) {
  DriveParams& d = cmd.drive;
  // A duration of 0 is refused here although wait accepts it, because a drive is a change spread
  // over time.
  if (t.size() < 2 || t[1].quoted || !ParseU32(t[1].text, d.durationMs) || d.durationMs == 0 ||
      d.durationMs > kMaxWaitMs) {
    error = "drive takes a duration of 1 to 86400000 milliseconds first";
    return false;
  }
  for (size_t i = 2; i < t.size(); ++i) {
    // A quoted token becomes an empty word, matches no key and ends in the unknown setting error.
    const std::string word = t[i].quoted ? std::string() : t[i].text;
    const size_t eq = word.find('=');
    const std::string key = Lower(word.substr(0, eq));
    const std::string value = eq == std::string::npos ? std::string() : word.substr(eq + 1);
    // A word without an equals sign is a flag. Testing this along with the key makes brake=1 and a
    // bare speed unknown settings, and not silent defaults.
    const bool flag = eq == std::string::npos;
    bool ok = true;
    if (key == "brake" && flag) {
      d.brake = true;
    } else if (key == "slip" && flag) {
      d.slip = true;
    } else if (key == "speed" && !flag) {
      // The has mark records that the setting was given, so DriveStep can tell speed=0 from no
      // speed at all. If a setting is repeated, the last one counts.
      ok = d.hasSpeed = ParseI32(value, d.speed);
    } else if (key == "gear" && !flag) {
      ok = d.hasGear = ParseI32(value, d.gear);
    } else if (key == "throttle" && !flag) {
      ok = d.hasThrottle = ParseF32(value, d.throttle);
    } else if (key == "steer" && !flag) {
      ok = ParseF32(value, d.steer);
    } else if (key == "rumble" && !flag) {
      ok = ParseF32(value, d.rumble);
    } else {
      error = "drive: unknown setting '" + t[i].text +
              "' (speed=, throttle=, gear=, steer=, rumble=, brake, slip)";
      return false;
    }
    if (!ok) {
      error = "drive: bad value in '" + t[i].text + "'";
      return false;
    }
  }
  return true;
}

bool NoArguments(const std::vector<Token>& t, std::string& error) {
  if (t.size() == 1) return true;
  error = t[0].text + " takes no values";
  return false;
}

bool OnePath(const std::vector<Token>& t, Command& cmd, std::string& error) {
  // The path may come with or without quotes, but an empty one is refused.
  if (t.size() != 2 || t[1].text.empty()) {
    error = t[0].text + " takes one file path (in double quotes if it holds blanks)";
    return false;
  }
  cmd.text = t[1].text;
  return true;
}

// Reads one command line into `cmd`. Block structure (repeat, end, loop) is the caller's.
bool ParseCommand(const std::vector<Token>& t, Command& cmd, std::string& error) {
  const std::string name = Lower(t[0].text);
  if (name == "set") {
    cmd.kind = CommandKind::kSet;
    return ParseSet(t, cmd, error);
  }
  // Commands that are complete as a single word; a further token after them is an error.
  static const struct {
    const char* name;
    CommandKind kind;
  } kBare[] = {
      {"publish", CommandKind::kPublish}, {"write", CommandKind::kWrite},     {"checkpoint", CommandKind::kCheckpoint},
      {"restart", CommandKind::kRestart}, {"start", CommandKind::kStart}, {"respawn", CommandKind::kRespawn},
  };
  for (const auto& bare : kBare) {
    if (name == bare.name) {
      cmd.kind = bare.kind;
      return NoArguments(t, error);
    }
  }
  if (name == "wait") {
    cmd.kind = CommandKind::kWait;
    if (t.size() != 2 || t[1].quoted || !ParseU32(t[1].text, cmd.count) || cmd.count > kMaxWaitMs) {
      error = "wait takes one time of 0 to 86400000 milliseconds";
      return false;
    }
    return true;
  }
  if (name == "drive") {
    cmd.kind = CommandKind::kDrive;
    return ParseDrive(t, cmd, error);
  }
  if (name == "echo") {
    cmd.kind = CommandKind::kEcho;
    // Tokens are joined by one blank each, so runs of blanks survive only inside quotes, and an
    // unquoted # still starts a comment.
    for (size_t i = 1; i < t.size(); ++i) cmd.text += (i > 1 ? " " : "") + t[i].text;
    return true;
  }
  if (name == "wait-for") {
    cmd.kind = CommandKind::kWaitFor;
    return OnePath(t, cmd, error);
  }
  if (name == "play-capture") {
    // Just the path is stored here. PlayCommands takes the records from cmd.capture, which has to
    // be filled before playing; an empty capture sends nothing.
    cmd.kind = CommandKind::kPlayCapture;
    return OnePath(t, cmd, error);
  }
  error = "unknown command '" + t[0].text + "'";
  return false;
}

// While a repeat is open, finished commands collect in the innermost body and do not reach ready.
void Emit(ScenarioReader& reader, Command&& cmd, std::vector<Command>& ready) {
  if (reader.open.empty())
    ready.push_back(std::move(cmd));
  else
    reader.open.back().body.push_back(std::move(cmd));
}

}  // namespace

// Feed lines in order with the same reader. Blank and comment lines succeed without adding
// anything. Commands inside a repeat appear in ready only once the outermost end is read. A
// refused line changes neither reader nor ready.
bool ReadScenarioLine(ScenarioReader& reader, const std::string& line, int lineNumber, std::vector<Command>& ready,
                      std::string& error) {
  std::vector<Token> t;
  if (!Tokenize(line, t, error)) return false;
  if (t.empty()) return true;
  if (t[0].quoted) {
    error = "a line begins with a command, not with a text";
    return false;
  }
  // Blank and comment lines have already returned, so they may still follow loop.
  if (reader.looped) {
    error = "nothing may follow loop, which starts the scenario over";
    return false;
  }
  const std::string name = Lower(t[0].text);
  Command cmd;
  cmd.line = lineNumber;
  if (name == "repeat") {
    cmd.kind = CommandKind::kRepeat;
    if (t.size() != 2 || t[1].quoted || !ParseU32(t[1].text, cmd.count) || cmd.count > kMaxRepeat) {
      error = "repeat takes one count of 0 to 1000000";
      return false;
    }
    if (reader.open.size() >= kMaxNesting) {
      error = "repeat blocks nest at most 16 deep";
      return false;
    }
    // The repeat command itself waits on the stack and gathers its body there. Its line number
    // stays with it for the report in FinishScenario.
    reader.open.push_back(std::move(cmd));
    return true;
  }
  if (name == "end") {
    if (!NoArguments(t, error)) return false;
    if (reader.open.empty()) {
      error = "end without repeat";
      return false;
    }
    // The block is taken off the stack before Emit runs, so that it lands in the enclosing repeat,
    // or in ready, and not in itself.
    Command block = std::move(reader.open.back());
    reader.open.pop_back();
    Emit(reader, std::move(block), ready);
    return true;
  }
  if (name == "loop") {
    if (!NoArguments(t, error)) return false;
    if (!reader.open.empty()) {
      error = "loop cannot stand inside repeat; it ends the scenario";
      return false;
    }
    cmd.kind = CommandKind::kLoop;
    reader.looped = true;
    ready.push_back(std::move(cmd));
    return true;
  }
  if (!ParseCommand(t, cmd, error)) return false;
  Emit(reader, std::move(cmd), ready);
  return true;
}

// Call this after the last line, since an open repeat is no error until the input ends. With
// several open, the innermost one is reported.
bool FinishScenario(const ScenarioReader& reader, int& errorLine, std::string& error) {
  if (reader.open.empty()) return true;
  errorLine = reader.open.back().line;
  error = "repeat without end";
  return false;
}

// On failure commands holds what was completed before the bad line, and errorLine counts from 1.
bool ReadScenario(const std::string& text, std::vector<Command>& commands, int& errorLine, std::string& error) {
  ScenarioReader reader;
  commands.clear();
  // Skips a UTF-8 byte order mark, which would otherwise stick to the first word and make it an
  // unknown command.
  size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  int lineNumber = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // Lines may end in CR LF. The carriage return is no blank to Tokenize and would become part of
    // the last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++lineNumber;
    if (!ReadScenarioLine(reader, line, lineNumber, commands, error)) {
      errorLine = lineNumber;
      return false;
    }
    at = end + 1;
  }
  return FinishScenario(reader, errorLine, error);
}

// Added to Timestamp values when a set command is applied, not when it is parsed, so a new base
// affects commands already read. With a base of 10000, set Timestamp 500 stores 10500.
uint32_t ScenarioClockBase = 0;

void ApplyWrites(TelemetryBlock& block, const std::vector<FieldWrite>& writes) {
  for (const FieldWrite& w : writes) {
    // Other fields get a base of 0, and raw bytes are copied without it even at the timestamp's
    // offset.
    const uint32_t base = w.offset == kOffTimestamp ? ScenarioClockBase : 0;
    switch (w.kind) {
      case FieldWrite::kU32: WriteU32(block, w.offset, w.u32 + base); break;
      // The sum is formed unsigned so that a clock passing the signed limit wraps and does not
      // overflow.
      case FieldWrite::kI32: WriteI32(block, w.offset, int32_t(uint32_t(w.i32) + base)); break;
      case FieldWrite::kF32: WriteF32(block, w.offset, w.f32); break;
      case FieldWrite::kText: WriteText(block, w.slot, w.bytes.c_str()); break;
      case FieldWrite::kRaw: std::memcpy(block.bytes + w.offset, w.bytes.data(), w.bytes.size()); break;
    }
  }
}

// Gear k begins at kGearFloor[k - 1] km/h; the sixth runs up to kTopOfSixth.
static const int32_t kGearFloor[] = {0, 50, 90, 135, 185, 240};
// Must equal the number of entries in kGearFloor, which is indexed up to kGears - 1.
constexpr int32_t kGears = 6;
constexpr int32_t kTopOfSixth = 320;
constexpr float kIdleRpm = 1500.0f;
constexpr float kRedlineRpm = 10000.0f;

// The highest floor reached wins: 89 gives gear 2, 90 gives gear 3. Negative speeds stay in gear
// 1.
int32_t GearForSpeed(int32_t speed) {
  int32_t gear = 1;
  for (int32_t g = 2; g <= kGears; ++g)
    if (speed >= kGearFloor[g - 1]) gear = g;
  return gear;
}

// Places the speed within the gear's range and maps that share from idle to redline. Speed 70 in
// gear 2 lies halfway between 50 and 90, giving 1500 + 8500 * 0.5 = 5750. The gear is clamped
// first because a scenario may set any number and it indexes the table; speeds outside the range
// stop at idle or redline.
float RpmForSpeed(int32_t speed, int32_t gear) {
  if (gear < 1) gear = 1;
  if (gear > kGears) gear = kGears;
  const double low = kGearFloor[gear - 1];
  const double high = gear < kGears ? kGearFloor[gear] : kTopOfSixth;
  double share = (speed - low) / (high - low);
  if (share < 0) share = 0;
  if (share > 1) share = 1;
  return static_cast<float>(std::floor(kIdleRpm + (kRedlineRpm - kIdleRpm) * share));
}

// Writes all four flags, so passing false clears earlier slip. The slipping wheels are the entries
// 2 and 3.
static void SetWheelSlip(TelemetryBlock& block, bool rearSlips) {
  for (size_t i = 0; i < 4; ++i) WriteI32(block, kOffWheelSlip + 4 * i, rearSlips && i >= 2 ? 1 : 0);
}

// Resets race progress and the driving values but leaves the clock, the update counter, the map
// data and WheelContact alone. The caller has to publish.
void RestartRace(TelemetryBlock& block) {
  WriteI32(block, kOffRaceState, kRaceBeforeStart);
  WriteI32(block, kOffRaceTime, 0);
  WriteI32(block, kOffRespawns, 0);
  WriteU32(block, kOffCheckpointCount, 0);
  std::memset(block.bytes + kOffCheckpointTimes, 0, 4 * kCheckpointTimesCount);
  // The car stands on the start line.
  WriteI32(block, kOffSpeed, 0);
  WriteI32(block, kOffGear, 1);
  WriteF32(block, kOffEngineRpm, kIdleRpm);
  WriteF32(block, kOffThrottle, 0.0f);
  WriteI32(block, kOffBraking, 0);
  WriteF32(block, kOffSteering, 0.0f);
  WriteF32(block, kOffRumbleIntensity, 0.0f);
  SetWheelSlip(block, false);
}

void StartRace(TelemetryBlock& block) {
  WriteI32(block, kOffRaceState, kRaceRunning);
  WriteI32(block, kOffRaceTime, 0);
}

void PassCheckpoint(TelemetryBlock& block) {
  // The count may go beyond the table of times; later checkpoints are still counted but their
  // times are not stored. The test for at least 1 covers a counter that wraps to 0.
  const uint32_t count = ReadU32(block, kOffCheckpointCount) + 1;
  WriteU32(block, kOffCheckpointCount, count);
  if (count >= 1 && count <= kCheckpointTimesCount)
    WriteI32(block, kOffCheckpointTimes + 4 * (count - 1), ReadI32(block, kOffRaceTime));
  // From interface version 3 on, the game counts the lap line as a checkpoint of its own
  // and a race has at least one lap.
  uint64_t perLap = ReadU32(block, kOffCheckpointsPerLap);
  uint64_t laps = ReadU32(block, kOffLapsPerRace);
  if (perLap == 0) return;
  if (ReadU32(block, kOffInterfaceVersion) >= 3) {
    perLap += 1;
    if (laps == 0) laps = 1;
  }
  // Before version 3, zero laps means that no count finishes the race.
  if (laps != 0 && count == perLap * laps) WriteI32(block, kOffRaceState, kRaceFinished);
}

void AddRespawn(TelemetryBlock& block) { WriteI32(block, kOffRespawns, ReadI32(block, kOffRespawns) + 1); }

// Moves the block forward by stepMs to the point elapsedMs into the drive. The speed is worked out
// from startSpeed each time and not from the last step, so rounding errors do not add up.
void DriveStep(TelemetryBlock& block, const DriveParams& p, int32_t startSpeed, uint32_t elapsedMs, uint32_t stepMs) {
  const uint32_t timestamp = ReadU32(block, kOffTimestamp) + stepMs;
  WriteU32(block, kOffTimestamp, timestamp);
  if (ReadI32(block, kOffRaceState) == kRaceRunning)
    WriteU32(block, kOffRaceTime, ReadU32(block, kOffRaceTime) + stepMs);

  const double share = p.durationMs ? double(elapsedMs) / p.durationMs : 1.0;
  int32_t speed = startSpeed;
  // From 100 to 200 over 1000 ms, 250 ms in gives 125. At the last step share is 1 and the target
  // is met exactly. The difference is taken in double because two int32_t values far apart could
  // overflow.
  if (p.hasSpeed) speed = static_cast<int32_t>(std::lround(startSpeed + (double(p.speed) - startSpeed) * share));
  const int32_t gear = p.hasGear ? p.gear : GearForSpeed(speed);
  // An explicit throttle wins even over brake. Brake alone releases the throttle and sets the
  // flag; it does not lower the speed, which follows speed= only.
  float throttle = 1.0f;
  if (p.hasThrottle)
    throttle = p.throttle;
  else if (p.brake)
    throttle = 0.0f;
  else if (p.hasSpeed && p.speed < startSpeed)
    throttle = 0.2f;
  // Slow waves, so that steering and rumble move on the gauges.
  const double steering = p.steer * std::sin(2 * kPi * (timestamp % 2400u) / 2400.0);
  // Rumble swings between half and all of p.rumble every 350 ms, steering between plus and minus
  // p.steer every 2400 ms. Both follow the timestamp, so the waves carry on from one drive to the
  // next.
  const double rumble = p.rumble * (0.75 + 0.25 * std::sin(2 * kPi * (timestamp % 350u) / 350.0));

  WriteI32(block, kOffSpeed, speed);
  WriteI32(block, kOffGear, gear);
  WriteF32(block, kOffEngineRpm, RpmForSpeed(speed, gear));
  WriteF32(block, kOffThrottle, throttle);
  WriteI32(block, kOffBraking, p.brake ? 1 : 0);
  WriteF32(block, kOffSteering, static_cast<float>(steering));
  WriteF32(block, kOffRumbleIntensity, static_cast<float>(rumble));
  SetWheelSlip(block, p.slip);
}

// Raising the counter before storing marks the block as new. The write command calls Store
// directly and so sends the block with its counter unchanged.
static void Publish(TelemetryBlock& block, ScenarioOutput& output) {
  WriteU32(block, kOffUpdateCounter, ReadU32(block, kOffUpdateCounter) + 1);
  output.Store(block);
}

static void Drive(const DriveParams& p, TelemetryBlock& block, ScenarioOutput& output, uint32_t rateHz) {
  const int32_t startSpeed = ReadI32(block, kOffSpeed);
  // Rounds up, so even a drive shorter than one period gets a step. The rate must not be 0, which
  // PlayCommands ensures.
  const uint64_t steps = (uint64_t(p.durationMs) * rateHz + 999) / 1000;
  uint32_t done = 0;
  for (uint64_t k = 1; k <= steps; ++k) {
    // Each time is rounded from the start of the drive, not from the previous step. At 60 Hz the
    // steps end at 17, 33 and 50 ms, so the lengths vary but no drift builds up.
    uint64_t at = (k * 1000 + rateHz / 2) / rateHz;
    // The last step ends exactly on the duration: 10 ms at 60 Hz makes one step, cut from 17 to
    // 10.
    if (at > p.durationMs || k == steps) at = p.durationMs;
    const uint32_t step = static_cast<uint32_t>(at) - done;
    // Above 1000 Hz several steps can round to the same millisecond; the repeats are dropped.
    if (step == 0) continue;
    done = static_cast<uint32_t>(at);
    // The block is computed for the end of the step, then held back for the step's length, so it
    // goes out at the moment it describes.
    DriveStep(block, p, startSpeed, done, step);
    output.Wait(step);
    Publish(block, output);
  }
}

// Returns true when a loop command was reached, which asks the caller to play the list again, and
// false when the list simply ended. The block keeps its state between calls.
bool PlayCommands(const std::vector<Command>& commands, TelemetryBlock& block, ScenarioOutput& output,
                  uint32_t rateHz) {
  if (rateHz == 0) rateHz = 1;
  for (const Command& cmd : commands) {
    switch (cmd.kind) {
      case CommandKind::kSet: ApplyWrites(block, cmd.writes); break;
      case CommandKind::kPublish: Publish(block, output); break;
      case CommandKind::kWrite: output.Store(block); break;
      case CommandKind::kWait: output.Wait(cmd.count); break;
      case CommandKind::kRepeat:
        for (uint32_t i = 0; i < cmd.count; ++i)
          if (PlayCommands(cmd.body, block, output, rateHz)) return true;
        break;
      case CommandKind::kLoop: return true;
      case CommandKind::kDrive: Drive(cmd.drive, block, output, rateHz); break;
      case CommandKind::kCheckpoint:
        PassCheckpoint(block);
        Publish(block, output);
        break;
      case CommandKind::kRestart:
        RestartRace(block);
        Publish(block, output);
        break;
      case CommandKind::kStart:
        // A race starts only from BeforeStart: get there first if the car is elsewhere.
        if (ReadI32(block, kOffRaceState) != kRaceBeforeStart) {
          // The reset is published as a block of its own, so that the output receives BeforeStart
          // before Running.
          RestartRace(block);
          Publish(block, output);
        }
        StartRace(block);
        Publish(block, output);
        break;
      case CommandKind::kRespawn:
        AddRespawn(block);
        Publish(block, output);
        break;
      case CommandKind::kEcho: output.Echo(cmd.text); break;
      case CommandKind::kWaitFor: output.WaitForFile(cmd.text); break;
      case CommandKind::kPlayCapture: {
        // Starting from the first record's own time means no wait before it: times 500, 520 and
        // 560 wait 0, 20 and 40 ms. The times must not run backwards, as only differences are
        // used.
        uint32_t last = cmd.capture.empty() ? 0 : cmd.capture.front().timeMs;
        for (const CaptureRecord& record : cmd.capture) {
          output.Wait(record.timeMs - last);
          last = record.timeMs;
          // The recorded counter is not reused: a replay must change it with every block,
          // also when the capture starts over.
          const uint32_t counter = ReadU32(block, kOffUpdateCounter);
          // Replaces the whole block, including the timestamp as recorded, to which
          // ScenarioClockBase is not added. Later commands continue from the last record.
          block = record.block;
          WriteU32(block, kOffUpdateCounter, counter);
          Publish(block, output);
        }
        break;
      }
    }
  }
  return false;
}
