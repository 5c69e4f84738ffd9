// Decides when the terminal gets a new frame. The model may change thousands
// of times a second; the terminal is shown finished states, no closer
// together than one frame interval, like a display's retrace. Pure: time is
// an input.
#pragma once

#include <chrono>
#include <optional>

namespace console::terminal {

class FramePacer {
 public:
  using Millis = std::chrono::milliseconds;
  // About 1/120 s. The caption loop makes one pass a frame; at 60 frames a
  // second one pass in seven repeats the colour before it, so fewer than 60
  // changes would be seen.
  static constexpr Millis kInterval{8};
  // A program that draws without ever looking at the keyboard still gets a
  // frame this often, so its drawing is seen to progress.
  static constexpr Millis kDrawingInterval{50};

  explicit FramePacer(Millis interval = kInterval) : interval_(interval) {}

  // The display was taken over at `now`: drawing time counts from there.
  void begin(Millis now) { begun_ = now; }
  // The model changed since the last frame.
  void changed() { dirty_ = true; }
  bool dirty() const { return dirty_; }

  // A frame may go out at `now`: something changed and at least one interval
  // has passed since the last frame (a change after a quiet spell goes out
  // at once).
  bool due(Millis now) const;
  // A change has waited a drawing interval: the program is busy drawing.
  bool overdue(Millis now) const;
  // A frame went out at `now`; the model is shown as it is.
  void sent(Millis now);
  // When the held-back change is due, if one is held back.
  std::optional<Millis> nextFrame() const;

 private:
  Millis interval_;
  std::optional<Millis> lastFrame_;
  Millis begun_{0};
  bool dirty_ = false;
};

}  // namespace console::terminal
