// The card in a web page: the card program on the web platform. A link's
// names (or those a saved copy of the page carries) are typed for the
// reader, and once both questions are answered the page offers the link to
// this card and a copy of itself to send.
#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "card/card.h"
#include "card/card_gif.h"
#include "card/literals.h"
#include "card/share_link.h"
#include "console/web/page.h"

namespace {

// clang-format off
EM_JS(void, jsOfferLink, (const char* fragment, const char* fileStem), {
  Module.cardPage.offerLink(UTF8ToString(fragment), UTF8ToString(fileStem));
});
EM_JS(void, jsAsking, (const char* question), { Module.cardPage.asking(UTF8ToString(question)); });
// The names of the card shown again ("See it again"), and those a saved
// copy of the page carries, in a fragment's form.
EM_JS(char*, jsReplayNames, (), { return Module.consolePage.textForProgram(Module.cardPage.replayNames()); });
EM_JS(char*, jsSavedNames, (), { return Module.consolePage.textForProgram(Module.cardPage.savedNames()); });
// clang-format on

bool none(const card::SharedNames& names) { return !names.to && !names.from; }

// The card's front end in the page: the link's, and the page told which
// question is asked, so that the typing field is named by it.
class PageCard final : public card::FrontEnd {
 public:
  explicit PageCard(card::SharedCard& shared) : shared_(shared) {}

  void asking(card::Question question, console::Keyboard& keyboard) override {
    const card::Literal prompt = question == card::Question::kTo ? card::kFirstPrompt : card::kSecondPrompt;
    // The line editor adds the question mark.
    jsAsking((std::string(card::kLiteralTexts[prompt]) + "?").c_str());
    shared_.asking(question, keyboard);
  }
  void refused(card::Question question) override { shared_.refused(question); }
  void accepted(card::Question question, std::string_view typed) override { shared_.accepted(question, typed); }

 private:
  card::SharedCard& shared_;
};

int runCard(console::raster::Session& session) {
  // The card shown again first; then a link's names; a saved copy opened
  // without one has its own.
  card::SharedNames names = card::parseShareFragment(console::web::takeScriptText(jsReplayNames()));
  if (none(names)) names = card::parseShareFragment(console::web::pageFragment());
  if (none(names)) names = card::parseShareFragment(console::web::takeScriptText(jsSavedNames()));
  card::SharedCard shared(names, [](std::string_view fragment) {
    const card::SharedNames made = card::parseShareFragment(fragment);
    jsOfferLink(std::string(fragment).c_str(), card::savedFileStem(made.to.value_or("")).c_str());
  });
  PageCard front(shared);
  return console::startProgram(console::Environment{}, &session, card::program(&front));
}

// The last GIF made for the page's script, which copies it out at once.
std::vector<std::uint8_t>& madeGif() {
  static std::vector<std::uint8_t> bytes;
  return bytes;
}

}  // namespace

extern "C" {

// The card of a fragment's names (text from consolePage.textForProgram,
// freed here) as the GIF `card --gif` writes for them: its size, the bytes
// at cardGifBytes(); 0 when the card refuses a name.
EMSCRIPTEN_KEEPALIVE int cardGifMake(char* fragment) {
  const card::SharedNames names = card::parseShareFragment(console::web::takeScriptText(fragment));
  card::CardGif gif = card::recordCardGif(names.to.value_or(""), names.from.value_or(""));
  madeGif() = std::move(gif.bytes);
  return static_cast<int>(madeGif().size());
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* cardGifBytes() { return madeGif().data(); }

}  // extern "C"

int main() {
  console::web::runInPage(runCard);
  return 0;
}
