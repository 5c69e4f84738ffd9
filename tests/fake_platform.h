// A scripted machine for running whole programs in-process: keys are typed
// in stages, one stage each time the program waits for a key, and the screen
// is kept at every such moment.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "console/pc_keys.h"
#include "console/program.h"

namespace testing_support {

using console::KeyStroke;

inline std::vector<KeyStroke> typed(std::string_view text) {
  std::vector<KeyStroke> keys;
  for (char c : text) keys.push_back({static_cast<std::uint8_t>(c), 0});
  return keys;
}

using console::pc::extended;
using console::pc::kEnter;

class FakePlatform final : public console::Platform {
 public:
  FakePlatform(int width = 80, bool monochrome = false) : start_{width, monochrome} {}

  // Keys typed when the program first waits, then at each later wait.
  void stage(std::vector<KeyStroke> keys) { stages_.push_back(std::move(keys)); }
  // Keys typed once every stage is used up and the program has polled an
  // empty keyboard this often without waiting.
  void afterPolls(int polls, std::vector<KeyStroke> keys) {
    pollsBeforeKeys_ = polls;
    polledKeys_ = std::move(keys);
  }

  int systemVersion() override { return version; }
  console::DisplayStart takeOver(console::Keyboard&) override {
    tookOver = true;
    return start_;
  }
  void handBack(const console::ProgramEnd& end) override {
    handedBack = true;
    finalScreen = end.last;
    leftDisplay = end.display;
    report = std::string(end.report);
  }
  void refuse(std::string_view message) override { refusal = std::string(message); }
  void screenChanged(const console::TextScreen& screen) override {
    ++changes;
    last_ = &screen;
  }
  void bell() override { ++bells; }

  void fetchKeys(console::Keyboard& keyboard, console::Fetch how) override {
    if (how != console::Fetch::kKey) {
      if (stages_.empty() && last_ != nullptr) pollAttributes.push_back(last_->attribute());
      // Only polls of an idle keyboard count: those of the caption loop.
      if (!stages_.empty() || keyboard.queued() != 0) return;
      ++polls;
      if (pollsBeforeKeys_ >= 0 && polls > pollsBeforeKeys_) {
        if (last_ != nullptr) atPolledKeys = *last_;
        for (KeyStroke key : polledKeys_) keyboard.push(key);
        pollsBeforeKeys_ = -1;
      }
      return;
    }
    if (last_ != nullptr) atWait.push_back(*last_);
    if (stages_.empty()) throw console::SessionEnded();
    for (KeyStroke key : stages_.front()) keyboard.push(key);
    stages_.pop_front();
  }

  int version = 3;
  bool tookOver = false;
  bool handedBack = false;
  int changes = 0;
  int bells = 0;
  int polls = 0;
  std::string refusal;
  std::string report;
  // The program's last screen, and the display as the end left it.
  console::TextScreen finalScreen;
  console::TextScreen leftDisplay;
  // The current colours at each poll once the stages are used up.
  std::vector<console::CellAttribute> pollAttributes;
  // The screen when the polled keys were typed.
  console::TextScreen atPolledKeys;
  // The screen as it stood each time the program waited for a key.
  std::vector<console::TextScreen> atWait;

 private:
  console::DisplayStart start_;
  std::deque<std::vector<KeyStroke>> stages_;
  int pollsBeforeKeys_ = -1;
  std::vector<KeyStroke> polledKeys_;
  const console::TextScreen* last_ = nullptr;
};

// The row's text with trailing blanks dropped.
inline std::string trimmedRow(const console::TextScreen& screen, int row) {
  std::string text = screen.rowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace testing_support
