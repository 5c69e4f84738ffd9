#include "console/terminal/frame_pacer.h"

#include <algorithm>

namespace console::terminal {

bool FramePacer::due(Millis now) const {
  if (!dirty_) return false;
  // A clock that went backwards (it should not) counts as a quiet spell
  // rather than holding frames back for good.
  return !lastFrame_ || now >= next_ || now < *lastFrame_;
}

bool FramePacer::overdue(Millis now) const {
  const Millis since = lastFrame_.value_or(begun_);
  return dirty_ && (now - since >= kDrawingInterval || now < since);
}

void FramePacer::sent(Millis now) {
  // After a quiet spell (or a clock gone back) the grid starts afresh at
  // this frame; otherwise it holds, and the next frame waits for the first
  // refresh after this one.
  if (!lastFrame_ || now < *lastFrame_ || now >= next_ + kInterval) {
    origin_ = now;
    slot_ = 0;
  }
  while (slotTime(slot_) <= now) ++slot_;
  next_ = slotTime(slot_);
  lastFrame_ = now;
  dirty_ = false;
}

std::optional<FramePacer::Millis> FramePacer::nextFrame() const {
  if (!dirty_) return std::nullopt;
  if (!lastFrame_) return Millis{0};
  return next_;
}

}  // namespace console::terminal
