#include "console/web/page.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>

#include "console/web/keys.h"

namespace console::web {
namespace {

using raster::Session;
using raster::TextMirror;

// clang-format off
EM_JS(void, jsShowNow, (), { Module.consolePage.showNow(); });
EM_ASYNC_JS(void, jsWaitForFrame, (), { await Module.consolePage.nextFrame(); });
EM_ASYNC_JS(void, jsWaitForInput, (), { await Module.consolePage.nextInput(); });
EM_JS(void, jsEnded, (), { Module.consolePage.ended(); });
EM_JS(void, jsTextChanged, (const char* rows, const char* announcement), {
  Module.consolePage.textChanged(UTF8ToString(rows), UTF8ToString(announcement));
});
EM_JS(double, jsAudioClock, (), { return Module.consolePage.audioClock(); });
EM_JS(void, jsPlayTone, (double hertz, double start, double seconds), {
  Module.consolePage.playTone(hertz, start, seconds);
});
EM_JS(char*, jsFragment, (), { return Module.consolePage.textForProgram(location.hash.replace(/^#/, "")); });
// clang-format on

// Lines as one text, a line feed between each two.
std::string joined(const auto& lines) {
  std::string text;
  bool first = true;
  for (const std::string& line : lines) {
    if (!first) text += '\n';
    first = false;
    text += line;
  }
  return text;
}

class PageHost final : public raster::Host {
 public:
  void showNow() override { jsShowNow(); }
  void waitForFrame() override { jsWaitForFrame(); }
  void waitForInput() override { jsWaitForInput(); }
  void ended() override { jsEnded(); }
  void textChanged(const TextMirror& mirror) override {
    jsTextChanged(joined(mirror.rows()).c_str(), joined(mirror.announcement()).c_str());
  }
  std::optional<double> audioClock() override {
    const double now = jsAudioClock();
    if (now < 0) return std::nullopt;
    return now;
  }
  void playTone(const raster::Tone& tone) override { jsPlayTone(tone.hertz, tone.start, tone.seconds); }
};

// What the page's script reaches through the exported functions below, which
// take no context: the one page this program runs in.
struct Page {
  PageHost host;
  Start start;
  std::unique_ptr<Session> session;
  int dirty[4] = {0, 0, 0, 0};
  // Where the script writes the text it passes in.
  std::string input;
  bool restartDue = false;

  // A fresh start asked for while a program runs ends that one first; the
  // new one starts here, once it has.
  void run() {
    do {
      restartDue = false;
      session = std::make_unique<Session>(host);
      start(*session);
    } while (restartDue);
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

std::string takeScriptText(char* text) {
  std::string taken(text);
  std::free(text);
  return taken;
}

std::string pageFragment() { return takeScriptText(jsFragment()); }

}  // namespace console::web

using console::web::page;

// Each of these returns at once, also while the program is suspended, so
// that the page can decide about an event while it is being dispatched.
extern "C" {

// Room for `bytes` bytes of text the script passes to the functions below.
EMSCRIPTEN_KEEPALIVE char* webInput(int bytes) {
  page().input.assign(static_cast<std::size_t>(bytes > 0 ? bytes : 1), '\0');
  return page().input.data();
}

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

// A tap or click on the screen; 1 when it was a keystroke.
EMSCRIPTEN_KEEPALIVE int webTap() { return console::web::running() && page().session->tap() ? 1 : 0; }

// Whether the program waits for typed keys (not polling between frames).
EMSCRIPTEN_KEEPALIVE int webWaitsForKeys() {
  return console::web::running() && !page().session->polling() ? 1 : 0;
}

// Paints the screen as it is at `milliseconds`. Returns how long until the
// picture changes by itself (the cursor or blinking), or -1 when it does not.
// webDirty() then holds the changed rectangle: x, y, width, height.
EMSCRIPTEN_KEEPALIVE double webPaint(double milliseconds) {
  console::web::Page& p = page();
  const console::raster::Painted painted = p.session ? p.session->paint(milliseconds) : console::raster::Painted{};
  p.dirty[0] = painted.changed.x;
  p.dirty[1] = painted.changed.y;
  p.dirty[2] = painted.changed.width;
  p.dirty[3] = painted.changed.height;
  return painted.untilChange.value_or(-1);
}

EMSCRIPTEN_KEEPALIVE const int* webDirty() { return page().dirty; }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* webPixels() {
  return page().session ? page().session->painter().pixels() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int webWidth() { return console::raster::Painter::kWidth; }
EMSCRIPTEN_KEEPALIVE int webHeight() { return console::raster::Painter::kHeight; }

// Starts the program again, afresh. A program still running is ended
// first: then this returns 1, and the page must wake it (end its wait) for
// the fresh start to follow.
EMSCRIPTEN_KEEPALIVE int webRestart() {
  console::web::Page& p = page();
  if (console::web::running()) {
    p.restartDue = true;
    p.session->abandon();
    return 1;
  }
  p.run();
  return 0;
}

}  // extern "C"
