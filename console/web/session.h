// The console's platform in a web page. The page (the Host) owns the event
// loop; the session is the program's side of it: it queues what the page
// typed, hands it to the keyboard, and asks the host to suspend the program
// whenever it waits, for a display frame or for a key, so that the page
// stays responsive. It also follows the line edits, so that once both
// questions are answered the card can be offered as a link.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/program.h"

namespace console::web {

// The page under the session. The two waits return once the page has done
// what they ask (or input came); the program is suspended meanwhile.
class Host {
 public:
  // Show the latest screen now.
  virtual void showNow() = 0;
  // Wait for the next display frame, which shows the latest screen; input
  // ends the wait early.
  virtual void waitForFrame() = 0;
  // Wait until input has been typed.
  virtual void waitForInput() = 0;
  // Both questions are answered: offer the link with this fragment.
  virtual void offerLink(std::string_view fragment) = 0;
  // The program has ended; the screen shows how it was left.
  virtual void ended() = 0;

 protected:
  ~Host() = default;
};

class Session final : public Platform {
 public:
  explicit Session(Host& host) : host_(host) {}

  // Keystrokes from the page, kept until the program looks at the keyboard.
  // Ignored once the program has ended.
  void type(const std::vector<KeyStroke>& keys);
  bool running() const { return !ended_; }
  // The console whose line edits are followed; set by the program's start.
  void follow(const Console& console) { console_ = &console; }

  // What the page is to show: the program's screen while it runs, then the
  // screen as it was left.
  const TextScreen& screen() const { return *model_; }

  // The replies of the first two questions, as the line editor held them
  // when each last ended (so typing them again gives the same answers).
  struct Replies {
    std::string first;
    std::string second;
  };
  std::optional<Replies> replies() const;

  // A browser is new enough for the card.
  int systemVersion() override { return 3; }
  DisplayStart takeOver(Keyboard& keyboard) override;
  void handBack(const TextScreen& screen, std::string_view report) override;
  void refuse(std::string_view message) override;
  void screenChanged(const TextScreen& screen) override;
  void bell() override {}
  void fetchKeys(Keyboard& keyboard, Fetch how) override;

 private:
  // One finished line edit: the text on the prompt's row before the reply,
  // and the reply.
  struct Edit {
    std::string prompt;
    std::string reply;
  };

  int deliver(Keyboard& keyboard);
  void end();

  Host& host_;
  const Console* console_ = nullptr;
  std::deque<KeyStroke> pending_;
  TextScreen startScreen_{80};
  TextScreen final_{80};
  const TextScreen* model_ = &startScreen_;
  bool editing_ = false;
  std::string editPrompt_;
  std::vector<Edit> edits_;
  bool linkOffered_ = false;
  bool ended_ = false;
};

// The program as the page runs it: `program` with the session following its
// console, and the keys of a share fragment typed ahead.
int runInPage(Session& session, const Program& program, std::string_view fragment);

}  // namespace console::web
