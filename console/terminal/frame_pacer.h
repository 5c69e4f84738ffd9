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

// A terminal that never answers status requests cannot say how fast it
// shows what it is sent, and a pseudo-terminal's own buffer hides a slow
// reader. Frames to it are kept to a byte rate that a slow link (2 KB/s, a
// serial line at 19,200 baud) keeps up with, so at most about a second of
// them is ever queued. A token bucket: a frame may go while the balance is
// positive; its bytes are taken, and the balance refills at the rate.
class ByteBudget {
 public:
  using Millis = std::chrono::milliseconds;
  static constexpr long kBytesPerSecond = 2048;

  bool allows(Millis now);
  void spend(long bytes, Millis now);
  // When a frame will be allowed, if it is not now.
  std::optional<Millis> allowedAt(Millis now);

 private:
  void refill(Millis now);
  long balance_ = kBytesPerSecond;
  std::optional<Millis> updated_;
};

}  // namespace console::terminal
