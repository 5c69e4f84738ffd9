#include "console/raster/session.h"

#include <algorithm>

#include "console/pc_keys.h"
#include "console/run_time_error.h"

namespace console::raster {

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
  const double start = std::max(*now, toneEnd_);
  host_.playTone({kBellHertz, start, kBellSeconds});
  toneEnd_ = start + kBellSeconds;
}

void Session::end() {
  ended_ = true;
  pending_.clear();
  if (abandoned_) return;
  updateMirror();
  host_.ended();
}

void Session::updateMirror() {
  if (mirror_.update(*model_, typedSinceMirrored_)) host_.textChanged(mirror_);
  typedSinceMirrored_ = false;
}

Painted Session::paint(double milliseconds) {
  Painted painted{painter_.paint(*model_, phaseAt(milliseconds)), std::nullopt};
  if (Painter::animated(*model_)) painted.untilChange = untilPhaseChange(milliseconds);
  return painted;
}

void Session::stopIfAbandoned() const {
  if (abandoned_) throw SessionEnded();
}

int Session::deliver(Keyboard& keyboard) {
  int pushed = 0;
  while (!pending_.empty() && keyboard.room() > 0) {
    keyboard.push(pending_.front());
    pending_.pop_front();
    ++pushed;
  }
  if (pushed > 0) typedSinceMirrored_ = true;
  return pushed;
}

void Session::fetchKeys(Keyboard& keyboard, Fetch how) {
  stopIfAbandoned();
  const bool typedAhead = deliver(keyboard) > 0;
  if (how == Fetch::kNow) return;
  if (how == Fetch::kPictureFinished) {
    // The program has finished a picture. Keys typed ahead of it, or
    // arriving before the display's frame, cut the wait short, but the
    // picture is painted first: a pass typed ahead of is still seen.
    if (!typedAhead && keyboard.queued() == 0) {
      polling_ = true;
      updateMirror();
      host_.waitForFrame();
      stopIfAbandoned();
      if (deliver(keyboard) == 0) return;
    }
    updateMirror();
    host_.showNow();
    return;
  }
  if (typedAhead) return;
  polling_ = false;
  updateMirror();
  host_.showNow();
  while (deliver(keyboard) == 0) {
    host_.waitForInput();
    stopIfAbandoned();
  }
}

}  // namespace console::raster
