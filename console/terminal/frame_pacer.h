// Decides when the terminal gets a new frame. The model may change thousands
// of times a second; the terminal is shown finished states at most once a
// display refresh, like a display's retrace. Pure: time is an input.
#pragma once

#include <chrono>
#include <optional>

namespace console::terminal {

class FramePacer {
 public:
  using Millis = std::chrono::milliseconds;
  // A display shows no more than its refresh, typically 60 a second; more
  // frames only cost the terminal. They fall on a fixed grid of 1/60 s
  // (16 or 17 ms in whole milliseconds), so a frame a little late does not
  // put the ones after it back: the caption loop, one pass a frame, is
  // seen at the full rate.
  static constexpr int kFramesPerSecond = 60;
  // The shortest gap between two frames.
  static constexpr Millis kInterval{1000 / kFramesPerSecond};
  // A program that draws without ever looking at the keyboard still gets a
  // frame this often, so its drawing is seen to progress.
  static constexpr Millis kDrawingInterval{50};


  // The display was taken over at `now`: drawing time counts from there.
  void begin(Millis now) { begun_ = now; }
  // The model changed since the last frame.
  void changed() { dirty_ = true; }
  bool dirty() const { return dirty_; }

  // A frame may go out at `now`: something changed and the next refresh
  // after the last frame has come (a change after a quiet spell goes out at
  // once).
  bool due(Millis now) const;
  // A change has waited a drawing interval: the program is busy drawing.
  bool overdue(Millis now) const;
  // A frame went out at `now`; the model is shown as it is.
  void sent(Millis now);
  // When the held-back change is due, if one is held back.
  std::optional<Millis> nextFrame() const;

 private:
  // When refresh `slot` of the grid falls.
  Millis slotTime(long slot) const { return origin_ + Millis{slot * 1000 / kFramesPerSecond}; }

  std::optional<Millis> lastFrame_;
  Millis origin_{0};   // refresh 0 of the grid
  long slot_ = 0;      // the refresh the next frame waits for
  Millis next_{0};     // slotTime(slot_)
  Millis begun_{0};
  bool dirty_ = false;
};

}  // namespace console::terminal
