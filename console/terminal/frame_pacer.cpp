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

void ByteBudget::refill(Millis now) {
  if (updated_ && now > *updated_) {
    balance_ = std::min(kBytesPerSecond, balance_ + (now - *updated_).count() * kBytesPerSecond / 1000);
  }
  if (!updated_ || now > *updated_) updated_ = now;
}

bool ByteBudget::allows(Millis now) {
  refill(now);
  return balance_ > 0;
}

void ByteBudget::spend(long bytes, Millis now) {
  refill(now);
  balance_ -= bytes;
}

std::optional<ByteBudget::Millis> ByteBudget::allowedAt(Millis now) {
  if (allows(now)) return std::nullopt;
  // One byte more than the debt, at the refill rate, rounded up.
  return now + Millis{((1 - balance_) * 1000 + kBytesPerSecond - 1) / kBytesPerSecond};
}

}  // namespace console::terminal
