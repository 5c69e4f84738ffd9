// The web platform's script, put in front of the program's own code: it
// paints the console's screen into the canvas, turns the page's key events
// and typed text into the program's input, and resumes the program when
// what it waits for (a display frame, a key) has come. It keeps a text
// mirror of the screen for screen readers and sounds the beep.
//
// It needs, in the page, a canvas with the id "screen" inside a positioned
// element that it fills, and a textarea with the id "typing" for on-screen
// keyboards. The page may set Module.onEnded, called when the program has
// ended, and calls Module.consolePage.restart() for a fresh start,
// .focus() to give the keyboard back to the program and .setCalm() to slow
// its frames. The stage tells the page's style what the program waits for
// (data-wait "keys" or "frames") and, once a key was typed, data-typed.
"use strict";
(function () {
  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d", { alpha: false });
  const typing = document.getElementById("typing");
  const stage = canvas.parentElement;
  // A program's frames under reduced motion: two a second (a flash at most
  // twice a second, under the three that WCAG 2.3.1 allows).
  const REDUCED_MOTION_FRAME_MS = 500;
  // Calm colours, asked for on the page: at most two and a half a second,
  // under the three that WCAG 2.3.1 allows, with room for a late frame.
  const CALM_FRAME_MS = 400;
  const reducedMotion = matchMedia("(prefers-reduced-motion: reduce)");
  // A paste or a keyboard's text past anything a program can use is
  // dropped rather than copied into its memory.
  const TEXT_LIMIT = 65536;
  // A screen reader is told what is new at most once a second.
  const NEWS_GAP_MS = 1000;
  let calm = false;
  let ready = false;
  let width = 0, height = 0;
  let frameRequested = false, phaseTimer = 0, programFrameTimer = 0, lastProgramFrame = -Infinity;
  let frameWaiter = null, inputWaiter = null;
  let audio = null;

  // The screen's text for screen readers, off the screen: one element a
  // row, and a polite live region with what is new.
  const offScreen = "position:absolute;left:0;top:0;width:1px;height:1px;overflow:hidden;" +
                    "clip-path:inset(50%);white-space:pre";
  const mirror = document.createElement("div");
  mirror.id = "screen-text";
  mirror.setAttribute("style", offScreen);
  mirror.setAttribute("role", "region");
  mirror.setAttribute("aria-label", "Text on the screen");
  const mirrorRows = Array.from({ length: 25 }, () => mirror.appendChild(document.createElement("div")));
  const live = document.createElement("div");
  live.id = "screen-news";
  live.setAttribute("style", offScreen);
  live.setAttribute("aria-live", "polite");
  stage.append(mirror, live);
  canvas.tabIndex = -1;

  // What a screen reader is told, no sooner than NEWS_GAP_MS after the
  // last: lines that come meanwhile are told together then, those still
  // on the screen. The page's own lines (`said`) are told whatever it shows.
  let news = [], lastNews = -Infinity, newsTimer = 0;
  function announce(lines, said = false) {
    news.push(...lines.map(text => ({ text, said })));
    const wait = lastNews + NEWS_GAP_MS - performance.now();
    if (wait <= 0) tellNews();
    else if (!newsTimer) newsTimer = setTimeout(tellNews, wait);
  }
  function tellNews() {
    newsTimer = 0;
    const shown = mirrorRows.map(row => row.textContent);
    const lines = news.filter(line => line.said || shown.some(row => row.includes(line.text)));
    news = [];
    if (!lines.length) return;
    live.replaceChildren(...lines.map(line => {
      const element = document.createElement("div");
      element.textContent = line.text;
      return element;
    }));
    lastNews = performance.now();
  }

  const consolePage = {
    // Counts for the benchmarks: frames painted, frames the program waited for.
    frames: 0, programFrames: 0,

    showNow() {
      if (!performance.getEntriesByName("card-first-key-wait").length) performance.mark("card-first-key-wait");
      paint(performance.now());
    },
    nextFrame() {
      return new Promise(resolve => { frameWaiter = resolve; scheduleProgramFrame(); });
    },
    nextInput() {
      return new Promise(resolve => { inputWaiter = resolve; });
    },
    ended() {
      requestFrame();
      followWait();
      // Told once: what the screen was left with (a run-time error's
      // report), then the end, instead of anything still to be told.
      news = [];
      announce(mirrorRows.map(row => row.textContent.trim()).filter(text => text));
      announce(["The card has ended."], true);
      if (Module.onEnded) Module.onEnded();
    },
    textChanged(rows, announcement) {
      rows.split("\n").forEach((text, i) => {
        if (mirrorRows[i].textContent !== text) mirrorRows[i].textContent = text;
      });
      if (announcement) announce(announcement.split("\n"));
    },
    // Seconds on the audio clock, or -1 while the page may not sound yet.
    audioClock() {
      if (!audio) return -1;
      if (audio.state === "suspended") audio.resume();
      return audio.state === "running" ? audio.currentTime : -1;
    },
    playTone(hertz, start, seconds) {
      // A square wave, as a PC's speaker sounds, not too loud.
      const tone = audio.createOscillator();
      const gain = audio.createGain();
      tone.type = "square";
      tone.frequency.value = hertz;
      gain.gain.value = 0.08;
      tone.connect(gain).connect(audio.destination);
      tone.start(start);
      tone.stop(start + seconds);
    },
    // Text handed to the program: a copy in its memory, which the program
    // frees (console::web::takeScriptText).
    textForProgram(text) {
      const size = lengthBytesUTF8(text) + 1;
      const at = _malloc(size);
      stringToUTF8(text, at, size);
      return at;
    },
    // A copy of `length` bytes of the program's memory from `pointer`.
    bytesOfProgram(pointer, length) {
      return HEAPU8.slice(pointer, pointer + length);
    },
    // Starts the program afresh; one still running is ended first.
    restart() {
      // After an abort nothing of the program is left to start: the page
      // starts afresh instead.
      if (aborted) location.reload();
      if (!ready) return;
      news = [];
      if (Module._webRestart()) wake();
    },
    // Calm colours: a program's frames no more often than CALM_FRAME_MS.
    setCalm(on) {
      calm = !!on;
      if (frameWaiter) scheduleProgramFrame();
    },
    // Gives the keyboard back to the program: the typing field while it
    // waits for typed keys (a phone then shows its keyboard), else the
    // screen itself.
    focus() {
      (ready && Module._webWaitsForKeys() ? typing : canvas).focus({ preventScroll: true });
    },
  };

  // Input wakes the program: a key ends a frame's wait at once, but never
  // before the picture the program finished is painted, so a pass typed
  // ahead of is still seen.
  function wake() {
    if (frameWaiter && !inputWaiter) paint(performance.now());
    const waiter = inputWaiter || frameWaiter;
    inputWaiter = frameWaiter = null;
    if (waiter) waiter();
  }

  function requestFrame() {
    if (frameRequested) return;
    frameRequested = true;
    requestAnimationFrame(frame);
  }

  // The program's next frame: the next display frame, no sooner than
  // REDUCED_MOTION_FRAME_MS after the last one while reduced motion is
  // asked for, CALM_FRAME_MS while calm colours are.
  function frameSpacing() {
    return Math.max(reducedMotion.matches ? REDUCED_MOTION_FRAME_MS : 0, calm ? CALM_FRAME_MS : 0);
  }
  function programFrameDue(now) {
    const spacing = frameSpacing();
    return !spacing || now >= lastProgramFrame + spacing - 1;
  }
  function scheduleProgramFrame() {
    clearTimeout(programFrameTimer);
    const spacing = frameSpacing();
    const wait = spacing ? lastProgramFrame + spacing - performance.now() : 0;
    if (wait > 0) programFrameTimer = setTimeout(requestFrame, wait);
    else requestFrame();
  }
  // Followed as it changes: a frame waited for comes when the new setting says.
  // The cursor too: it blinks only while motion is allowed.
  reducedMotion.addEventListener("change", () => {
    if (frameWaiter) scheduleProgramFrame();
    requestFrame();
  });

  function frame() {
    frameRequested = false;
    const now = performance.now();
    if (window.devicePixelRatio !== fittedRatio) fit();
    paint(now);
    consolePage.frames++;
    if (frameWaiter && programFrameDue(now)) {
      consolePage.programFrames++;
      lastProgramFrame = now;
      const waiter = frameWaiter;
      frameWaiter = null;
      waiter();
    }
  }

  // Paints what changed; a cursor or blinking text asks for the frame in
  // which it next changes.
  function paint(time) {
    followWait();
    // Under reduced motion nothing blinks: the picture stays as at 0.
    const still = reducedMotion.matches;
    const until = Module._webPaint(still ? 0 : time);
    const dirty = Module._webDirty() >> 2;
    const [x, y, w, h] = [HEAP32[dirty], HEAP32[dirty + 1], HEAP32[dirty + 2], HEAP32[dirty + 3]];
    if (w > 0 && h > 0) {
      const pixels = new Uint8ClampedArray(HEAPU8.buffer, Module._webPixels(), width * height * 4);
      context.putImageData(new ImageData(pixels, width, height), 0, 0, x, y, w, h);
    }
    clearTimeout(phaseTimer);
    if (until >= 0 && !still) phaseTimer = setTimeout(requestFrame, Math.max(1, until));
  }

  // While the program waits for typed keys the typing field is the card's
  // one stop for Tab and covers the stage, so that a tap anywhere on it
  // brings up a phone's keyboard; while it polls between frames, the
  // screen is, and a phone's keyboard goes away.
  let waitsForKeys = null;
  function followWait() {
    const keys = ready && Module._webWaitsForKeys() === 1;
    if (keys === waitsForKeys) return;
    waitsForKeys = keys;
    stage.dataset.wait = keys ? "keys" : "frames";
    typing.tabIndex = keys ? 0 : -1;
    canvas.tabIndex = keys ? -1 : 0;
    if (keys && document.activeElement === canvas) typing.focus({ preventScroll: true });
    if (!keys && document.activeElement === typing) canvas.focus({ preventScroll: true });
  }
  canvas.addEventListener("focus", () => { if (waitsForKeys) typing.focus({ preventScroll: true }); });

  // The largest whole number of device pixels a picture pixel that fits
  // keeps every pixel crisp. On a dense screen (two device pixels a CSS
  // pixel or more, as phones have) where that leaves the picture under 85%
  // of the room it could fill, it fills the room instead, each pixel
  // sampled nearest: the uneven widths that gives are too small to see
  // there, though not on a screen of one device pixel a CSS pixel, where
  // only a window smaller than the picture has it shrunk to fit.
  // That size is chosen at the pixel ratio the window is resized at. A new
  // ratio (the browser's zoom, another screen) keeps the card's size in CSS
  // pixels, as the rest of a page is zoomed, up to the room there is: a
  // whole number of device pixels where that gives one, else sampled
  // nearest.
  let fittedRatio = 0, chosenRatio = 0, cssScale = 0;
  function fit() {
    if (!width) return;
    const ratio = fittedRatio = window.devicePixelRatio || 1;
    const fitting = Math.min(stage.clientWidth * ratio / width, stage.clientHeight * ratio / height);
    let scale;
    if (chosenRatio && ratio !== chosenRatio) {
      scale = Math.min(cssScale * ratio, fitting);
      if (Math.abs(scale - Math.round(scale)) < 0.01) scale = Math.round(scale);
    } else {
      scale = Math.floor(fitting);
      if (scale < 1 || (ratio >= 2 && scale < 0.85 * fitting)) scale = fitting;
      chosenRatio = ratio;
      cssScale = scale / ratio;
    }
    const cssWidth = width * scale / ratio, cssHeight = height * scale / ratio;
    canvas.style.width = cssWidth + "px";
    canvas.style.height = cssHeight + "px";
    canvas.style.left = Math.round((stage.clientWidth - cssWidth) / 2 * ratio) / ratio + "px";
    canvas.style.top = Math.round((stage.clientHeight - cssHeight) / 2 * ratio) / ratio + "px";
    canvas.style.imageRendering = "pixelated";
  }
  // The pixel ratio changes with the browser's zoom and on a move to
  // another screen, without a resize of the page's box; each painted frame
  // looks too, for a change no event told of.
  function followPixelRatio() {
    matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`)
      .addEventListener("change", () => { fit(); followPixelRatio(); }, { once: true });
  }
  new ResizeObserver(fit).observe(stage);
  followPixelRatio();

  // Calls a function of the program with text arguments, written into the
  // program's input buffer.
  function withText(strings, call) {
    const sizes = strings.map(text => lengthBytesUTF8(text) + 1);
    let at = Module._webInput(sizes.reduce((sum, size) => sum + size, 0));
    const pointers = strings.map((text, i) => {
      const pointer = at;
      stringToUTF8(text, pointer, sizes[i]);
      at += sizes[i];
      return pointer;
    });
    return call(...pointers);
  }

  function modifiers(event) {
    return (event.ctrlKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.shiftKey ? 4 : 0) | (event.metaKey ? 8 : 0);
  }

  function keyDown(key, code, held) {
    return withText([key, code], (keyText, codeText) => Module._webKeyDown(keyText, codeText, held));
  }

  // The first key the program took: a page may stop telling how to type.
  function took() {
    if (!("typed" in stage.dataset)) stage.dataset.typed = "";
  }

  function typeText(text) {
    if (!ready || !text) return;
    if (text.length > TEXT_LIMIT) {
      // Cut between characters, never inside a surrogate pair.
      const end = /[\uD800-\uDBFF]/.test(text[TEXT_LIMIT - 1]) ? TEXT_LIMIT - 1 : TEXT_LIMIT;
      text = text.slice(0, end);
    }
    if (withText([text], Module._webText)) {
      took();
      wake();
    }
  }

  function pressKey(key) {
    if (ready && keyDown(key, key, 0)) {
      took();
      wake();
    }
  }

  // Keys a control of the page's own keeps: a button its Tab, Space and
  // Enter; a field its Tab, the keys that move in it, and its shortcuts
  // (copy, select all). Every other key reaches the program.
  const FIELD_KEYS = ["Tab", "ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End"];
  function keptByControl(event) {
    const target = event.target;
    if (target === typing) return false;
    if (target instanceof HTMLButtonElement || target instanceof HTMLAnchorElement) {
      return event.key === "Tab" || event.key === " " || event.key === "Enter";
    }
    if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement ||
        target instanceof HTMLSelectElement || target.isContentEditable) {
      return FIELD_KEYS.includes(event.key) || event.ctrlKey || event.metaKey;
    }
    return false;
  }
  function ownField(target) {
    return target !== typing && (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement);
  }

  // Decided while the event is dispatched, from the key alone: a key the
  // program takes is kept from the browser; the browser's own shortcuts
  // (reload, zoom, find, tabs, paste) are left to it.
  document.addEventListener("keydown", event => {
    if (!ready || keptByControl(event)) return;
    if (event.isComposing || event.key === "Process" || event.key === "Unidentified") return;
    if (keyDown(event.key, event.code, modifiers(event))) {
      event.preventDefault();
      afterSuggestion = false;
      took();
      wake();
    }
  });
  document.addEventListener("paste", event => {
    if (ownField(event.target)) return;
    event.preventDefault();
    typeText((event.clipboardData || window.clipboardData).getData("text"));
    afterSuggestion = false;
  });
  // An on-screen keyboard types into the field. What the field's text
  // gains is typed, and what it loses erased, so that a word being
  // composed, or replaced by a suggestion, gives each of its letters once.
  // The field is emptied between words; a word stays while it is composed.
  let fieldText = "";  // the field's text as the program has been given it
  let composing = false, suggesting = false, afterSuggestion = false;
  function takeField(event) {
    const now = [...typing.value], before = [...fieldText];
    let same = 0;
    while (same < now.length && same < before.length && now[same] === before[same]) same++;
    let erase = before.length - same;
    let added = now.slice(same).join("");
    // An erase in an empty field is the program's, of its reply.
    if (!erase && !added && event && event.inputType && event.inputType.startsWith("delete")) erase = 1;
    // A suggestion replaces the word, or adds more than one letter.
    if (composing && (erase || now.length - same > 1)) suggesting = true;
    else if (composing && added) suggesting = false;
    // The space a keyboard adds by itself after a suggested word is not
    // the reader's.
    if ((erase || added) && !composing) {
      if (afterSuggestion && added === " ") added = "";
      afterSuggestion = false;
    }
    fieldText = typing.value;
    for (let i = 0; i < erase; i++) pressKey("Backspace");
    typeText(added);
  }
  function emptyField() {
    if (composing) return;
    typing.value = fieldText = "";
  }
  typing.addEventListener("compositionstart", () => {
    composing = true;
    suggesting = afterSuggestion = false;
  });
  typing.addEventListener("compositionend", () => {
    takeField(null);
    composing = false;
    afterSuggestion = suggesting;
    // Some browsers report the composed text once more after the end: it
    // is in the field still, so it is nothing new.
    setTimeout(emptyField);
  });
  typing.addEventListener("input", event => {
    if (event.isComposing) composing = true;
    takeField(event);
    if (!event.isComposing) emptyField();
  });
  // A tap on the stage is a key to a program polling the keyboard (the end
  // of a caption loop); while it waits for typed keys, it brings up a
  // phone's keyboard (the typing field covers the stage then, so the tap
  // is on the field itself, as some phones need).
  stage.addEventListener("click", () => {
    if (ready && Module._webTap()) wake();
    else if (waitsForKeys) typing.focus({ preventScroll: true });
  });

  // A browser lets a page sound only after the person has pressed or
  // touched something; the audio starts with the first such gesture.
  function startAudio() {
    if (audio) {
      if (audio.state === "suspended") audio.resume();
      return;
    }
    if (!window.AudioContext) return;
    try {
      audio = new AudioContext();
    } catch (error) {
      audio = null;
    }
  }
  for (const type of ["pointerdown", "pointerup", "keydown", "touchend"]) {
    document.addEventListener(type, startAudio, { capture: true, passive: true });
  }

  // The program cannot go on where nothing in it could report why (memory
  // gone in the middle of a step): the screen says so in a line, as a
  // terminal is left with one, and the page offers a fresh start.
  let aborted = false;
  Module.onAbort = () => {
    aborted = true;
    ready = false;
    frameWaiter = inputWaiter = null;
    clearTimeout(phaseTimer);
    clearTimeout(programFrameTimer);
    const line = "Out of memory: the card has stopped.";
    if (width) {
      context.fillStyle = "#000";
      context.fillRect(0, 0, width, height);
      context.fillStyle = "#aaa";
      context.font = "16px monospace";
      context.fillText(line, 16, 29);
    }
    mirrorRows.forEach((row, i) => { row.textContent = i === 0 ? line : ""; });
    live.textContent = line;
    if (Module.onEnded) Module.onEnded();
  };

  Module.consolePage = consolePage;
  Module.onRuntimeInitialized = function () {
    width = Module._webWidth();
    height = Module._webHeight();
    canvas.width = width;
    canvas.height = height;
    ready = true;
    fit();
    followWait();
    typing.focus({ preventScroll: true });
    performance.mark("card-started");
  };
})();
