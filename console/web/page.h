// The web platform's side of a page (built with emscripten only): the
// functions the page's script calls (keys, text, painting, a fresh start)
// and the raster session's host, which suspends the program while it
// waits. console/web/page.js is the script's half.
#pragma once

#include <functional>
#include <string>

#include "console/raster/session.h"

namespace console::web {

// Runs one program under the session it is given; gives its exit status.
using Start = std::function<int(raster::Session& session)>;

// Runs `start` now, and again each time the page asks for a fresh start.
void runInPage(Start start);

// Text the page's script made for the program (consolePage.textForProgram
// in page.js), as a string; the script's copy is freed.
std::string takeScriptText(char* text);

// The page address's fragment, without its '#'.
std::string pageFragment();

}  // namespace console::web
