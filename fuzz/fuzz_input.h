// Reads a fuzz input as a sequence of small choices, numbers and texts. Past the end every
// read gives zeros or an empty text, so each target takes whatever it is handed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Left() const { return size_; }

  uint8_t Byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  uint16_t Unit() { return uint16_t(Byte() | Byte() << 8); }
  uint32_t U32() { return uint32_t(Unit()) | uint32_t(Unit()) << 16; }

  // Up to `count` bytes as they stand.
  std::string Bytes(size_t count) {
    if (count > size_) count = size_;
    std::string out(reinterpret_cast<const char*>(data_), count);
    data_ += count;
    size_ -= count;
    return out;
  }

  // A UTF-16 text: a length byte (scaled up by `stretch` so that the cut lengths are
  // reached), then that many units. Each unit is one byte, widened through a small table
  // of the units that matter (separators, quotes, CR, LF, surrogates of both halves, a
  // zero), or, for a 0xFF byte, two bytes taken as the unit itself.
  std::u16string Text(size_t stretch) {
    size_t length = Byte() * stretch / 2;
    std::u16string out;
    while (length-- > 0 && size_ > 0) {
      const uint8_t b = Byte();
      char16_t c;
      switch (b) {
        case 0xF0: c = u'\t'; break;
        case 0xF1: c = u','; break;
        case 0xF2: c = u'"'; break;
        case 0xF3: c = u'\r'; break;
        case 0xF4: c = u'\n'; break;
        case 0xF5: c = 0xD83C; break;  // the high half of a pair
        case 0xF6: c = 0xDFC1; break;  // the low half
        case 0xF7: c = 0xFFFD; break;
        case 0xF8: c = 0x00E9; break;
        case 0xF9: c = 0x20AC; break;
        case 0xFF: c = char16_t(Unit()); break;
        default: c = char16_t(b); break;
      }
      out += c;
    }
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

// A fuzz target states what must hold; a broken property names itself and ends the run, and
// libFuzzer saves the input.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)
