/*
 * Turns the two names into a fragment and back. shareFragment converts the replies from code page
 * 437 to UTF-8 and then escapes them, so an '&', '=' or '+' inside a name cannot be taken for a
 * separator or a space when parseShareFragment splits the text before decoding it. SharedCard
 * hands the names to TypedReplies for typing and passes on a new fragment once the second reply is
 * accepted.
 */
#include "card/share_link.h"

#include <algorithm>

#include "console/cp437.h"

namespace card {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::optional<std::string_view> view(const std::optional<std::string>& name) {
  if (!name) return std::nullopt;
  return std::string_view(*name);
}

}  // namespace

std::string percentEncode(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so "%4" at the end is copied as it stands, while "%41"
    // gives 4 * 16 + 1 = 65, the letter A.
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string savedFileStem(std::string_view recipient) {
  const auto kept = [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  };
  std::string name;
  bool gap = false;
  for (char ch : recipient) {
    if (!kept(static_cast<unsigned char>(ch))) {
      gap = true;
      continue;
    }
    // A gap is written only when another kept character follows it, and not before the first, so
    // neither end gets a '_'.
    if (gap && !name.empty()) name += '_';
    gap = false;
    name += ch;
  }
  return name.empty() ? "card" : "card-for-" + name;
}

SharedNames parseShareFragment(std::string_view fragment) {
  // Read as a browser's URLSearchParams reads it: '+' is a space, names are
  // decoded as well as values, and a name without '=' has an empty value.
  const auto decoded = [](std::string_view text) {
    std::string spaced(text);
    // This must come before the decoding, or a '+' that was sent as %2B would turn into a space
    // too.
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    return percentDecode(spaced);
  };
  SharedNames names;
  while (!fragment.empty()) {
    const std::size_t end = fragment.find('&');
    const std::string_view pair = fragment.substr(0, end);
    fragment = end == std::string_view::npos ? std::string_view{} : fragment.substr(end + 1);
    if (pair.empty()) continue;
    const std::size_t equals = pair.find('=');
    const std::string name = decoded(pair.substr(0, equals));
    std::string value = equals == std::string_view::npos ? std::string() : decoded(pair.substr(equals + 1));
    // The first of each wins, as URLSearchParams.get gives it.
    if (name == "to" && !names.to) names.to = std::move(value);
    if (name == "from" && !names.from) names.from = std::move(value);
  }
  return names;
}

std::string shareFragment(std::string_view to, std::string_view from) {
  return "to=" + percentEncode(console::utf8OfCodes(to)) + "&from=" + percentEncode(console::utf8OfCodes(from));
}

// TypedReplies turns the views into keystrokes while it is constructed, so `names` need not
// outlive this call.
SharedCard::SharedCard(const SharedNames& names, Offer offer)
    : typed_(view(names.to), view(names.from)), offer_(std::move(offer)) {}

void SharedCard::asking(Question question, console::Keyboard& keyboard) { typed_.asking(question, keyboard); }

void SharedCard::refused(Question question) { typed_.refused(question); }

// The reply to kTo must arrive first, since the fragment for the other question is built from the
// kept to_; an empty offer_ is skipped.
void SharedCard::accepted(Question question, std::string_view typed) {
  if (question == Question::kTo) {
    to_ = typed;
  } else if (offer_) {
    offer_(shareFragment(to_, typed));
  }
}

}  // namespace card
