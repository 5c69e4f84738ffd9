// The console's platform as a recorder: the program runs on the raster
// session against a scripted keyboard and a virtual clock, and every frame
// the session paints is kept, with its time, as a frame of an animated GIF.
// A person types the keys at a pace; the program's drawing is shown as it
// goes; the frames the program waits for while it polls the keyboard come
// at a pace that keeps any flashing slow; then a key ends the program.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "console/gif/animation.h"
#include "console/program.h"
#include "console/raster/session.h"

namespace console::recorder {

// The recorder's clock, in milliseconds.
struct Pace {
  // A person reads the question before the first key of a reply, then types
  // eight keys a second.
  double readMs = 1000;
  double keyMs = 125;
  // Each change the program makes to the screen takes this long, and while
  // it draws without looking at the keyboard the display shows the drawing
  // this often: a drawing is seen being made, in the program's own order.
  double changeMs = 1;
  double drawFrameMs = 125;
  // While the program polls the keyboard the display's frames come this
  // far apart (340 ms: at most three changes a second, and whole
  // centiseconds, so no delay is rounded below it)...
  double pollFrameMs = 340;
  // ...and once the program has polled for this long, a key ends it. The
  // last frame polled is the animation's last, so it loops from there.
  double pollingMs = 6000;
};

// Told of each frame recorded: the screen it shows and its time.
using FrameObserver = std::function<void(const TextScreen& screen, double milliseconds)>;

class Recorder final : public Platform, private raster::Host {
 public:
  explicit Recorder(const Pace& pace, FrameObserver observer = nullptr);

  // Keys for the person to type at the next waits for a key, one at a
  // time: the first after reading the question, the rest at typing pace.
  void typeAtPace(const std::vector<KeyStroke>& keys);

  // The animation so far, looping for ever, its last frame held for a
  // polling frame. The recorder takes no more frames after it.
  std::vector<std::uint8_t> finish();

  // The colours of every frame: the PC's sixteen, in their order.
  static gif::AnimationFormat format();

  int systemVersion() override { return session_.systemVersion(); }
  DisplayStart takeOver(Keyboard& keyboard) override { return session_.takeOver(keyboard); }
  void handBack(const ProgramEnd& end) override { session_.handBack(end); }
  void refuse(std::string_view message) override { session_.refuse(message); }
  void screenChanged(const TextScreen& screen) override;
  void bell() override { session_.bell(); }
  void fetchKeys(Keyboard& keyboard, Fetch how) override { session_.fetchKeys(keyboard, how); }

 private:
  struct Key {
    KeyStroke stroke;
    double afterMs;
  };

  void showNow() override { record(); }
  void waitForFrame() override;
  void waitForInput() override;
  void ended() override {}

  // Paints the screen at the clock's time and keeps it as a frame.
  void record();

  Pace pace_;
  FrameObserver observer_;
  raster::Session session_;
  gif::AnimationWriter writer_;
  // The picture as palette indices, kept up to date from what each paint
  // changed.
  std::vector<std::uint8_t> indices_;
  std::deque<Key> keys_;
  double clock_ = 0;
  double nextDrawFrame_ = 0;
  std::optional<double> untilChange_;
  std::optional<double> firstPollFrame_;
  int pollFrames_ = 0;
  std::optional<double> endsAt_;
  bool recording_ = true;
};

}  // namespace console::recorder
