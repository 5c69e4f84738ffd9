#include "console/recorder/recorder.h"

#include <array>
#include <chrono>
#include <algorithm>
#include <cmath>

#include "console/palette.h"
#include "console/pc_keys.h"
#include "console/run_time_error.h"

namespace console::recorder {
namespace {

using raster::Painter;

std::chrono::microseconds at(double milliseconds) {
  return std::chrono::microseconds(std::llround(milliseconds * 1000));
}

// A palette colour's channel levels are 00, 55, AA and FF: two bits each
// make a key that names the colour.
constexpr int colourKey(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return (r / 0x55) << 4 | (g / 0x55) << 2 | (b / 0x55);
}

constexpr std::array<std::uint8_t, 64> kIndexOfKey = [] {
  std::array<std::uint8_t, 64> table{};
  for (int i = 0; i < 16; ++i) {
    const Rgb rgb = paletteColour(i);
    table[static_cast<std::size_t>(colourKey(rgb.r, rgb.g, rgb.b))] = static_cast<std::uint8_t>(i);
  }
  return table;
}();

}  // namespace

gif::AnimationFormat Recorder::format() {
  gif::AnimationFormat format;
  format.width = Painter::kWidth;
  format.height = Painter::kHeight;
  for (int i = 0; i < 16; ++i) {
    const Rgb rgb = paletteColour(i);
    format.palette.push_back({rgb.r, rgb.g, rgb.b});
  }
  format.loopCount = 0;
  return format;
}

Recorder::Recorder(const Pace& pace, FrameObserver observer)
    : pace_(pace),
      observer_(std::move(observer)),
      session_(*this),
      writer_(format()),
      indices_(static_cast<std::size_t>(Painter::kWidth) * Painter::kHeight, 0),
      nextDrawFrame_(pace.drawFrameMs) {}

void Recorder::typeAtPace(const std::vector<KeyStroke>& keys) {
  for (std::size_t i = 0; i < keys.size(); ++i) keys_.push_back({keys[i], i == 0 ? pace_.readMs : pace_.keyMs});
}

void Recorder::screenChanged(const TextScreen& screen) {
  session_.screenChanged(screen);
  if (!recording_) return;
  clock_ += pace_.changeMs;
  if (clock_ >= nextDrawFrame_) record();
}

void Recorder::record() {
  if (!recording_) return;
  const raster::Painted painted = session_.paint(clock_);
  untilChange_ = painted.untilChange;
  nextDrawFrame_ = clock_ + pace_.drawFrameMs;
  const raster::Rect& r = painted.changed;
  const std::uint8_t* rgba = session_.painter().pixels();
  for (int y = r.y; y < r.y + r.height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * Painter::kWidth;
    for (int x = r.x; x < r.x + r.width; ++x) {
      const std::uint8_t* p = rgba + (row + static_cast<std::size_t>(x)) * 4;
      indices_[row + static_cast<std::size_t>(x)] = kIndexOfKey[static_cast<std::size_t>(colourKey(p[0], p[1], p[2]))];
    }
  }
  writer_.addFrame(indices_, at(clock_));
  if (observer_) observer_(session_.screen(), clock_);
}

void Recorder::waitForInput() {
  // Nothing more will be typed: the program would wait for ever.
  if (keys_.empty() || !recording_) throw SessionEnded();
  const Key key = keys_.front();
  keys_.pop_front();
  // The cursor blinks while the person reads or types.
  const double typedAt = clock_ + key.afterMs;
  // A microsecond past each change, so that rounding cannot leave the clock
  // just short of it, painting nothing new for ever.
  constexpr double kPastChangeMs = 0.001;
  while (untilChange_ && clock_ + *untilChange_ + kPastChangeMs <= typedAt) {
    clock_ += *untilChange_ + kPastChangeMs;
    record();
  }
  clock_ = typedAt;
  nextDrawFrame_ = clock_ + pace_.drawFrameMs;
  session_.type({key.stroke});
}

void Recorder::waitForFrame() {
  if (!recording_) return;
  if (!firstPollFrame_) {
    // The drawing's own next frame shows the first pass.
    clock_ = std::max(clock_, nextDrawFrame_);
    firstPollFrame_ = clock_;
  } else {
    // On the frames' own grid: the pass's changes took time of their own.
    ++pollFrames_;
    clock_ = std::max(clock_, *firstPollFrame_ + pollFrames_ * pace_.pollFrameMs);
  }
  record();
  if (clock_ + pace_.pollFrameMs - *firstPollFrame_ >= pace_.pollingMs) {
    // This pass is the last frame: it holds one frame, and a key ends the
    // program without its end screen being kept.
    endsAt_ = clock_ + pace_.pollFrameMs;
    recording_ = false;
    session_.type({pc::character(0x20)});
  }
}

std::vector<std::uint8_t> Recorder::finish() {
  recording_ = false;
  return writer_.finish(at(endsAt_.value_or(clock_ + pace_.pollFrameMs)));
}

}  // namespace console::recorder
