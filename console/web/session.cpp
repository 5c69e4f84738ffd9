#include "console/web/session.h"

namespace console::web {

void Session::type(const std::vector<KeyStroke>& keys) {
  if (ended_) return;
  pending_.insert(pending_.end(), keys.begin(), keys.end());
}

DisplayStart Session::takeOver(Keyboard&) {
  // The page starts as a PC does: 80-column colour text, blank.
  return {80, false};
}

void Session::handBack(const TextScreen& screen, std::string_view report) {
  // The display is left as the PC leaves it: in 80 columns (setting them
  // again clears the screen), the cursor shown where the console's is. A
  // report cleared by that is shown again, on the first row.
  if (screen.width() == 80) {
    final_ = screen;
  } else {
    final_ = TextScreen(80);
    if (!report.empty()) {
      final_.writeChars(report);
      final_.newLine();
    }
  }
  final_.attach(nullptr);
  final_.setCursorVisible(1);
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

void Session::end() {
  ended_ = true;
  pending_.clear();
  host_.ended();
}

int Session::deliver(Keyboard& keyboard) {
  int pushed = 0;
  while (!pending_.empty() && keyboard.room() > 0) {
    keyboard.push(pending_.front());
    pending_.pop_front();
    ++pushed;
  }
  return pushed;
}

void Session::fetchKeys(Keyboard& keyboard, Fetch how) {
  if (deliver(keyboard) > 0 || how == Fetch::kNow) return;
  if (how == Fetch::kFrame) {
    host_.waitForFrame();
    deliver(keyboard);
    return;
  }
  host_.showNow();
  while (deliver(keyboard) == 0) host_.waitForInput();
}

}  // namespace console::web
