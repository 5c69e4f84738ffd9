// The card in a web page. The page's script (shell.html) owns the canvas and
// the events; this side runs the card under a Session and paints the screen
// into pixels for it. The program is suspended with Asyncify whenever it
// waits, so the browser keeps its event loop.
#include <emscripten.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "card/card.h"
#include "console/web/keys.h"
#include "console/web/painter.h"
#include "console/web/session.h"

namespace {

using console::web::Painter;

// clang-format off
EM_JS(void, jsShowNow, (), { Module.cardPage.showNow(); });
EM_ASYNC_JS(void, jsWaitForFrame, (), { await Module.cardPage.nextFrame(); });
EM_ASYNC_JS(void, jsWaitForInput, (), { await Module.cardPage.nextInput(); });
EM_JS(void, jsOfferLink, (const char* fragment), { Module.cardPage.offerLink(UTF8ToString(fragment)); });
EM_JS(void, jsEnded, (), { Module.cardPage.ended(); });
EM_JS(char*, jsFragment, (), {
  const text = location.hash.replace(/^#/, "");
  const size = lengthBytesUTF8(text) + 1;
  const at = _malloc(size);
  stringToUTF8(text, at, size);
  return at;
});
// clang-format on

class PageHost final : public console::web::Host {
 public:
  void showNow() override { jsShowNow(); }
  void waitForFrame() override { jsWaitForFrame(); }
  void waitForInput() override { jsWaitForInput(); }
  void offerLink(std::string_view fragment) override { jsOfferLink(std::string(fragment).c_str()); }
  void ended() override { jsEnded(); }
};

PageHost host;
std::unique_ptr<console::web::Session> session;
Painter painter;
int dirty[4] = {0, 0, 0, 0};

void run(std::string fragment) {
  session = std::make_unique<console::web::Session>(host);
  painter.invalidate();
  console::web::runInPage(*session, card::program(), fragment);
}

}  // namespace

extern "C" {

// A key event; 1 when it became a keystroke (the page then keeps it from
// the browser). Modifiers: 1 Ctrl, 2 Alt, 4 Shift, 8 Meta.
EMSCRIPTEN_KEEPALIVE int webKeyDown(const char* key, const char* code, int modifiers) {
  if (!session || !session->running()) return 0;
  const console::web::KeyEvent event{key, code, (modifiers & 1) != 0, (modifiers & 2) != 0, (modifiers & 4) != 0,
                                     (modifiers & 8) != 0};
  const auto stroke = console::web::keyStrokeOf(event);
  if (!stroke) return 0;
  session->type({*stroke});
  return 1;
}

// Pasted text or text from an on-screen keyboard; 1 when it typed anything.
EMSCRIPTEN_KEEPALIVE int webText(const char* utf8) {
  if (!session || !session->running()) return 0;
  const auto keys = console::web::keyStrokesOfText(utf8);
  session->type(keys);
  return keys.empty() ? 0 : 1;
}

// Paints the screen as it is at `milliseconds`. Returns how long until the
// picture changes by itself (the cursor or blinking), or -1 when it does not.
// webDirty() then holds the changed rectangle: x, y, width, height.
EMSCRIPTEN_KEEPALIVE double webPaint(double milliseconds) {
  const console::web::Rect rect =
      session ? painter.paint(session->screen(), console::web::phaseAt(milliseconds)) : console::web::Rect{};
  dirty[0] = rect.x;
  dirty[1] = rect.y;
  dirty[2] = rect.width;
  dirty[3] = rect.height;
  if (!session || !Painter::animated(session->screen())) return -1;
  return console::web::untilPhaseChange(milliseconds);
}

EMSCRIPTEN_KEEPALIVE const int* webDirty() { return dirty; }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* webPixels() { return painter.pixels(); }
EMSCRIPTEN_KEEPALIVE int webWidth() { return Painter::kWidth; }
EMSCRIPTEN_KEEPALIVE int webHeight() { return Painter::kHeight; }

// Starts the card again, with the names of `fragment` typed for the reader.
EMSCRIPTEN_KEEPALIVE void webRestart(const char* fragment) { run(fragment); }

}  // extern "C"

int main() {
  char* fragment = jsFragment();
  std::string text(fragment);
  std::free(fragment);
  run(std::move(text));
  return 0;
}
