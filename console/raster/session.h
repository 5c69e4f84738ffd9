// The console's platform on any raster display: a page, a recorder, a
// window. The display (the Host) owns the clock and the event loop; the
// session is the program's side of it: it queues what was typed, hands it
// to the keyboard, paints the screen when the host asks, and asks the host
// to suspend the program whenever it waits, for a display frame or for a
// key.
#pragma once

#include <deque>
#include <optional>
#include <string_view>
#include <vector>

#include "console/program.h"
#include "console/raster/painter.h"
#include "console/raster/text_mirror.h"

namespace console::raster {

// A tone to sound: `hertz` for `seconds` from `start` on the host's audio
// clock.
struct Tone {
  double hertz = 0;
  double start = 0;
  double seconds = 0;
  friend constexpr bool operator==(const Tone&, const Tone&) = default;
};

// What one paint did: the rectangle of the picture that changed (empty when
// nothing did), and how long after it the picture changes by itself (the
// cursor or blinking text), or none when it does not.
struct Painted {
  Rect changed;
  std::optional<double> untilChange;
};

// The display under the session. It paints by Session::paint, at the times
// of its own clock (a browser's, or a recorder's virtual one). The waits
// return once the display has done what they ask (or input came); the
// program is suspended meanwhile.
class Host {
 public:
  // Paint the latest screen now.
  virtual void showNow() = 0;
  // Wait for the display's next frame, painting the latest screen in it.
  // Input may end the wait before the frame: the session then paints at
  // once (showNow), so a pass typed ahead of is still painted.
  virtual void waitForFrame() = 0;
  // Wait until input has been typed. Meanwhile the display keeps painting
  // the cursor's phases.
  virtual void waitForInput() = 0;
  // The program has ended; paint the screen as it was left.
  virtual void ended() = 0;
  // The screen's text changed: the rows and what to announce of them.
  virtual void textChanged(const TextMirror&) {}
  // The audio clock in seconds, or none while the display may not sound (a
  // browser lets a page sound only after the person has pressed or touched
  // something).
  virtual std::optional<double> audioClock() { return std::nullopt; }
  virtual void playTone(const Tone&) {}

 protected:
  ~Host() = default;
};

class Session final : public Platform {
 public:
  // The beep of code 7.
  static constexpr double kBellHertz = 800;
  static constexpr double kBellSeconds = 0.25;

  explicit Session(Host& host) : host_(host) {}

  // Keystrokes from the display, kept until the program looks at the
  // keyboard. Ignored once the program has ended.
  void type(const std::vector<KeyStroke>& keys);
  bool running() const { return !ended_ && !abandoned_; }
  // A tap or click on the screen. While the program polls the keyboard
  // between frames (as a caption loop does) it is the space bar, and true;
  // while the program waits for a key it is nothing here, and the page
  // brings up its keyboard instead.
  bool tap();
  // Whether the program last waited for a display frame rather than a key.
  bool polling() const { return polling_; }
  // The display starts afresh: the program ends at its next look at the
  // keyboard, and the host is not told that it ended. Wake it to get there.
  void abandon() { abandoned_ = true; }

  // What the display is to show: the program's screen while it runs, then
  // the screen as it was left.
  const TextScreen& screen() const { return *model_; }
  // Paints screen() as it looks at `milliseconds` on the host's clock, over
  // what was painted before.
  Painted paint(double milliseconds);
  // The picture paint() leaves.
  const Painter& painter() const { return painter_; }

  // Any raster display is new enough for any program.
  int systemVersion() override { return 3; }
  DisplayStart takeOver(Keyboard& keyboard) override;
  void handBack(const ProgramEnd& end) override;
  void refuse(std::string_view message) override;
  void screenChanged(const TextScreen& screen) override { model_ = &screen; }
  // Queued behind any tone still sounding; dropped while the display may
  // not sound.
  void bell() override;
  void fetchKeys(Keyboard& keyboard, Fetch how) override;

 private:
  int deliver(Keyboard& keyboard);
  // The screen is about to be seen: its text goes to the mirror, which
  // tells the host what changed.
  void updateMirror();
  void stopIfAbandoned() const;
  void end();

  Host& host_;
  std::deque<KeyStroke> pending_;
  TextScreen startScreen_{80};
  TextScreen final_{80};
  const TextScreen* model_ = &startScreen_;
  TextMirror mirror_;
  Painter painter_;
  bool typedSinceMirrored_ = false;
  bool polling_ = false;
  double toneEnd_ = 0;
  bool ended_ = false;
  bool abandoned_ = false;
};

}  // namespace console::raster
