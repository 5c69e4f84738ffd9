// Feeds input bytes to the key decoder in fuzzer-chosen pieces with
// fuzzer-chosen time gaps.
//
// Input: byte 0 gives the number of pieces k (mod 17); then k pairs of
// (piece length, gap) bytes, the gap's low 7 bits in milliseconds and its top
// bit asking for an expire() half-way through the gap; the rest is the byte
// stream. The last piece takes whatever the others leave.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/terminal/key_decoder.h"

using console::KeyStroke;
using console::terminal::KeyDecoder;
using Millis = KeyDecoder::Millis;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::vector<KeyStroke> decodeInOneFeed(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<KeyStroke> out;
  decoder.feed(bytes, Millis{0}, out);
  decoder.finish(out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t pieces = data[0] % 17;
  const std::size_t header = 1 + 2 * pieces;
  if (size < header) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + header), size - header);

  KeyDecoder decoder;
  std::vector<KeyStroke> out;
  Millis now{1000};
  Millis lastArrival = now;
  bool allGapsShort = true;  // between bytes; empty pieces only pass time
  std::size_t at = 0;
  for (std::size_t i = 0; i <= pieces; ++i) {
    std::size_t length = bytes.size() - at;
    if (i < pieces) {
      length = std::min<std::size_t>(data[1 + 2 * i], length);
      const int gap = data[2 + 2 * i] & 0x7F;
      if (data[2 + 2 * i] & 0x80) decoder.expire(now + Millis{gap / 2}, out);
      now += Millis{gap};
    }
    if (length > 0) {
      if (now - lastArrival >= KeyDecoder::kEscapeTimeout) allGapsShort = false;
      lastArrival = now;
    }
    decoder.feed(bytes.substr(at, length), now, out);
    at += length;
    // Whatever is still pending after a feed is due strictly later.
    if (auto due = decoder.deadline()) check(*due > now);
  }
  decoder.finish(out);
  check(!decoder.deadline().has_value());

  // At most one keystroke per byte: nothing is made up out of thin air.
  check(out.size() <= bytes.size());
  // Timing decides only what waits at a split; with every gap under the
  // timeout the pieces decode exactly as the whole.
  if (allGapsShort) check(out == decodeInOneFeed(bytes));
  return 0;
}
