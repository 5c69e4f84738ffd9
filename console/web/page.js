// The web platform's script, put in front of the program's own code: it
// paints the console's screen into the canvas, turns the page's key events
// and typed text into the program's input, and resumes the program when
// what it waits for (a display frame, a key) has come. It needs, in the
// page, a canvas with the id "screen" inside a positioned element that it
// fills, and a textarea with the id "typing" for on-screen keyboards. The
// page may set Module.onEnded, called when the program has ended.
"use strict";
(function () {
  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d", { alpha: false });
  const typing = document.getElementById("typing");
  let width = 0, height = 0;
  let frameRequested = false, phaseTimer = 0;
  let frameWaiter = null, inputWaiter = null;

  const consolePage = {
    // Counts for the benchmarks: frames painted, frames the program waited for.
    frames: 0, programFrames: 0,

    showNow() {
      if (!performance.getEntriesByName("card-first-key-wait").length) performance.mark("card-first-key-wait");
      paint(performance.now());
    },
    nextFrame() {
      return new Promise(resolve => { frameWaiter = resolve; requestFrame(); });
    },
    nextInput() {
      return new Promise(resolve => { inputWaiter = resolve; });
    },
    ended() {
      requestFrame();
      if (Module.onEnded) Module.onEnded();
    },
    // Starts the program afresh.
    restart() {
      typing.focus();
      Module.ccall("webRestart", null, [], [], { async: true });
    },
  };

  // Input wakes the program: a key ends a frame's wait at once.
  function wake() {
    const waiter = inputWaiter || frameWaiter;
    inputWaiter = frameWaiter = null;
    if (waiter) waiter();
  }

  function requestFrame() {
    if (frameRequested) return;
    frameRequested = true;
    requestAnimationFrame(frame);
  }

  function frame() {
    frameRequested = false;
    paint(performance.now());
    consolePage.frames++;
    if (frameWaiter) {
      consolePage.programFrames++;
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

  // Whole-number scales in device pixels keep every pixel crisp; a window
  // smaller than the picture gets it shrunk to fit.
  function fit() {
    const stage = canvas.parentElement;
    const ratio = window.devicePixelRatio || 1;
    const room = [stage.clientWidth * ratio, stage.clientHeight * ratio];
    let scale = Math.floor(Math.min(room[0] / width, room[1] / height));
    if (scale < 1) scale = Math.min(room[0] / width, room[1] / height);
    const cssWidth = width * scale / ratio, cssHeight = height * scale / ratio;
    canvas.style.width = cssWidth + "px";
    canvas.style.height = cssHeight + "px";
    canvas.style.left = Math.round((stage.clientWidth - cssWidth) / 2 * ratio) / ratio + "px";
    canvas.style.top = Math.round((stage.clientHeight - cssHeight) / 2 * ratio) / ratio + "px";
  }

  function modifiers(event) {
    return (event.ctrlKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.shiftKey ? 4 : 0) | (event.metaKey ? 8 : 0);
  }

  function typeText(text) {
    if (text && Module.ccall("webText", "number", ["string"], [text])) wake();
  }

  // A field or button of the page's own keeps its keys.
  function ownControl(target) {
    return target !== typing && (target instanceof HTMLInputElement || target instanceof HTMLButtonElement);
  }

  document.addEventListener("keydown", event => {
    if (ownControl(event.target)) return;
    if (event.isComposing || event.key === "Process" || event.key === "Unidentified") return;
    if (Module.ccall("webKeyDown", "number", ["string", "string", "number"],
                     [event.key, event.code, modifiers(event)])) {
      event.preventDefault();
      wake();
    }
  });
  document.addEventListener("paste", event => {
    if (ownControl(event.target)) return;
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
      if (Module.ccall("webKeyDown", "number", ["string", "string", "number"], ["Backspace", "Backspace", 0])) wake();
    } else if (event.inputType === "insertLineBreak" || event.inputType === "insertParagraph") {
      typeText("\r");
    } else {
      typeText(typing.value);
    }
    typing.value = "";
  });
  canvas.addEventListener("click", () => typing.focus());
  window.addEventListener("resize", fit);

  Module.consolePage = consolePage;
  Module.onRuntimeInitialized = function () {
    width = Module._webWidth();
    height = Module._webHeight();
    canvas.width = width;
    canvas.height = height;
    fit();
    typing.focus();
    performance.mark("card-started");
  };
})();
