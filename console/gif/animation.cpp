#include "console/gif/animation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace console::gif {

namespace {

constexpr int kMaxDelayCs = 0xFFFF;

void put16(std::vector<std::uint8_t>& out, std::int64_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void patch16(std::vector<std::uint8_t>& out, std::size_t at, std::int64_t value) {
  out[at] = static_cast<std::uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

AnimationWriter::AnimationWriter(AnimationFormat format) : format_(std::move(format)) {
  if (format_.width < 1 || format_.width > 0xFFFF || format_.height < 1 || format_.height > 0xFFFF)
    throw std::invalid_argument("GIF screen size must be 1-65535 each way");
  if (format_.palette.empty() || format_.palette.size() > 256)
    throw std::invalid_argument("GIF palette must have 1-256 colours");
  if (format_.loopCount < 0 || format_.loopCount > 0xFFFF)
    throw std::invalid_argument("GIF loop count must be 0-65535");
  if (format_.minimumDelayCs < 0) throw std::invalid_argument("GIF minimum delay must not be negative");
  tableBits_ = 1;
  while ((std::size_t{1} << tableBits_) < format_.palette.size()) ++tableBits_;
  pixelCount_ = static_cast<std::size_t>(format_.width) * static_cast<std::size_t>(format_.height);
  row_.resize(static_cast<std::size_t>(format_.width));
}

std::int64_t AnimationWriter::centisecondsAt(std::chrono::microseconds time) const {
  // Rounded to the nearest, halves up; times never precede the first.
  return ((time - firstTime_).count() + 5000) / 10000;
}

void AnimationWriter::addFrame(std::span<const std::uint8_t> pixels, std::chrono::microseconds shownAt) {
  if (finished_) throw std::logic_error("GIF animation already finished");
  if (pixels.size() != pixelCount_) throw std::invalid_argument("GIF frame is not the screen's size");
  if (anyFrame_ && shownAt < lastTime_) throw std::invalid_argument("GIF frame time goes back");
  // Every pixel outside what changed since the newest frame is a checked
  // one, so only the change needs checking; a refused frame changes nothing.
  const std::uint8_t* newest = havePending_ ? pending_.data() : anyWritten_ ? shown_.data() : nullptr;
  Rect rect = newest ? changedRect(pixels.data(), newest) : Rect{0, 0, format_.width, format_.height};
  if (rect.width > 0) checkIndices(pixels.data(), rect);

  if (!anyFrame_) {
    firstTime_ = shownAt;
    anyFrame_ = true;
  }
  lastTime_ = shownAt;
  if (rect.width == 0) return;  // the same frame again: more time for it
  const std::int64_t startCs = centisecondsAt(shownAt);

  if (havePending_) {
    if (startCs - pendingStartCs_ >= format_.minimumDelayCs) {
      // A frame that goes back to the one before the newest (a blink, a
      // colour and back) is best drawn by having the newest undo itself
      // once its time is up ("restore to previous"): this frame then
      // changes nothing.
      const bool goesBack = anyWritten_ && std::memcmp(pixels.data(), shown_.data(), pixelCount_) == 0;
      commitPending(goesBack);
      // Otherwise what is shown is now the newest frame, so `rect` holds.
      if (goesBack) rect = Rect{};
    } else {
      havePending_ = false;
      if (!anyWritten_) {
        rect = {0, 0, format_.width, format_.height};
      } else {
        rect = changedRect(pixels.data(), shown_.data());
        if (rect.width == 0) return;
      }
    }
  }
  pending_.assign(pixels.begin(), pixels.end());
  pendingRect_ = rect;
  // Until one is written, whichever frame is first starts the animation.
  pendingStartCs_ = anyWritten_ ? startCs : 0;
  havePending_ = true;
}

std::vector<std::uint8_t> AnimationWriter::finish(std::chrono::microseconds endsAt) {
  if (finished_) throw std::logic_error("GIF animation already finished");
  if (!anyFrame_) throw std::logic_error("GIF animation has no frame");
  if (endsAt < lastTime_) throw std::invalid_argument("GIF end time goes back");
  if (havePending_) commitPending(false);
  closeLastFrame(centisecondsAt(endsAt));
  out_.push_back(0x3B);
  finished_ = true;
  return std::move(out_);
}

AnimationWriter::Rect AnimationWriter::changedRect(const std::uint8_t* pixels, const std::uint8_t* before) const {
  const auto width = static_cast<std::size_t>(format_.width);
  auto rowDiffers = [&](int y) {
    return std::memcmp(pixels + y * width, before + y * width, width) != 0;
  };
  int top = 0;
  while (top < format_.height && !rowDiffers(top)) ++top;
  if (top == format_.height) return {};
  int bottom = format_.height - 1;
  while (!rowDiffers(bottom)) --bottom;
  int left = format_.width, right = -1;
  for (int y = top; y <= bottom; ++y) {
    const std::uint8_t* a = pixels + y * width;
    const std::uint8_t* b = before + y * width;
    // Only columns outside the span found so far can widen it.
    int x = 0;
    while (x < left && a[x] == b[x]) ++x;
    if (x == format_.width) continue;  // an unchanged row between changed ones
    left = std::min(left, x);
    x = format_.width - 1;
    while (x > right && a[x] == b[x]) --x;
    right = std::max(right, x);
  }
  return {left, top, right - left + 1, bottom - top + 1};
}

void AnimationWriter::checkIndices(const std::uint8_t* pixels, Rect rect) const {
  const auto width = static_cast<std::size_t>(format_.width);
  unsigned highest = 0;
  for (int y = rect.top; y < rect.top + rect.height; ++y) {
    const std::uint8_t* row = pixels + y * width + rect.left;
    for (int x = 0; x < rect.width; ++x) highest = std::max<unsigned>(highest, row[x]);
  }
  if (highest >= format_.palette.size()) throw std::invalid_argument("GIF frame has an index outside the palette");
}

void AnimationWriter::writeHeader() {
  static constexpr char kSignature[] = "GIF89a";
  out_.insert(out_.end(), kSignature, kSignature + 6);
  put16(out_, format_.width);
  put16(out_, format_.height);
  // A global table of 2^tableBits colours, as deep as the table is large.
  const auto bitsField = static_cast<std::uint8_t>(tableBits_ - 1);
  out_.push_back(static_cast<std::uint8_t>(0x80 | bitsField << 4 | bitsField));
  out_.push_back(0);  // background: colour 0
  out_.push_back(0);  // square pixels
  for (std::size_t i = 0; i < (std::size_t{1} << tableBits_); ++i) {
    const Colour colour = i < format_.palette.size() ? format_.palette[i] : Colour{0, 0, 0};
    out_.insert(out_.end(), {colour.r, colour.g, colour.b});
  }
  static constexpr char kLoop[] = "\x21\xFF\x0BNETSCAPE2.0\x03\x01";
  out_.insert(out_.end(), kLoop, kLoop + 16);
  put16(out_, format_.loopCount);
  out_.push_back(0);
}

void AnimationWriter::commitPending(bool restoreAfter) {
  if (anyWritten_) {
    closeLastFrame(pendingStartCs_);
  } else {
    writeHeader();
  }
  if (pendingRect_.width == 0) {
    writeNothing();
  } else {
    writeImage(pending_.data(), pendingRect_, anyWritten_, restoreAfter);
    // Restored, the screen goes back to what is shown now.
    if (!restoreAfter) std::swap(shown_, pending_);
  }
  lastStartCs_ = pendingStartCs_;
  anyWritten_ = true;
  havePending_ = false;
}

namespace {

int codeSizeFor(unsigned highest) {
  int bits = 2;  // GIF's least
  while ((1u << bits) <= highest) ++bits;
  return bits;
}

}  // namespace

void AnimationWriter::writeImage(const std::uint8_t* pixels, Rect rect, bool mayUseTransparency, bool restoreAfter) {
  const auto width = static_cast<std::size_t>(format_.width);
  const auto rowLength = static_cast<std::size_t>(rect.width);
  // What the rectangle holds: the highest index, the indices the changed
  // pixels need, whether any pixel is unchanged.
  std::array<bool, 256> used{};
  bool anyUnchanged = false;
  unsigned highest = 0;
  for (int y = rect.top; y < rect.top + rect.height; ++y) {
    const std::size_t start = y * width + static_cast<std::size_t>(rect.left);
    const std::uint8_t* row = pixels + start;
    for (std::size_t x = 0; x < rowLength; ++x) highest = std::max<unsigned>(highest, row[x]);
    if (!mayUseTransparency) continue;
    const std::uint8_t* shown = shown_.data() + start;
    for (std::size_t x = 0; x < rowLength; ++x) {
      if (row[x] == shown[x]) {
        anyUnchanged = true;
      } else {
        used[row[x]] = true;
      }
    }
  }

  // A frame's codes need only be wide enough for the indices it holds.
  opaque_.clear();
  encoder_.begin(opaque_, codeSizeFor(highest));
  for (int y = rect.top; y < rect.top + rect.height; ++y)
    encoder_.add({pixels + y * width + static_cast<std::size_t>(rect.left), rowLength});
  encoder_.finish();
  const std::vector<std::uint8_t>* data = &opaque_;
  int transparent = -1;

  // The transparent index must be one no changed pixel needs; with every
  // index in use the frame stays opaque.
  int candidate = 0;
  const int tableSize = 1 << tableBits_;
  while (candidate < tableSize && used[static_cast<std::size_t>(candidate)]) ++candidate;
  if (mayUseTransparency && anyUnchanged && candidate < tableSize) {
    transparentData_.clear();
    encoder_.begin(transparentData_, codeSizeFor(std::max<unsigned>(highest, static_cast<unsigned>(candidate))));
    for (int y = rect.top; y < rect.top + rect.height; ++y) {
      const std::size_t start = y * width + static_cast<std::size_t>(rect.left);
      const std::uint8_t* row = pixels + start;
      const std::uint8_t* shown = shown_.data() + start;
      for (std::size_t x = 0; x < rowLength; ++x)
        row_[x] = row[x] == shown[x] ? static_cast<std::uint8_t>(candidate) : row[x];
      encoder_.add({row_.data(), rowLength});
    }
    encoder_.finish();
    // Ties stay opaque: the simpler frame.
    if (transparentData_.size() < opaque_.size()) {
      data = &transparentData_;
      transparent = candidate;
    }
  }
  writeBlocks(rect, *data, transparent, restoreAfter ? 3 : 1);
}

// A frame that changes nothing, for the time it carries: one transparent
// pixel.
void AnimationWriter::writeNothing() {
  opaque_.clear();
  encoder_.begin(opaque_, 2);
  const std::uint8_t pixel = 0;
  encoder_.add({&pixel, 1});
  encoder_.finish();
  writeBlocks({0, 0, 1, 1}, opaque_, 0, 1);
}

void AnimationWriter::writeBlocks(Rect rect, const std::vector<std::uint8_t>& data, int transparent, int disposal) {
  // Graphic control: the disposal, and the delay, filled in once the next
  // frame's time is known.
  out_.insert(out_.end(), {0x21, 0xF9, 0x04});
  out_.push_back(static_cast<std::uint8_t>(disposal << 2 | (transparent >= 0 ? 1 : 0)));
  lastDelayAt_ = out_.size();
  put16(out_, 0);
  out_.push_back(static_cast<std::uint8_t>(transparent >= 0 ? transparent : 0));
  out_.push_back(0);

  out_.push_back(0x2C);
  put16(out_, rect.left);
  put16(out_, rect.top);
  put16(out_, rect.width);
  put16(out_, rect.height);
  out_.push_back(0);  // no local table, not interlaced
  out_.insert(out_.end(), data.begin(), data.end());
  ++framesWritten_;
}

void AnimationWriter::closeLastFrame(std::int64_t endCs) {
  std::int64_t delay = endCs - lastStartCs_;
  // A hold longer than one delay can say goes on in frames that change
  // nothing.
  while (delay > kMaxDelayCs) {
    patch16(out_, lastDelayAt_, kMaxDelayCs);
    delay -= kMaxDelayCs;
    writeNothing();
  }
  patch16(out_, lastDelayAt_, delay);
}

}  // namespace console::gif
