// The card in a web page: the card program on the web platform. A link's
// names are typed for the reader, and once both questions are answered the
// page offers the link to this card.
#include <emscripten.h>

#include <string>

#include "card/card.h"
#include "card/share_link.h"
#include "console/web/page.h"

namespace {

// clang-format off
EM_JS(void, jsOfferLink, (const char* fragment), { Module.cardPage.offerLink(UTF8ToString(fragment)); });
// clang-format on

int runCard(console::web::Session& session) {
  card::SharedCard shared(card::parseShareFragment(console::web::pageFragment()),
                          [](std::string_view fragment) { jsOfferLink(std::string(fragment).c_str()); });
  return console::startProgram(console::Environment{}, &session, card::program(&shared));
}

}  // namespace

int main() {
  console::web::runInPage(runCard);
  return 0;
}
