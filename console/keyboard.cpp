#include "console/keyboard.h"

#include "console/run_time_error.h"

namespace console {

void Keyboard::push(KeyStroke key) {
  if (queue_.size() < kQueueCapacity) queue_.push_back(key);
}

bool Keyboard::keyWaiting(Fetch how) {
  // Whatever the platform has is read now, so keys keep their order. With a
  // key already waiting a finished picture is still shown (kPictureFinished), but no
  // frame time is waited for.
  if (source_ != nullptr && (!slot_ || how == Fetch::kPictureFinished)) source_->fetchKeys(*this, how);
  if (slot_) return true;
  if (queue_.empty()) return false;
  slot_ = queue_.front();
  queue_.pop_front();
  return true;
}

KeyStroke Keyboard::readKey() {
  // Waiting is a loop of keyWaiting; the source blocks rather than spins.
  while (!keyWaiting()) {
    if (source_ == nullptr) throw SessionEnded();
    source_->fetchKeys(*this, Fetch::kKey);
  }
  KeyStroke key = *slot_;
  slot_.reset();
  return key;
}

}  // namespace console
