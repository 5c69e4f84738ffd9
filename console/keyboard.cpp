#include "console/keyboard.h"

#include "console/run_time_error.h"

namespace console {

void Keyboard::push(KeyStroke key) {
  if (queue_.size() < kQueueCapacity) queue_.push_back(key);
}

bool Keyboard::keyWaiting() {
  if (slot_) return true;
  // Whatever the platform has is read now, so keys keep their order.
  if (source_ != nullptr) source_->fetchKeys(*this, false);
  if (queue_.empty()) return false;
  slot_ = queue_.front();
  queue_.pop_front();
  return true;
}

KeyStroke Keyboard::readKey() {
  // Waiting is a loop of keyWaiting; the source blocks rather than spins.
  while (!keyWaiting()) {
    if (source_ == nullptr) throw SessionEnded();
    source_->fetchKeys(*this, true);
  }
  KeyStroke key = *slot_;
  slot_.reset();
  return key;
}

}  // namespace console
