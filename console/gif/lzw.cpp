#include "console/gif/lzw.h"

#include <algorithm>
#include <stdexcept>

namespace console::gif {

void LzwEncoder::begin(std::vector<std::uint8_t>& out, int minCodeSize) {
  if (minCodeSize < 2 || minCodeSize > 8) throw std::invalid_argument("GIF minimum code size must be 2-8");
  if (minCodeSize != minCodeSize_) {
    children_.assign(static_cast<std::size_t>(kMaxCodes) << minCodeSize, 0);
    minCodeSize_ = minCodeSize;
    nextCode_ = 0;  // the new table is clean
  }
  out_ = &out;
  clearCode_ = 1u << minCodeSize;
  bitBuffer_ = 0;
  bitCount_ = 0;
  havePrefix_ = false;
  out.push_back(static_cast<std::uint8_t>(minCodeSize));
  blockStart_ = out.size();
  out.push_back(0);
  restartTable();
  // Decoders expect a clear first; the table is already in that state.
  codeBits_ = minCodeSize + 1;
  emit(clearCode_);
}

void LzwEncoder::restartTable() {
  // Only rows of codes handed out since the last restart can hold children.
  std::fill(children_.begin(), children_.begin() + (static_cast<std::ptrdiff_t>(nextCode_) << minCodeSize_), 0);
  nextCode_ = clearCode_ + 2;
  codeBits_ = minCodeSize_ + 1;
}

void LzwEncoder::emit(unsigned code) {
  bitBuffer_ |= static_cast<std::uint32_t>(code) << bitCount_;
  bitCount_ += codeBits_;
  auto& out = *out_;
  while (bitCount_ >= 8) {
    out.push_back(static_cast<std::uint8_t>(bitBuffer_));
    bitBuffer_ >>= 8;
    bitCount_ -= 8;
    if (out.size() - blockStart_ == 256) {
      out[blockStart_] = 255;
      blockStart_ = out.size();
      out.push_back(0);
    }
  }
}

void LzwEncoder::startString(unsigned symbol) {
  if (symbol >= clearCode_) throw std::invalid_argument("GIF symbol outside the code size");
  prefix_ = symbol;
  havePrefix_ = true;
}

// After emitting the prefix: the string it starts with `slot`'s symbol.
void LzwEncoder::newEntry(std::size_t slot) {
  if (nextCode_ < static_cast<unsigned>(kMaxCodes)) {
    children_[slot] = static_cast<std::uint16_t>(nextCode_++);
    // The decoder learns each code one step later than the encoder, so the
    // width grows once the next code no longer fits, not when it would
    // first need the extra bit.
    if (nextCode_ > (1u << codeBits_) && codeBits_ < kMaxCodeBits) ++codeBits_;
  } else {
    // The table is full: start a new one rather than go on with a frozen
    // table, which suits images whose content changes from part to part.
    emit(clearCode_);
    restartTable();
  }
}

void LzwEncoder::add(std::span<const std::uint8_t> symbols) {
  std::size_t i = 0;
  if (!havePrefix_) {
    if (symbols.empty()) return;
    startString(symbols[0]);
    i = 1;
  }
  const unsigned limit = clearCode_;
  const int shift = minCodeSize_;
  const std::uint16_t* const children = children_.data();
  for (; i < symbols.size(); ++i) {
    const unsigned symbol = symbols[i];
    if (symbol >= limit) throw std::invalid_argument("GIF symbol outside the code size");
    const std::size_t slot = (static_cast<std::size_t>(prefix_) << shift) | symbol;
    if (children[slot] != 0) {
      prefix_ = children[slot];
      continue;
    }
    emit(prefix_);
    newEntry(slot);
    prefix_ = symbol;
  }
}

void LzwEncoder::finish() {
  if (havePrefix_) {
    emit(prefix_);
    // The decoder makes an entry on this last code too, and may widen its
    // codes for it before it reads the end code.
    if (nextCode_ + 1 > (1u << codeBits_) && codeBits_ < kMaxCodeBits) ++codeBits_;
  }
  emit(clearCode_ + 1);
  auto& out = *out_;
  if (bitCount_ > 0) {
    out.push_back(static_cast<std::uint8_t>(bitBuffer_));
    bitBuffer_ = 0;
    bitCount_ = 0;
  }
  const std::size_t length = out.size() - blockStart_ - 1;
  if (length > 0) {
    out[blockStart_] = static_cast<std::uint8_t>(length);
    out.push_back(0);
  }
  // An empty last sub-block is the terminator itself.
  havePrefix_ = false;
  out_ = nullptr;
}

std::vector<std::uint8_t> encodeImageData(std::span<const std::uint8_t> symbols, int minCodeSize) {
  std::vector<std::uint8_t> out;
  LzwEncoder encoder;
  encoder.begin(out, minCodeSize);
  encoder.add(symbols);
  encoder.finish();
  return out;
}

}  // namespace console::gif
