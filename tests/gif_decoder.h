// A strict GIF89a reader for the tests: it takes apart what the writer made
// and composes each frame onto a canvas, and it refuses anything the format
// does not allow (a code past the table, a short or long image, bytes after
// the end code, a sub-block length past the file), so that a test fails on
// a file a forgiving decoder would show anyway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace gif_test {

struct Colour {
  std::uint8_t r, g, b;
  friend bool operator==(Colour, Colour) = default;
};

// What the LZW stream did, so tests can show they reached a case.
struct LzwStats {
  int clears = 0;     // including the first
  int kwkwk = 0;      // codes that named the entry being made
  int widest = 0;     // the widest code read, in bits
  int filled = 0;     // times the table reached 4,096 entries
};

// The symbols of one image's LZW data: the sub-blocks' bytes joined, with the
// minimum code size given apart. Exactly `expected` symbols must come out.
inline std::vector<std::uint8_t> lzwDecode(std::span<const std::uint8_t> data, int minCodeSize,
                                           std::size_t expected, LzwStats* stats = nullptr) {
  if (minCodeSize < 2 || minCodeSize > 8) throw std::runtime_error("bad minimum code size");
  LzwStats local;
  LzwStats& s = stats ? *stats : local;
  const unsigned clear = 1u << minCodeSize, end = clear + 1;
  std::vector<std::uint16_t> prefix(4096);
  std::vector<std::uint8_t> suffix(4096), first(4096);
  for (unsigned i = 0; i < clear; ++i) {
    suffix[i] = static_cast<std::uint8_t>(i);
    first[i] = static_cast<std::uint8_t>(i);
  }
  std::vector<std::uint8_t> out, string;
  std::size_t bitPos = 0;
  const std::size_t totalBits = data.size() * 8;
  int width = minCodeSize + 1;
  unsigned next = clear + 2;
  int previous = -1;  // the code before, none after a clear
  bool sawEnd = false;
  auto expand = [&](unsigned code) {
    string.clear();
    while (code >= clear) {
      string.push_back(suffix[code]);
      code = prefix[code];
    }
    string.push_back(static_cast<std::uint8_t>(code));
    out.insert(out.end(), string.rbegin(), string.rend());
  };
  while (true) {
    if (bitPos + static_cast<std::size_t>(width) > totalBits) throw std::runtime_error("LZW data ends without an end code");
    unsigned code = 0;
    for (int i = 0; i < width; ++i, ++bitPos)
      code |= static_cast<unsigned>((data[bitPos / 8] >> (bitPos % 8)) & 1) << i;
    s.widest = std::max(s.widest, width);
    if (code == clear) {
      ++s.clears;
      width = minCodeSize + 1;
      next = clear + 2;
      previous = -1;
      continue;
    }
    if (code == end) {
      sawEnd = true;
      break;
    }
    if (s.clears == 0) throw std::runtime_error("LZW data does not start with a clear code");
    if (previous < 0) {
      if (code >= clear) throw std::runtime_error("LZW code after a clear is not a root");
      expand(code);
      previous = static_cast<int>(code);
      continue;
    }
    if (code > next || (code == next && next == 4096)) throw std::runtime_error("LZW code past the table");
    if (code == next) {
      ++s.kwkwk;
      const std::size_t start = out.size();
      expand(static_cast<unsigned>(previous));
      out.push_back(out[start]);
    } else {
      expand(code);
    }
    if (next < 4096) {
      prefix[next] = static_cast<std::uint16_t>(previous);
      suffix[next] = code == next ? first[static_cast<std::size_t>(previous)] : first[code];
      first[next] = first[static_cast<std::size_t>(previous)];
      ++next;
      if (next == 4096) ++s.filled;
      if (next == (1u << width) && width < 12) ++width;
    }
    previous = static_cast<int>(code);
  }
  // The end code's byte may be padded with zeros, and no more.
  if (sawEnd) {
    if ((bitPos + 7) / 8 != data.size()) throw std::runtime_error("bytes after the LZW end code");
    for (std::size_t bit = bitPos; bit < totalBits; ++bit)
      if ((data[bit / 8] >> (bit % 8)) & 1) throw std::runtime_error("padding bits after the end code are not zero");
  }
  if (out.size() != expected)
    throw std::runtime_error("LZW data gives " + std::to_string(out.size()) + " symbols, not " + std::to_string(expected));
  for (auto symbol : out)
    if (symbol >= clear) throw std::runtime_error("LZW symbol outside the code size");
  return out;
}

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t byte() {
    if (at_ >= bytes_.size()) throw std::runtime_error("GIF ends early");
    return bytes_[at_++];
  }
  int u16() {
    const int low = byte();
    return low | byte() << 8;
  }
  std::string text(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(byte()));
    return s;
  }
  // Data sub-blocks up to the terminator, joined; the largest block's size
  // goes to `largest`.
  std::vector<std::uint8_t> subBlocks(std::size_t* largest = nullptr) {
    std::vector<std::uint8_t> data;
    while (const std::uint8_t length = byte()) {
      if (largest) *largest = std::max<std::size_t>(*largest, length);
      for (int i = 0; i < length; ++i) data.push_back(byte());
    }
    return data;
  }
  bool atEnd() const { return at_ == bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// The image data as written in a file: minimum code size, sub-blocks.
inline std::vector<std::uint8_t> decodeImageData(std::span<const std::uint8_t> bytes, std::size_t expected,
                                                 LzwStats* stats = nullptr, std::size_t* largestBlock = nullptr) {
  Reader reader(bytes);
  const int minCodeSize = reader.byte();
  const auto data = reader.subBlocks(largestBlock);
  if (!reader.atEnd()) throw std::runtime_error("bytes after the image data's terminator");
  return lzwDecode(data, minCodeSize, expected, stats);
}

struct Frame {
  int left = 0, top = 0, width = 0, height = 0;
  int delayCs = 0;
  int disposal = 0;
  int minCodeSize = 0;
  std::optional<int> transparent;
  std::vector<std::uint8_t> indices;  // the image's own pixels
  std::vector<std::uint8_t> canvas;   // the whole screen while it is shown
};

struct Gif {
  int width = 0, height = 0;
  int colourResolution = 0;  // bits per primary
  int backgroundIndex = 0;
  std::vector<Colour> globalTable;
  std::optional<int> loopCount;
  std::vector<Frame> frames;
  int totalDelayCs() const {
    int total = 0;
    for (const auto& frame : frames) total += frame.delayCs;
    return total;
  }
};

inline Gif decodeGif(std::span<const std::uint8_t> bytes) {
  Reader reader(bytes);
  Gif gif;
  if (reader.text(6) != "GIF89a") throw std::runtime_error("not a GIF89a");
  gif.width = reader.u16();
  gif.height = reader.u16();
  const int packed = reader.byte();
  gif.colourResolution = ((packed >> 4) & 7) + 1;
  gif.backgroundIndex = reader.byte();
  if (reader.byte() != 0) throw std::runtime_error("pixel aspect ratio set");
  if (packed & 0x80) {
    const int size = 1 << ((packed & 7) + 1);
    for (int i = 0; i < size; ++i) {
      const std::uint8_t r = reader.byte(), g = reader.byte(), b = reader.byte();
      gif.globalTable.push_back({r, g, b});
    }
  }
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(gif.width) * gif.height, 0);
  std::optional<Frame> control;  // a graphic control waiting for its image
  bool restoreAfterPrevious = false;
  std::vector<std::uint8_t> beforePrevious;
  while (true) {
    const int introducer = reader.byte();
    if (introducer == 0x3B) break;
    if (introducer == 0x21) {
      const int label = reader.byte();
      if (label == 0xF9) {
        if (control) throw std::runtime_error("two graphic controls for one image");
        if (reader.byte() != 4) throw std::runtime_error("graphic control block is not 4 bytes");
        Frame frame;
        const int flags = reader.byte();
        frame.disposal = (flags >> 2) & 7;
        frame.delayCs = reader.u16();
        const int index = reader.byte();
        if (flags & 1) frame.transparent = index;
        if (reader.byte() != 0) throw std::runtime_error("graphic control not terminated");
        control = frame;
      } else if (label == 0xFF) {
        const int length = reader.byte();
        const std::string name = reader.text(static_cast<std::size_t>(length));
        const auto data = reader.subBlocks();
        if (name == "NETSCAPE2.0") {
          if (data.size() != 3 || data[0] != 1) throw std::runtime_error("bad NETSCAPE2.0 block");
          gif.loopCount = data[1] | data[2] << 8;
        }
      } else {
        reader.subBlocks();
      }
      continue;
    }
    if (introducer != 0x2C) throw std::runtime_error("unknown block " + std::to_string(introducer));
    Frame frame = control.value_or(Frame{});
    control.reset();
    frame.left = reader.u16();
    frame.top = reader.u16();
    frame.width = reader.u16();
    frame.height = reader.u16();
    if (frame.width == 0 || frame.height == 0 || frame.left + frame.width > gif.width ||
        frame.top + frame.height > gif.height)
      throw std::runtime_error("image outside the logical screen");
    const int flags = reader.byte();
    if (flags & 0x80) throw std::runtime_error("local colour table (the writer uses none)");
    if (flags & 0x40) throw std::runtime_error("interlaced image (the writer writes none)");
    frame.minCodeSize = reader.byte();
    const auto data = reader.subBlocks();
    frame.indices = lzwDecode(data, frame.minCodeSize, static_cast<std::size_t>(frame.width) * frame.height);
    if (frame.disposal == 2 || frame.disposal > 3) throw std::runtime_error("disposal the writer never uses");
    // The frame before goes away as its disposal says, once its time is up.
    if (restoreAfterPrevious) canvas = beforePrevious;
    restoreAfterPrevious = frame.disposal == 3;
    if (restoreAfterPrevious) beforePrevious = canvas;
    for (int y = 0; y < frame.height; ++y)
      for (int x = 0; x < frame.width; ++x) {
        const std::uint8_t index = frame.indices[static_cast<std::size_t>(y) * frame.width + x];
        if (index >= gif.globalTable.size()) throw std::runtime_error("index outside the colour table");
        if (frame.transparent && index == *frame.transparent) continue;
        canvas[static_cast<std::size_t>(frame.top + y) * gif.width + frame.left + x] = index;
      }
    frame.canvas = canvas;
    gif.frames.push_back(std::move(frame));
  }
  if (control) throw std::runtime_error("graphic control without an image");
  if (!reader.atEnd()) throw std::runtime_error("bytes after the trailer");
  return gif;
}

}  // namespace gif_test
