// Feeds input bytes to the key decoder in fuzzer-chosen pieces with
// fuzzer-chosen time gaps.
//
// Input: byte 0 gives the number of pieces k (mod 17), whether the bytes come
// from a terminal (the next bit up) and how many cursor reports were asked
// for (0-3, the two bits above that); then k pairs of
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
using console::terminal::AnswerProtocol;
using console::terminal::CursorReport;
using console::terminal::KeyDecoder;
using console::terminal::Request;
using Millis = KeyDecoder::Millis;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

struct Setup {
  bool fromTerminal;
  int cursorRequests;
};

// A decoder with the cursor reports it awaits, as the terminal layer wires
// them.
struct Wired {
  AnswerProtocol protocol{true};
  KeyDecoder decoder;

  explicit Wired(Setup setup) {
    decoder.setAwaitedAnswers(&protocol.awaited());
    decoder.setInputIsTerminal(setup.fromTerminal);
    for (int i = 0; i < setup.cursorRequests; ++i) protocol.asked(Request::kCursor, Millis{0});
  }
};

std::vector<CursorReport> takeReports(KeyDecoder& decoder) {
  std::vector<CursorReport> reports;
  while (auto report = decoder.takeCursorReport()) reports.push_back(*report);
  return reports;
}

struct Decoded {
  std::vector<KeyStroke> keys;
  std::vector<CursorReport> reports;
};

Decoded decodeInOneFeed(std::string_view bytes, Setup setup) {
  Wired wired(setup);
  Decoded whole;
  wired.decoder.feed(bytes, Millis{0}, whole.keys);
  wired.decoder.finish(whole.keys);
  whole.reports = takeReports(wired.decoder);
  return whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t pieces = data[0] % 17;
  const Setup setup{(data[0] / 17) % 2 == 1, (data[0] / 34) % 4};
  const std::size_t header = 1 + 2 * pieces;
  if (size < header) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + header), size - header);

  Wired wired(setup);
  KeyDecoder& decoder = wired.decoder;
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
  const std::vector<CursorReport> reports = takeReports(decoder);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const CursorReport& r = reports[i];
    check(r.row > 0 && r.column > 0);
    // A report nobody asked for may come late, but never in the form of
    // Shift-F3 or Ctrl-F3 (row 1 and a modifier), which is then a key.
    if (static_cast<int>(i) >= setup.cursorRequests) check(r.row != 1 || r.column < 2);
  }
  // Each report taken answers one request awaited, and no more are awaited
  // than were asked.
  const auto answered = std::min<std::size_t>(reports.size(), static_cast<std::size_t>(setup.cursorRequests));
  check(wired.protocol.awaited().awaits(Request::kCursor) == (answered < static_cast<std::size_t>(setup.cursorRequests)));

  // At most one keystroke per byte: nothing is made up out of thin air.
  check(out.size() <= bytes.size());
  // Timing decides only what waits at a split; with every gap under the
  // timeout the pieces decode exactly as the whole.
  if (allGapsShort) {
    const Decoded whole = decodeInOneFeed(bytes, setup);
    check(out == whole.keys && reports == whole.reports);
  }
  return 0;
}
