// An animated GIF89a of indexed frames: one global colour table, looping,
// each frame written as the rectangle that changed since the one before
// (its unchanged pixels transparent where that is smaller; a frame that the
// next one takes back restores what it covered), with the delays kept to
// the centisecond without drift. The bytes depend on the input alone, so
// every build of the program writes the same file.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "console/gif/lzw.h"

namespace console::gif {

struct Colour {
  std::uint8_t r, g, b;
  friend constexpr bool operator==(Colour, Colour) = default;
};

struct AnimationFormat {
  int width = 0;   // 1-65535
  int height = 0;  // 1-65535
  // 1-256 colours; a frame's pixels are indices into it. A table whose
  // size is not a power of two is padded with black to the next one.
  std::vector<Colour> palette;
  // 0 loops for ever; otherwise the number of times to play it again.
  int loopCount = 0;
  // Browsers and most viewers show a delay of 0 or 1 centisecond as 10, so
  // a frame that would be shown for less than this is left out: the frame
  // before it is held instead, or, for the first, the next one starts the
  // animation. The last frame is always written.
  int minimumDelayCs = 2;
};

class AnimationWriter {
 public:
  // Throws std::invalid_argument for a size or palette GIF cannot hold.
  explicit AnimationWriter(AnimationFormat format);

  // The whole screen from `shownAt` on: width * height indices, row by row.
  // Times are counted from the first frame's, never decrease, and may be
  // given in milliseconds. A frame equal to the one shown adds only time.
  // Throws std::invalid_argument for a wrong size, an index outside the
  // palette or a time before the last one, and std::logic_error after
  // finish().
  void addFrame(std::span<const std::uint8_t> pixels, std::chrono::microseconds shownAt);

  // The file, the last frame held until `endsAt` (the moment the animation
  // starts again). Needs a frame first; the writer takes no more after it.
  std::vector<std::uint8_t> finish(std::chrono::microseconds endsAt);

  // Frames written so far; the newest frame waits until the next one shows
  // how long it lasts, and is not counted until then.
  std::size_t framesWritten() const { return framesWritten_; }

 private:
  struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
  };
  std::int64_t centisecondsAt(std::chrono::microseconds time) const;
  Rect changedRect(const std::uint8_t* pixels, const std::uint8_t* before) const;
  void checkIndices(const std::uint8_t* pixels, Rect rect) const;
  void writeHeader();
  void commitPending(bool restoreAfter);
  void writeImage(const std::uint8_t* pixels, Rect rect, bool mayUseTransparency, bool restoreAfter);
  void writeNothing();
  void writeBlocks(Rect rect, const std::vector<std::uint8_t>& data, int transparent, int disposal);
  void closeLastFrame(std::int64_t endCs);

  AnimationFormat format_;
  int tableBits_ = 0;
  std::size_t pixelCount_ = 0;
  std::vector<std::uint8_t> out_;
  LzwEncoder encoder_;
  // What a decoder shows after the frames written so far.
  std::vector<std::uint8_t> shown_;
  // The frame after it, written once its successor shows it lasts long
  // enough; an empty rectangle when it changes nothing (it follows a frame
  // that restores what it covered).
  std::vector<std::uint8_t> pending_;
  Rect pendingRect_;
  bool havePending_ = false;
  std::int64_t pendingStartCs_ = 0;
  bool anyFrame_ = false;
  bool anyWritten_ = false;
  bool finished_ = false;
  std::chrono::microseconds firstTime_{0};
  std::chrono::microseconds lastTime_{0};
  // The last frame written: where its delay goes, and when it starts.
  std::size_t lastDelayAt_ = 0;
  std::int64_t lastStartCs_ = 0;
  std::size_t framesWritten_ = 0;
  // Scratch for the two ways of writing a rectangle.
  std::vector<std::uint8_t> opaque_, transparentData_, row_;
};

}  // namespace console::gif
