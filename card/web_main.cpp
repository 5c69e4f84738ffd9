// The card in a web page: the card program on the web platform. A link's
// names (or those a saved copy of the page carries) are typed for the
// reader, and once both questions are answered the page offers the link to
// this card and a copy of itself to send.
#include <emscripten.h>

#include <string>

#include "card/card.h"
#include "card/share_link.h"
#include "console/web/page.h"

namespace {

// clang-format off
EM_JS(void, jsOfferLink, (const char* fragment), { Module.cardPage.offerLink(UTF8ToString(fragment)); });
// The names a saved copy of the page carries, in a fragment's form.
EM_JS(char*, jsSavedNames, (), { return Module.consolePage.textForProgram(Module.cardPage.savedNames()); });
// clang-format on

int runCard(console::raster::Session& session) {
  // A link's names come first; a saved copy opened without one has its own.
  card::SharedNames names = card::parseShareFragment(console::web::pageFragment());
  if (!names.to && !names.from) names = card::parseShareFragment(console::web::takeScriptText(jsSavedNames()));
  card::SharedCard shared(names, [](std::string_view fragment) { jsOfferLink(std::string(fragment).c_str()); });
  return console::startProgram(console::Environment{}, &session, card::program(&shared));
}

}  // namespace

int main() {
  console::web::runInPage(runCard);
  return 0;
}
