#include "console/web/session.h"

#include "console/web/share_link.h"

namespace console::web {

void Session::type(const std::vector<KeyStroke>& keys) {
  if (ended_) return;
  pending_.insert(pending_.end(), keys.begin(), keys.end());
}

std::optional<Session::Replies> Session::replies() const {
  // Edits come in runs, one run per question: a refused reply is asked again
  // with the same prompt. The last reply of each run is the one accepted.
  std::vector<const Edit*> lastOfRun;
  for (const Edit& edit : edits_) {
    if (!lastOfRun.empty() && lastOfRun.back()->prompt == edit.prompt) {
      lastOfRun.back() = &edit;
    } else {
      lastOfRun.push_back(&edit);
    }
  }
  if (lastOfRun.size() < 2) return std::nullopt;
  return Replies{lastOfRun[0]->reply, lastOfRun[1]->reply};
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
  editing_ = false;
  pending_.clear();
  host_.ended();
}

void Session::screenChanged(const TextScreen& screen) {
  model_ = &screen;
  // The line editor shows the cursor for a reply without making it visible.
  const bool editing = screen.cursorShown() && !screen.cursorVisible();
  if (editing && !editing_) {
    editPrompt_ = screen.rowText(screen.cursorRow()).substr(0, static_cast<std::size_t>(screen.cursorColumn() - 1));
  } else if (!editing && editing_ && console_ != nullptr) {
    edits_.push_back({editPrompt_, std::string(console_->reply.text())});
  }
  editing_ = editing;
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
    // A finished picture with both replies in it: the card is made.
    if (!linkOffered_) {
      if (auto answers = replies()) {
        linkOffered_ = true;
        host_.offerLink(shareFragment(answers->first, answers->second));
      }
    }
    host_.waitForFrame();
    deliver(keyboard);
    return;
  }
  host_.showNow();
  while (deliver(keyboard) == 0) host_.waitForInput();
}

int runInPage(Session& session, const Program& program, std::string_view fragment) {
  session.type(keyStrokesOfShare(parseShareFragment(fragment)));
  Program followed = program;
  followed.run = [&session, run = program.run](Console& console) {
    session.follow(console);
    run(console);
  };
  return startProgram(Environment{}, &session, followed);
}

}  // namespace console::web
