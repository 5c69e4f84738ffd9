// Decides when the terminal gets a new frame. The model may change thousands
// of times a second; the terminal gets its latest state, coalesced into
// frames no closer together than one interval. Pure: time is an input.
#pragma once

#include <chrono>
#include <optional>

namespace console::terminal {

class FramePacer {
 public:
  using Millis = std::chrono::milliseconds;
  // About 1/120 s: smooth to the eye, gentle on a slow link.
  static constexpr Millis kInterval{8};

  explicit FramePacer(Millis interval = kInterval) : interval_(interval) {}

  // The model changed since the last frame.
  void changed() { dirty_ = true; }
  bool dirty() const { return dirty_; }

  // A frame may go out at `now`: something changed and at least one interval
  // has passed since the last frame (a change after a quiet spell goes out
  // at once).
  bool due(Millis now) const;
  // A frame went out at `now`; the model is shown as it is.
  void sent(Millis now);
  // When the held-back change is due, if one is held back.
  std::optional<Millis> nextFrame() const;

 private:
  Millis interval_;
  std::optional<Millis> lastFrame_;
  bool dirty_ = false;
};

}  // namespace console::terminal
