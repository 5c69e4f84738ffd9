#include "console/web/page.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>

#include "console/web/keys.h"
#include "console/web/painter.h"

namespace console::web {
namespace {

// clang-format off
EM_JS(void, jsShowNow, (), { Module.consolePage.showNow(); });
EM_ASYNC_JS(void, jsWaitForFrame, (), { await Module.consolePage.nextFrame(); });
EM_ASYNC_JS(void, jsWaitForInput, (), { await Module.consolePage.nextInput(); });
EM_JS(void, jsEnded, (), { Module.consolePage.ended(); });
EM_JS(char*, jsFragment, (), {
  const text = location.hash.replace(/^#/, "");
  const size = lengthBytesUTF8(text) + 1;
  const at = _malloc(size);
  stringToUTF8(text, at, size);
  return at;
});
// clang-format on

class PageHost final : public Host {
 public:
  void showNow() override { jsShowNow(); }
  void waitForFrame() override { jsWaitForFrame(); }
  void waitForInput() override { jsWaitForInput(); }
  void ended() override { jsEnded(); }
};

// What the page's script reaches through the exported functions below, which
// take no context: the one page this program runs in.
struct Page {
  PageHost host;
  Start start;
  std::unique_ptr<Session> session;
  Painter painter;
  int dirty[4] = {0, 0, 0, 0};

  void run() {
    session = std::make_unique<Session>(host);
    painter.invalidate();
    start(*session);
  }
};

Page& page() {
  static Page thePage;
  return thePage;
}

bool running() { return page().session && page().session->running(); }

}  // namespace

void runInPage(Start start) {
  page().start = std::move(start);
  page().run();
}

std::string pageFragment() {
  char* fragment = jsFragment();
  std::string text(fragment);
  std::free(fragment);
  return text;
}

}  // namespace console::web

using console::web::page;

extern "C" {

// A key event; 1 when it became a keystroke (the page then keeps it from
// the browser). Modifiers: 1 Ctrl, 2 Alt, 4 Shift, 8 Meta.
EMSCRIPTEN_KEEPALIVE int webKeyDown(const char* key, const char* code, int modifiers) {
  if (!console::web::running()) return 0;
  const console::web::KeyEvent event{key, code, (modifiers & 1) != 0, (modifiers & 2) != 0, (modifiers & 4) != 0,
                                     (modifiers & 8) != 0};
  const auto stroke = console::web::keyStrokeOf(event);
  if (!stroke) return 0;
  page().session->type({*stroke});
  return 1;
}

// Pasted text or text from an on-screen keyboard; 1 when it typed anything.
EMSCRIPTEN_KEEPALIVE int webText(const char* utf8) {
  if (!console::web::running()) return 0;
  const auto keys = console::web::keyStrokesOfText(utf8);
  page().session->type(keys);
  return keys.empty() ? 0 : 1;
}

// Paints the screen as it is at `milliseconds`. Returns how long until the
// picture changes by itself (the cursor or blinking), or -1 when it does not.
// webDirty() then holds the changed rectangle: x, y, width, height.
EMSCRIPTEN_KEEPALIVE double webPaint(double milliseconds) {
  console::web::Page& p = page();
  const console::web::Rect rect =
      p.session ? p.painter.paint(p.session->screen(), console::web::phaseAt(milliseconds)) : console::web::Rect{};
  p.dirty[0] = rect.x;
  p.dirty[1] = rect.y;
  p.dirty[2] = rect.width;
  p.dirty[3] = rect.height;
  if (!p.session || !console::web::Painter::animated(p.session->screen())) return -1;
  return console::web::untilPhaseChange(milliseconds);
}

EMSCRIPTEN_KEEPALIVE const int* webDirty() { return page().dirty; }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* webPixels() { return page().painter.pixels(); }
EMSCRIPTEN_KEEPALIVE int webWidth() { return console::web::Painter::kWidth; }
EMSCRIPTEN_KEEPALIVE int webHeight() { return console::web::Painter::kHeight; }

// Starts the program again, afresh.
EMSCRIPTEN_KEEPALIVE void webRestart() { page().run(); }

}  // extern "C"
