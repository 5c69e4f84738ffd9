#include "console/terminal/frame_pacer.h"

namespace console::terminal {

bool FramePacer::due(Millis now) const {
  if (!dirty_) return false;
  // A clock that went backwards (it should not) counts as a quiet spell
  // rather than holding frames back for good.
  return !lastFrame_ || now - *lastFrame_ >= interval_ || now < *lastFrame_;
}

void FramePacer::sent(Millis now) {
  lastFrame_ = now;
  dirty_ = false;
}

std::optional<FramePacer::Millis> FramePacer::nextFrame() const {
  if (!dirty_) return std::nullopt;
  if (!lastFrame_) return Millis{0};
  return *lastFrame_ + interval_;
}

}  // namespace console::terminal
