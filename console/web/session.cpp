/*
 * Carries keystrokes from the page to the program's keyboard, and reports text, bells and the end
 * to the host. Typed keys queue in pending_ until fetchKeys moves them over; when none are there
 * it may suspend the program through the host. Both handBack and refuse finish through end, after
 * which typed keys are ignored.
 */
#include "console/web/session.h"

#include <algorithm>

#include "console/pc_keys.h"
#include "console/run_time_error.h"

namespace console::web {

void Session::type(const std::vector<KeyStroke>& keys) {
  if (!running()) return;
  pending_.insert(pending_.end(), keys.begin(), keys.end());
}

bool Session::tap() {
  if (!running() || !polling_) return false;
  type({pc::character(' ')});
  return true;
}

DisplayStart Session::takeOver(Keyboard&) {
  // The page starts as a PC does: 80-column colour text, blank.
  return {80, false};
}

void Session::handBack(const ProgramEnd& left) {
  // The page shows the display as the program leaves it.
  final_ = left.display;
  // Set before end(), whose look() reads the final screen through model_.
  model_ = &final_;
  end();
}

void Session::refuse(std::string_view message) {
  final_ = TextScreen(80);
  final_.writeChars(message);
  final_.setCursorVisible(1);
  model_ = &final_;
  end();
}

void Session::bell() {
  const std::optional<double> now = host_.audioClock();
  if (!now || !running()) return;
  // Bells in quick succession queue up: at clock 5.0 with the last tone ending at 5.2, this one
  // starts at 5.2.
  const double start = std::max(*now, toneEnd_);
  host_.playTone({kBellHertz, start, kBellSeconds});
  toneEnd_ = start + kBellSeconds;
}

void Session::end() {
  ended_ = true;
  pending_.clear();
  if (abandoned_) return;
  look();
  host_.ended();
}

void Session::look() {
  if (mirror_.update(*model_, typedSinceLook_)) host_.textChanged(mirror_);
  typedSinceLook_ = false;
}

void Session::stopIfAbandoned() const {
  if (abandoned_) throw SessionEnded();
}

int Session::deliver(Keyboard& keyboard) {
  int pushed = 0;
  // Keys that find no room stay queued, in order, for a later fetch.
  while (!pending_.empty() && keyboard.room() > 0) {
    keyboard.push(pending_.front());
    pending_.pop_front();
    ++pushed;
  }
  if (pushed > 0) typedSinceLook_ = true;
  return pushed;
}

void Session::fetchKeys(Keyboard& keyboard, Fetch how) {
  stopIfAbandoned();
  if (deliver(keyboard) > 0 || how == Fetch::kNow) return;
  polling_ = how == Fetch::kFrame;
  look();
  if (how == Fetch::kFrame) {
    host_.waitForFrame();
    stopIfAbandoned();
    deliver(keyboard);
    return;
  }
  host_.showNow();
  // A wait may end without a key, so it repeats until one is delivered.
  while (deliver(keyboard) == 0) {
    host_.waitForInput();
    stopIfAbandoned();
  }
}

}  // namespace console::web
