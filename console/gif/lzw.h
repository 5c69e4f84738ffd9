// GIF's variable-width LZW: the image data of one image, from a code size of
// the minimum plus one up to 12 bits, in data sub-blocks of at most 255 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace console::gif {

// The widest code GIF allows, and so the size of the string table.
inline constexpr int kMaxCodeBits = 12;
inline constexpr int kMaxCodes = 1 << kMaxCodeBits;

// One encoder can write any number of images, one after the other; its
// table (4,096 children for each symbol) is allocated once and only the
// part an image used is cleared for the next.
class LzwEncoder {
 public:
  // Starts an image's data in `out`: the minimum code size byte (2-8; the
  // symbols are then below 1 << minCodeSize), then a clear code. `out` must
  // outlive finish().
  void begin(std::vector<std::uint8_t>& out, int minCodeSize);
  // The next symbols, in order; an image may be given in any number of runs
  // (one a row, say).
  void add(std::span<const std::uint8_t> symbols);
  // The last string's code, the end code, and the block terminator.
  void finish();

 private:
  void emit(unsigned code);
  void restartTable();
  void startString(unsigned symbol);
  void newEntry(std::size_t slot);

  std::vector<std::uint16_t> children_;  // [code << minCodeSize | symbol], 0 for none
  std::vector<std::uint8_t>* out_ = nullptr;
  int minCodeSize_ = 0;
  unsigned clearCode_ = 0;
  unsigned nextCode_ = 0;
  int codeBits_ = 0;
  unsigned prefix_ = 0;
  bool havePrefix_ = false;
  std::uint32_t bitBuffer_ = 0;
  int bitCount_ = 0;
  std::size_t blockStart_ = 0;  // the length byte of the sub-block being filled
};

// The whole image data of `symbols` at once.
std::vector<std::uint8_t> encodeImageData(std::span<const std::uint8_t> symbols, int minCodeSize);

}  // namespace console::gif
