#include "card/card_gif.h"

#include <array>
#include <string>

#include "card/typed_replies.h"
#include "console/pc_keys.h"
#include "console/recorder/recorder.h"

namespace card {
namespace {

// Each name typed at the recorder's pace when its question is asked; a
// refusal stops the recording, since the person would answer from there.
class PacedNames final : public FrontEnd {
 public:
  PacedNames(console::recorder::Recorder& recorder, std::string_view to, std::string_view from)
      : recorder_(recorder), names_{std::string(to), std::string(from)} {}

  void asking(Question question, console::Keyboard&) override {
    const auto which = static_cast<std::size_t>(question);
    if (refusal || typed_[which]) return;
    typed_[which] = true;
    std::vector<console::KeyStroke> keys = keyStrokesOfName(names_[which]);
    keys.push_back(console::pc::kEnter);
    recorder_.typeAtPace(keys);
  }
  void refused(Question question) override { refusal = question; }

  std::optional<Question> refusal;

 private:
  console::recorder::Recorder& recorder_;
  std::array<std::string, 2> names_;
  std::array<bool, 2> typed_{};
};

// The heart's 854 cells drawn in about a second and a half.
console::recorder::Pace cardPace() {
  console::recorder::Pace pace;
  pace.changeMs = 1500.0 / 854;
  return pace;
}

}  // namespace

CardGif recordCardGif(std::string_view to, std::string_view from, FrameObserver observer) {
  console::recorder::Recorder recorder(cardPace(), std::move(observer));
  PacedNames names(recorder, to, from);
  console::startProgram(console::Environment{}, &recorder, program(&names));
  CardGif gif;
  gif.refused = names.refusal;
  if (!gif.refused) gif.bytes = recorder.finish();
  return gif;
}

}  // namespace card
