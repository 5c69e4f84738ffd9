// The card sent as a link: the two replies in the page address's fragment,
// "to=NAME&from=NAME", percent-encoded UTF-8, so they never reach a server.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "card/card.h"
#include "card/typed_replies.h"

namespace card {

// The names a fragment carries (without its '#'), read by the rules of a
// form's fields ('+' is a space, then percent-decoding); either may be
// absent. A malformed escape stands for itself.
struct SharedNames {
  std::optional<std::string> to;
  std::optional<std::string> from;
};
SharedNames parseShareFragment(std::string_view fragment);

// The fragment for two replies given in code page 437 bytes.
std::string shareFragment(std::string_view to, std::string_view from);

// The name, without its extension, of a file saved from the card for
// `recipient` (UTF-8): "card-for-" and the name, each run of characters
// other than ASCII letters, digits and '-' made one '_', none at either
// end ("SMITH, JOHN" gives "card-for-SMITH_JOHN"), or "card" when
// nothing is left. Every file the page saves is named by it, so that they
// sort together and no name can make a path.
std::string savedFileStem(std::string_view recipient);

// Percent-encoding of UTF-8 text: every byte but the unreserved characters
// A-Z a-z 0-9 - . _ ~ becomes %XX.
std::string percentEncode(std::string_view utf8);
std::string percentDecode(std::string_view text);

// The card opened from a link: the link's names are typed for the reader,
// and once both replies are accepted the link to this card is offered.
class SharedCard final : public FrontEnd {
 public:
  using Offer = std::function<void(std::string_view fragment)>;
  SharedCard(const SharedNames& names, Offer offer);

  void asking(Question question, console::Keyboard& keyboard) override;
  void refused(Question question) override;
  void accepted(Question question, std::string_view typed) override;

 private:
  TypedReplies typed_;
  Offer offer_;
  std::string to_;
};

}  // namespace card
