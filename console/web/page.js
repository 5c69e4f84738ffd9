// The web platform's script, put in front of the program's own code: it
// paints the console's screen into the canvas, turns the page's key events
// and typed text into the program's input, and resumes the program when
// what it waits for (a display frame, a key) has come. It keeps a text
// mirror of the screen for screen readers and sounds the beep.
//
// It needs, in the page, a canvas with the id "screen" inside a positioned
// element that it fills, and a textarea with the id "typing" for on-screen
// keyboards. The page may set Module.onEnded, called when the program has
// ended, and calls Module.consolePage.restart() for a fresh start and
// .focus() to give the keyboard back to the program.
"use strict";
(function () {
  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d", { alpha: false });
  const typing = document.getElementById("typing");
  const stage = canvas.parentElement;
  // A program's frames under reduced motion: two a second (a flash at most
  // twice a second, under the three that WCAG 2.3.1 allows).
  const REDUCED_MOTION_FRAME_MS = 500;
  const reducedMotion = matchMedia("(prefers-reduced-motion: reduce)");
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
  if (!canvas.hasAttribute("tabindex")) canvas.tabIndex = -1;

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
      if (Module.onEnded) Module.onEnded();
    },
    textChanged(rows, announcement) {
      rows.split("\n").forEach((text, i) => {
        if (mirrorRows[i].textContent !== text) mirrorRows[i].textContent = text;
      });
      if (announcement) {
        live.replaceChildren(...announcement.split("\n").map(line => {
          const element = document.createElement("div");
          element.textContent = line;
          return element;
        }));
      }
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
    // Starts the program afresh; one still running is ended first.
    restart() {
      // After an abort nothing of the program is left to start: the page
      // starts afresh instead.
      if (aborted) location.reload();
      if (!ready) return;
      if (Module._webRestart()) wake();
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
  // REDUCED_MOTION_FRAME_MS after the last one while reduced motion is asked for.
  function programFrameDue(now) {
    return !reducedMotion.matches || now >= lastProgramFrame + REDUCED_MOTION_FRAME_MS - 1;
  }
  function scheduleProgramFrame() {
    clearTimeout(programFrameTimer);
    const wait = reducedMotion.matches ? lastProgramFrame + REDUCED_MOTION_FRAME_MS - performance.now() : 0;
    if (wait > 0) programFrameTimer = setTimeout(requestFrame, wait);
    else requestFrame();
  }
  // Followed as it changes: a frame waited for comes when the new setting says.
  reducedMotion.addEventListener("change", () => { if (frameWaiter) scheduleProgramFrame(); });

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
    const until = Module._webPaint(time);
    const dirty = Module._webDirty() >> 2;
    const [x, y, w, h] = [HEAP32[dirty], HEAP32[dirty + 1], HEAP32[dirty + 2], HEAP32[dirty + 3]];
    if (w > 0 && h > 0) {
      const pixels = new Uint8ClampedArray(HEAPU8.buffer, Module._webPixels(), width * height * 4);
      context.putImageData(new ImageData(pixels, width, height), 0, 0, x, y, w, h);
    }
    clearTimeout(phaseTimer);
    if (until >= 0) phaseTimer = setTimeout(requestFrame, Math.max(1, until));
  }

  // The largest whole number of device pixels a picture pixel that fits
  // keeps every pixel crisp. On a dense screen (two device pixels a CSS
  // pixel or more, as phones have) where that leaves the picture under 85%
  // of the room it could fill, it fills the room instead, each pixel
  // sampled nearest: the uneven widths that gives are too small to see
  // there, though not on a screen of one device pixel a CSS pixel, where
  // only a window smaller than the picture has it shrunk to fit.
  let fittedRatio = 0;
  function fit() {
    if (!width) return;
    const ratio = fittedRatio = window.devicePixelRatio || 1;
    const fitting = Math.min(stage.clientWidth * ratio / width, stage.clientHeight * ratio / height);
    let scale = Math.floor(fitting);
    if (scale < 1 || (ratio >= 2 && scale < 0.85 * fitting)) scale = fitting;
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

  function typeText(text) {
    if (ready && text && withText([text], Module._webText)) wake();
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
      wake();
    }
  });
  document.addEventListener("paste", event => {
    if (ownField(event.target)) return;
    event.preventDefault();
    typeText((event.clipboardData || window.clipboardData).getData("text"));
  });
  // An on-screen keyboard types into the hidden field; what lands there is
  // taken as typed text, and the field is emptied again.
  let composing = false;
  typing.addEventListener("compositionstart", () => { composing = true; });
  typing.addEventListener("compositionend", event => {
    composing = false;
    typing.value = "";
    typeText(event.data);
  });
  typing.addEventListener("input", event => {
    if (composing) return;
    if (event.inputType && event.inputType.startsWith("delete")) {
      if (ready && keyDown("Backspace", "Backspace", 0)) wake();
    } else if (event.inputType === "insertLineBreak" || event.inputType === "insertParagraph") {
      typeText("\r");
    } else {
      typeText(typing.value);
    }
    typing.value = "";
  });
  // A tap on the screen is a key to a program polling the keyboard (the
  // end of a caption loop); while it waits for typed keys, it brings up a
  // phone's keyboard.
  canvas.addEventListener("click", () => {
    if (ready && Module._webTap()) wake();
    else typing.focus({ preventScroll: true });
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
    typing.focus({ preventScroll: true });
    performance.mark("card-started");
  };
})();
