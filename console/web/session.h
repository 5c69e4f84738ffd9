// The console's platform in a web page. The page (the Host) owns the event
// loop; the session is the program's side of it: it queues what the page
// typed, hands it to the keyboard, and asks the host to suspend the program
// whenever it waits, for a display frame or for a key, so that the page
// stays responsive.
#pragma once

#include <deque>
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

  // What the page is to show: the program's screen while it runs, then the
  // screen as it was left.
  const TextScreen& screen() const { return *model_; }

  // A browser is new enough for any program.
  int systemVersion() override { return 3; }
  DisplayStart takeOver(Keyboard& keyboard) override;
  void handBack(const TextScreen& screen, std::string_view report) override;
  void refuse(std::string_view message) override;
  void screenChanged(const TextScreen& screen) override { model_ = &screen; }
  void bell() override {}
  void fetchKeys(Keyboard& keyboard, Fetch how) override;

 private:
  int deliver(Keyboard& keyboard);
  void end();

  Host& host_;
  std::deque<KeyStroke> pending_;
  TextScreen startScreen_{80};
  TextScreen final_{80};
  const TextScreen* model_ = &startScreen_;
  bool ended_ = false;
};

}  // namespace console::web
