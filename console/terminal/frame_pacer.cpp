#include "console/terminal/frame_pacer.h"

#include <algorithm>

namespace console::terminal {

bool FramePacer::due(Millis now) const {
  if (!dirty_) return false;
  // A clock that went backwards (it should not) counts as a quiet spell
  // rather than holding frames back for good.
  return !lastFrame_ || now - *lastFrame_ >= interval_ || now < *lastFrame_;
}

bool FramePacer::overdue(Millis now) const {
  const Millis since = lastFrame_.value_or(begun_);
  return dirty_ && (now - since >= kDrawingInterval || now < since);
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
