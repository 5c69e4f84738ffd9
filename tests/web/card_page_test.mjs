// The card's page in a real browser: Debian's chromium, headless, driven by
// playwright-core; the screen is read back from screenshots, or from the
// canvas where it must be read often. The page is opened from disk and,
// served from a small server on this machine, over http.
//
//   node tests/web/card_page_test.mjs build-web/card.html [build/card]
//
// The native card (build/card unless given) is run for the GIF it writes,
// which the page's must equal byte for byte.
//
// Exits 77 (skipped) when the page, the browser or playwright-core is not
// there.
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { createServer } from "node:http";
import { execFileSync } from "node:child_process";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import {
  PAGE_HEIGHT, PAGE_WIDTH, PALETTE, decodePng, loadFont, readScreen, rowText, codeOf, colourName,
} from "./canvas_reader.mjs";

const SKIP = 77;
const here = dirname(fileURLToPath(import.meta.url));
const pagePath = resolve(process.argv[2] ?? resolve(here, "../../build-web/card.html"));
const nativeCard = resolve(process.argv[3] ?? resolve(here, "../../build/card"));
const browserPath = ["/usr/bin/chromium", "/usr/bin/chromium-browser"].find(existsSync);
if (!existsSync(pagePath) || !browserPath) {
  console.log(`skipped: ${existsSync(pagePath) ? "no chromium" : "no page at " + pagePath}`);
  process.exit(SKIP);
}
let chromium;
try {
  ({ chromium } = await import("playwright-core"));
} catch {
  console.log("skipped: playwright-core is not installed (npm ci in tests/web)");
  process.exit(SKIP);
}
const font = loadFont(resolve(here, "../../console/raster/font/cp437_8x16.inc"));
const pageUrl = pathToFileURL(pagePath).href;

// The picture table: layer count, then per layer colour, glyph, first and
// last column, and for each column its first and last row.
const TABLE = [
  4,
  15, 178, 3, 35,
  6, 9, 5, 10, 4, 11, 3, 12, 3, 13, 2, 14, 2, 14, 1, 15, 1, 16, 1, 17, 1, 17, 2, 18, 2, 19, 3, 19,
  3, 20, 4, 21, 5, 22, 4, 21, 3, 20, 3, 19, 2, 19, 2, 18, 1, 17, 1, 17, 1, 16, 1, 15, 2, 14, 2, 14,
  3, 13, 3, 12, 4, 11, 5, 10, 6, 9,
  4, 219, 7, 31,
  7, 9, 6, 10, 5, 11, 4, 12, 4, 13, 4, 14, 4, 15, 5, 16, 5, 17, 6, 18, 6, 18, 7, 19, 8, 20, 7, 19,
  6, 18, 6, 18, 5, 17, 5, 16, 4, 15, 4, 14, 4, 13, 4, 12, 5, 11, 6, 10, 7, 9,
  13, 197, 12, 26,
  8, 10, 7, 11, 7, 12, 7, 13, 7, 14, 8, 15, 9, 16, 10, 17, 9, 16, 8, 15, 7, 14, 7, 13, 7, 12, 7, 11,
  8, 10,
  12, 3, 13, 25,
  9, 9, 8, 10, 8, 11, 9, 12, 10, 13, 10, 14, 11, 15, 10, 14, 10, 13, 9, 12, 8, 11, 8, 10, 9, 9,
];

// "row,column" -> { colour, code }, later layers over earlier ones.
function expectedHeart() {
  const cells = new Map();
  let at = 0;
  const next = () => TABLE[at++];
  for (let layers = next(); layers > 0; layers--) {
    const colour = next(), code = next(), first = next(), last = next();
    for (let column = first; column <= last; column++) {
      const top = next(), bottom = next();
      for (let row = top; row <= bottom; row++) cells.set(`${row},${column}`, { colour, code });
    }
  }
  if (at !== TABLE.length) throw new Error("picture table misread");
  return cells;
}
const HEART = expectedHeart();

let failures = 0;
function check(condition, what) {
  if (!condition) {
    failures++;
    console.log("FAIL: " + what);
  }
  return condition;
}

// The heart, cell for cell, and black all around it on rows 1-23.
function checkHeart(screen, label) {
  let wrong = 0;
  for (let row = 1; row <= 23; row++) {
    for (let column = 1; column <= 40; column++) {
      const cell = screen.rows[row - 1][column - 1];
      const want = HEART.get(`${row},${column}`);
      let ok;
      if (!want) ok = cell.solid === 0;                               // black around it
      else if (want.code === 219) ok = cell.solid === want.colour;   // full blocks fill their cells
      else ok = cell.code === want.code && cell.fg === want.colour && cell.bg === 0;
      if (!ok && wrong++ < 5) {
        console.log(`  ${label}: cell ${row},${column} is ${JSON.stringify(cell)}, wanted ` +
                    (want ? `code ${want.code} in ${colourName(want.colour)}` : "black"));
      }
    }
  }
  return check(wrong === 0, `${label}: the heart cell for cell (${wrong} cells wrong)`);
}

// Both captions centred in one bright colour; everything else on rows 24-25
// black. Returns that colour.
function checkCaptions(screen, first, second, label) {
  const colours = new Set();
  let wrong = 0;
  for (const [row, text] of [[24, first], [25, second]]) {
    const start = Math.max(1, roundHalfEven((40 - text.length) / 2));
    for (let column = 1; column <= 40; column++) {
      const cell = screen.rows[row - 1][column - 1];
      const ch = text[column - start];
      const inText = column >= start && column < start + text.length && ch !== " ";
      let ok;
      if (inText) {
        ok = cell.code === codeOf(ch) && cell.bg === 0;
        if (ok) colours.add(cell.fg);
      } else {
        ok = cell.solid === 0;
      }
      if (!ok && wrong++ < 3) console.log(`  ${label}: caption cell ${row},${column} is ${JSON.stringify(cell)}`);
    }
  }
  check(wrong === 0, `${label}: captions "${first}" and "${second}" in place (${wrong} cells wrong)`);
  const [colour] = colours;
  check(colours.size === 1 && colour >= 9 && colour <= 15,
        `${label}: both captions in one bright colour (saw ${[...colours].join(", ")})`);
  return colour;
}

function roundHalfEven(x) {
  const floor = Math.floor(x);
  if (x - floor !== 0.5) return Math.round(x);
  return floor % 2 === 0 ? floor : floor + 1;
}

async function canvasScale(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById("screen");
    const box = canvas.getBoundingClientRect();
    return { x: box.x, y: box.y, width: box.width, height: box.height, scale: box.width / canvas.width,
             dpr: window.devicePixelRatio };
  });
}

async function shot(page, columns) {
  const box = await canvasScale(page);
  const png = decodePng(await page.screenshot({ clip: { x: box.x, y: box.y, width: box.width, height: box.height } }));
  return readScreen(png, box.scale, columns, font);
}

async function waitFor(page, columns, test, what, timeout = 10000) {
  const until = Date.now() + timeout;
  for (;;) {
    let screen;
    try {
      screen = await shot(page, columns);
      if (test(screen)) return screen;
    } catch (error) {
      if (Date.now() > until) throw error;
    }
    if (Date.now() > until) {
      check(false, "timed out waiting for " + what);
      if (screen) for (let row = 1; row <= 25; row++) console.log("  |" + rowText(screen, row) + "|");
      return screen;
    }
    await page.waitForTimeout(50);
  }
}

// Row 8, column 7 is one of the red full blocks.
const heartShown = screen => screen.rows[7][6].solid === 4;

async function watchCaptions(page, first, second, label) {
  const colours = [];
  for (let i = 0; i < 6; i++) {
    const screen = await shot(page, 40);
    checkHeart(screen, `${label}, screenshot ${i + 1}`);
    colours.push(checkCaptions(screen, first, second, `${label}, screenshot ${i + 1}`));
    await page.waitForTimeout(70);
  }
  check(new Set(colours).size >= 2, `${label}: the captions change colour between screenshots (${colours.join(", ")})`);
}

// The page over http, and every request it makes with the answer it got.
const served = [];
const server = createServer((request, response) => {
  const path = new URL(request.url, "http://here").pathname;
  const status = path === "/card.html" ? 200 : 404;
  served.push({ path, status });
  response.writeHead(status, { "content-type": "text/html; charset=utf-8" });
  response.end(status === 200 ? readFileSync(pagePath) : "");
});
await new Promise(done => server.listen(0, "127.0.0.1", done));
const origin = `http://127.0.0.1:${server.address().port}`;
const httpUrl = origin + "/card.html";

// The generator's caption colours from the first pass on.
const CAPTION_COLOURS = [15, 10, 12, 9, 15, 9, 12, 15, 11, 14];
const ROMEO = "ROMEO,WILL YOU BE MY VALENTINE?";

const liveText = page => page.evaluate(() => document.getElementById("screen-news").innerText);
const ended = page => page.waitForSelector("#replay", { state: "visible", timeout: 5000 }).then(() => true, () => false);
const focused = page => page.evaluate(() => document.activeElement.id);
// The typing field as a screen reader finds it: a text box named so.
const fieldNamed = (page, name) => page.getByRole("textbox", { name, exact: true }).count().then(n => n === 1);

// Dispatches key events at the focused element; for each, whether a
// listener after the page's own found it prevented.
function preventedKeys(page, events) {
  return page.evaluate(events => {
    let prevented;
    const look = event => { prevented = event.defaultPrevented; };
    window.addEventListener("keydown", look);
    const seen = events.map(init => {
      prevented = undefined;
      document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { ...init, bubbles: true, cancelable: true }));
      return prevented;
    });
    window.removeEventListener("keydown", look);
    return seen;
  }, events);
}

const browser = await chromium.launch({ executablePath: browserPath, headless: true, args: ["--no-sandbox"] });
const errors = [];
async function newPage(context) {
  const page = await context.newPage();
  page.on("pageerror", error => errors.push(error.message));
  return page;
}
try {
  // Room for the picture at twice its size, and the bar under it.
  const context = await browser.newContext({ viewport: { width: 2 * PAGE_WIDTH + 40, height: 2 * PAGE_HEIGHT + 80 },
                                             deviceScaleFactor: 1, acceptDownloads: true });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin });

  // Typed, from disk: the title, the two replies, the heart, the flashing,
  // the end; what a screen reader is told on the way, and how often.
  {
    const page = await newPage(context);
    await page.addInitScript(() => {
      window.newsTimes = [];
      const inNews = node => (node.nodeType === 1 ? node : node.parentElement)?.closest("#screen-news");
      new MutationObserver(records => {
        if (records.some(record => inNews(record.target))) window.newsTimes.push(performance.now());
      }).observe(document, { subtree: true, childList: true, characterData: true });
    });
    await page.goto(pageUrl);
    const title = await waitFor(page, 40, s => rowText(s, 2).includes("COMPUTER VALENTINE'S CARD"), "the title");
    check(rowText(title, 2) === "    ♥ COMPUTER VALENTINE'S CARD ♥".padEnd(40), "typed: the title row: " + rowText(title, 2));
    check(rowText(title, 7).startsWith("WHO IS THE CARD TO? "), "typed: the first question");
    const box = await canvasScale(page);
    check(box.scale === 2, `typed: the canvas is scaled by a whole number (${box.scale})`);
    const news = await liveText(page);
    check(news.includes("♥ COMPUTER VALENTINE'S CARD ♥") && news.includes("WHO IS THE CARD TO?"),
          "typed: the live region has the title and the question: " + JSON.stringify(news));
    check(await page.getAttribute("#screen", "role") === "img" && (await page.getAttribute("#screen", "aria-label")).length > 0,
          "typed: the canvas is an image with a label");
    check(await fieldNamed(page, "WHO IS THE CARD TO?") && await focused(page) === "typing",
          "typed: the focused field is named by the first question");
    await page.keyboard.type("ROMEO");
    // Characters in a control code's place in code page 437 are no keys:
    // ♪ is not Enter, ← not Esc, ◘ not Backspace; nor is Alt-Left one.
    // A layout that has them reports them as keys; a paste or an on-screen
    // keyboard as text.
    await page.evaluate(() => {
      for (const key of ["♪", "←", "◘"]) {
        document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
      }
    });
    await page.keyboard.insertText("♪←◘");
    await page.keyboard.press("Alt+ArrowLeft");
    await page.waitForTimeout(100);
    const typed = await shot(page, 40);
    // The cursor's cell after the reply reads as a blank of either kind.
    check(rowText(typed, 7).replace(/[\0 ]+$/, "") === "WHO IS THE CARD TO? ROMEO",
          "typed: ♪ ← ◘ and Alt-Left leave the reply as it was: " + rowText(typed, 7));
    check(!(await liveText(page)).includes("ROMEO"), "typed: the echo is not announced");
    await page.keyboard.press("Enter");
    await waitFor(page, 40, s => rowText(s, 9).startsWith("WHO IS CARD FROM?"), "the second question");
    check(await fieldNamed(page, "WHO IS CARD FROM?"), "typed: the field is named by the second question");
    await page.keyboard.type("JULIET");
    await page.keyboard.press("Enter");
    await waitFor(page, 40, heartShown, "the heart");
    await watchCaptions(page, ROMEO, "LOVE, JULIET", "typed");
    await page.waitForFunction(() => document.getElementById("screen-news").innerText.includes("LOVE"), null,
                               { timeout: 2000 }).catch(() => {});
    check(await liveText(page) === ROMEO + "\nLOVE, JULIET", "typed: the live region has the captions: " +
          JSON.stringify(await liveText(page)));
    check(await page.isVisible("#save"), "typed: Save card is offered");
    check(!(await page.isVisible("#copy")) && !(await page.isVisible("#link")),
          "typed: no Copy link for a page on disk");
    check(!(await page.isVisible("#again")) && !(await page.isVisible("#replay")),
          "typed: neither See it again nor Make your own while a typed card runs");
    check(await page.isVisible("#calm"), "typed: Calm colours is offered during the captions");

    await page.keyboard.press("q");
    check(await ended(page), "typed: a key ends the card");
    await page.waitForFunction(() => document.getElementById("screen-news").innerText === "The card has ended.", null,
                               { timeout: 2000 }).catch(() => {});
    check(await liveText(page) === "The card has ended.", "typed: the end is announced, the captions no more: " +
          JSON.stringify(await liveText(page)));
    await page.waitForTimeout(1500);
    const times = await page.evaluate(() => window.newsTimes);
    // One change of the live region is a handful of mutations at once; an
    // observer sees it only once the program's task is done, up to some
    // tens of milliseconds late.
    const tellings = times.filter((t, i) => i === 0 || t - times[i - 1] > 50);
    const closest = Math.min(...tellings.slice(1).map((t, i) => t - tellings[i]));
    check(tellings.length >= 3 && closest >= 950,
          `typed: nothing is announced more than once a second (${tellings.length} tellings, ${closest.toFixed(0)} ms apart at least)`);
    check((await page.evaluate(() => document.getElementById("screen-news").innerText)) === "The card has ended.",
          "typed: the end is announced once, and stays the last thing said");
    const end = await shot(page, 80);
    // Only the cursor, shown again at the top left, may be lit.
    const lit = end.rows.flat().filter(cell => cell.solid !== 0 && !(cell.cursor && [0, 32, 255].includes(cell.code)));
    check(lit.length === 0, `typed: a key ends the card on a blank 80-column screen (${JSON.stringify(lit)})`);
    await page.close();
  }

  // Over http, while the card waits for the first reply: the browser's
  // shortcuts stay the browser's, the card's keys are kept from it, Ctrl-V
  // pastes; nothing asked of the server goes unanswered.
  {
    const page = await newPage(context);
    await page.goto(httpUrl);
    await waitFor(page, 40, s => rowText(s, 7).startsWith("WHO IS THE CARD TO?"), "the question over http");
    const browserKeys = [
      { key: "r", code: "KeyR", ctrlKey: true }, { key: "F5", code: "F5" }, { key: "f", code: "KeyF", ctrlKey: true },
      { key: "+", code: "Equal", ctrlKey: true, shiftKey: true }, { key: "=", code: "Equal", ctrlKey: true },
      { key: "-", code: "Minus", ctrlKey: true }, { key: "0", code: "Digit0", ctrlKey: true },
      { key: "v", code: "KeyV", ctrlKey: true }, { key: "Shift", code: "ShiftLeft", shiftKey: true },
    ];
    const left = await preventedKeys(page, browserKeys);
    check(left.every(prevented => prevented === false),
          "shortcuts: reload, find, zoom and paste are left to the browser: " +
          browserKeys.map((k, i) => `${k.ctrlKey ? "Ctrl+" : ""}${k.key} ${left[i]}`).join(", "));
    const cardKeys = [{ key: "x", code: "KeyX" }, { key: "Backspace", code: "Backspace" },
                      { key: "Escape", code: "Escape" }];
    const kept = await preventedKeys(page, cardKeys);
    check(kept.every(prevented => prevented === true), "shortcuts: letters, Backspace and Esc are the card's: " + kept);
    await page.evaluate(() => navigator.clipboard.writeText("ROMEO"));
    await page.keyboard.press("Control+V");
    await waitFor(page, 40, s => rowText(s, 7).replace(/[\0 ]+$/, "") === "WHO IS THE CARD TO? ROMEO", "the paste");
    const [enter] = await preventedKeys(page, [{ key: "Enter", code: "Enter" }]);
    check(enter === true, "shortcuts: Enter is the card's");
    await waitFor(page, 40, s => rowText(s, 9).startsWith("WHO IS CARD FROM?"), "the second question after the paste");
    const bad = served.filter(request => request.status !== 200);
    check(served.length > 0 && bad.length === 0, "http: every request answered: " + JSON.stringify(served));
    const head = await page.evaluate(() => ({
      description: document.querySelector('meta[name="description"]')?.content,
      ogTitle: document.querySelector('meta[property="og:title"]')?.content,
      ogDescription: document.querySelector('meta[property="og:description"]')?.content,
      theme: document.querySelector('meta[name="theme-color"]')?.content,
      icon: document.querySelector('link[rel="icon"]')?.href,
    }));
    check(head.description && head.ogTitle && head.ogDescription && head.theme === "#000000" &&
          head.icon?.startsWith("data:image/svg+xml,"), "http: description, Open Graph, theme and an inline icon: " +
          JSON.stringify(head).slice(0, 200));
    await page.close();
  }

  // A link over http: Copy link copies it and gives the keyboard back to
  // the card; so does a click in the link field.
  for (const [what, act, key] of [["Copy link", page => page.click("#copy"), "Escape"],
                                  ["the link field", page => page.click("#link"), "x"]]) {
    const page = await newPage(context);
    await page.goto(httpUrl + "#to=ROMEO&from=JULIET");
    await page.waitForSelector("#copy", { state: "visible" });
    await act(page);
    await page.waitForTimeout(100);
    if (what === "Copy link") {
      const copied = await page.evaluate(() => navigator.clipboard.readText());
      check(copied === httpUrl + "#to=ROMEO&from=JULIET", "copy: the link is on the clipboard: " + copied);
    }
    await page.keyboard.press(key);
    check(await ended(page), `focus: after a click on ${what}, ${key} ends the caption loop`);
    await page.close();
  }

  // Sent as a link: straight to the heart.
  {
    const page = await newPage(context);
    await page.goto(pageUrl + "#to=ROMEO&from=JULIET");
    await waitFor(page, 40, heartShown, "the heart from the link");
    await watchCaptions(page, ROMEO, "LOVE, JULIET", "link");
    // Another link in the same tab: that card, afresh.
    await page.evaluate(() => { location.hash = "#to=EVE&from=ADAM"; });
    await waitFor(page, 40, s => rowText(s, 24).includes("EVE,WILL"), "EVE's card after the fragment changed");
    await watchCaptions(page, "EVE,WILL YOU BE MY VALENTINE?", "LOVE, ADAM", "new fragment");
    await page.close();
  }

  // A link's names go through the line editor: the reply rules apply (the
  // quotes keep the comma), a line break in a name is no Enter, and a
  // character the editor does not take (u with diaeresis) is not typed; a
  // plus is a space, as URLSearchParams reads it.
  for (const [fragment, first, second] of [
    ["to=%22AN%0DN%2C%20LEE%22&from=J%C3%BCLIET", "ANN, LEE,WILL YOU BE MY VALENTINE?", "LOVE, JLIET"],
    ["to=ANN+LEE&from=BOB", "ANN LEE,WILL YOU BE MY VALENTINE?", "LOVE, BOB"],
  ]) {
    const page = await newPage(context);
    await page.goto(pageUrl + "#" + fragment);
    await waitFor(page, 40, heartShown, "the heart from #" + fragment);
    checkCaptions(await shot(page, 40), first, second, "#" + fragment);
    await page.close();
  }

  // A name too long for the card is refused as a typed one is, and the
  // link stops there: the reader answers the question again.
  {
    const page = await newPage(context);
    await page.goto(pageUrl + "#to=ABCDEFGHIJKLM&from=JULIET");
    await waitFor(page, 40, s => rowText(s, 9).startsWith("TOO LONG! TRY AGAIN."), "the refusal");
    await page.waitForTimeout(300);
    const screen = await shot(page, 40);
    check(rowText(screen, 11).replace(/[\0 ]+$/, "") === "WHO IS THE CARD TO?",
          "long link: the question is asked again, with nothing typed: " + rowText(screen, 11));
    check(!(await page.evaluate(() => document.getElementById("screen-text").innerText)).includes("JULIET"),
          "long link: JULIET is never typed");
    const news = await liveText(page);
    check(news.includes("TOO LONG! TRY AGAIN.") && news.endsWith("WHO IS THE CARD TO?"),
          "long link: the refusal and the question are announced: " + JSON.stringify(news));
    await page.close();
  }

  // Save card: a copy of the page with the names in it as data, which opens
  // on their card. Names that look like markup stay text.
  {
    const to = '"<&</script>', from = 'O"<b>&amp;</script>';
    const page = await newPage(context);
    await page.goto(httpUrl + "#to=" + encodeURIComponent(to) + "&from=" + encodeURIComponent(from));
    await page.waitForSelector("#save", { state: "visible" });
    const elements = () => page.evaluate(() => document.getElementsByTagName("*").length);
    const before = await elements();
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save")]);
    check(download.suggestedFilename() === "card-for-script.html", "save: the file's name: " + download.suggestedFilename());
    const savedPath = join(mkdtempSync(join(tmpdir(), "card-")), download.suggestedFilename());
    await download.saveAs(savedPath);
    const copy = await newPage(context);
    await copy.goto(pathToFileURL(savedPath).href);
    await waitFor(copy, 40, heartShown, "the heart in the saved copy");
    checkCaptions(await shot(copy, 40), "<&</script>,WILL YOU BE MY VALENTINE?", 'LOVE, O"<b>&amp;</script>', "saved copy");
    const after = await copy.evaluate(() => document.getElementsByTagName("*").length);
    check(after === before, `save: the copy has the page's elements and no more (${after}, ${before})`);
    const seen = await copy.evaluate(() => ({ bold: document.querySelectorAll("b").length, title: document.title,
                                              head: document.head.innerHTML }));
    check(seen.bold === 0 && seen.title === "Computer Valentine's Card" && !seen.head.includes("&lt;b&gt;") &&
          !seen.head.includes("O\""), "save: the names are in no title, tag or markup");
    check(!(await copy.isVisible("#copy")) && await copy.isVisible("#save"), "save: the copy on disk offers Save card only");
    const size = statSync(savedPath).size;
    check(Math.abs(size - readFileSync(pagePath).length) < 4096, `save: the copy is the whole page (${size} bytes)`);
    await copy.close();
    await page.close();
    rmSync(dirname(savedPath), { recursive: true, force: true });
  }

  // Save as GIF: the very file card --gif writes for the same names, made by
  // the same C++. Share hands the share sheet the GIF with the link where it
  // takes files, and the link alone elsewhere.
  {
    const page = await newPage(context);
    await page.addInitScript(() => {
      window.shared = [];
      window.sheetTakesFiles = true;
      navigator.canShare = data => window.sheetTakesFiles && Array.isArray(data.files);
      navigator.share = data => {
        window.shared.push({ url: data.url, files: (data.files || []).map(f => ({ name: f.name, type: f.type, size: f.size })) });
        return Promise.resolve();
      };
    });
    await page.goto(httpUrl + "#to=ROMEO&from=JULIET");
    await page.waitForSelector("#save-gif", { state: "visible" });
    const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save-gif")]);
    check(download.suggestedFilename() === "card-for-ROMEO.gif", "gif: the file's name: " + download.suggestedFilename());
    const gifPath = join(mkdtempSync(join(tmpdir(), "card-")), download.suggestedFilename());
    await download.saveAs(gifPath);
    const bytes = readFileSync(gifPath);
    check(bytes.subarray(0, 6).toString("latin1") === "GIF89a", "gif: the file is a GIF89a");
    if (existsSync(nativeCard)) {
      const native = execFileSync(nativeCard, ["--to", "ROMEO", "--from", "JULIET", "--gif", "-"]);
      check(Buffer.compare(bytes, native) === 0,
            `gif: the page's file is card --gif's, byte for byte (${bytes.length} and ${native.length} bytes)`);
    } else {
      check(false, "gif: no native card at " + nativeCard + " to compare the page's file with");
    }
    await page.click("#share");
    await page.waitForFunction(() => window.shared.length === 1);
    let shared = await page.evaluate(() => window.shared[0]);
    check(shared.url.endsWith("/card.html#to=ROMEO&from=JULIET") && shared.files.length === 1 &&
          shared.files[0].type === "image/gif" && shared.files[0].name === "card-for-ROMEO.gif" &&
          shared.files[0].size === bytes.length, "gif: Share hands over the link and the GIF: " + JSON.stringify(shared));
    await page.evaluate(() => { window.sheetTakesFiles = false; });
    await page.click("#share");
    await page.waitForFunction(() => window.shared.length === 2);
    shared = await page.evaluate(() => window.shared[1]);
    check(shared.url.endsWith("#to=ROMEO&from=JULIET") && shared.files.length === 0,
          "gif: a share sheet that takes no files gets the link alone: " + JSON.stringify(shared));
    await page.close();
    rmSync(dirname(gifPath), { recursive: true, force: true });
  }

  // Reduced motion: the captions change twice a second at most, every pass
  // in the generator's order, both captions in one colour; read from the
  // canvas 20 times a second for 3 s. Then motion is allowed again, live.
  {
    const slow = await browser.newContext({ viewport: { width: 1280, height: 800 }, reducedMotion: "reduce" });
    const page = await newPage(slow);
    await page.addInitScript(() => {
      // The caption rows' bright colours, as [row 24's, row 25's] sets.
      window.captionSamples = [];
      const timer = setInterval(() => {
        const canvas = document.getElementById("screen");
        if (!canvas || !canvas.width) return;
        const data = canvas.getContext("2d").getImageData(16, 16 + 23 * 16, 640, 32).data;
        const rows = [new Set(), new Set()];
        for (let i = 0; i < data.length; i += 4) {
          const rgb = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
          if (rgb !== 0) rows[Math.floor(i / 4 / 640) < 16 ? 0 : 1].add(rgb);
        }
        if (rows[0].size || window.captionSamples.length) {
          window.captionSamples.push({ time: performance.now(), rows: rows.map(set => [...set]) });
        }
        if (window.captionSamples.length && performance.now() - window.captionSamples[0].time > 3000) clearInterval(timer);
      }, 50);
    });
    await page.goto(pageUrl + "#to=ROMEO&from=JULIET");
    await page.waitForFunction(() => window.captionSamples.length && performance.now() - window.captionSamples[0].time > 3100,
                               null, { timeout: 10000 });
    const samples = await page.evaluate(() => window.captionSamples);
    const colourOf = rgb => PALETTE.indexOf(rgb);
    let oneColour = true;
    const seen = [];
    for (const sample of samples) {
      const [first, second] = sample.rows;
      if (first.length !== 1 || second.length !== 1 || first[0] !== second[0]) oneColour = false;
      const colour = colourOf(first[0]);
      if (seen.length === 0 || seen[seen.length - 1].colour !== colour) seen.push({ colour, time: sample.time });
    }
    check(samples.length >= 30, `reduced motion: read ${samples.length} times in 3 s`);
    check(oneColour, "reduced motion: both captions always in one colour");
    const colours = seen.map(change => change.colour);
    check(colours.join() === CAPTION_COLOURS.slice(0, colours.length).join() && colours.length >= 5,
          "reduced motion: every pass in the generator's order: " + colours.join(", "));
    const mostInASecond = Math.max(...seen.slice(1).map(change =>
      seen.slice(1).filter(other => other.time >= change.time && other.time < change.time + 1000).length));
    check(mostInASecond <= 3, `reduced motion: at most 3 changes in any second (${mostInASecond})`);
    const frames = () => page.evaluate(() => Module.consolePage.programFrames);
    const slowFrames = await frames();
    await page.emulateMedia({ reducedMotion: "no-preference" });
    await page.waitForTimeout(1000);
    const fastFrames = (await frames()) - slowFrames;
    check(fastFrames >= 10, `reduced motion: followed as it changes (${fastFrames} frames in the next second)`);
    await slow.close();
  }

  // Phones: the card fills most of the width; at a question a tap beside
  // the picture brings up the keyboard, and "Tap to type" shows until the
  // first key; a tap in the caption loop ends the card.
  for (const [width, height, density] of [[390, 844, 3], [360, 740, 2]]) {
    const phone = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: density,
                                             isMobile: true, hasTouch: true });
    const label = `phone ${width}x${height}@${density}`;
    const page = await newPage(phone);
    await page.goto(httpUrl);
    await page.waitForFunction(() => document.getElementById("screen-news").innerText.includes("WHO IS THE CARD TO?"));
    const box = await canvasScale(page);
    check(box.width >= 0.85 * width, `${label}: the card is ${(box.width / width * 100).toFixed(0)}% of the width`);
    check(await page.isVisible("#hint") && (await page.textContent("#hint")) === "Tap to type",
          `${label}: "Tap to type" shows at the first question`);
    await page.evaluate(() => document.activeElement.blur());
    // Beside the picture: the black above it.
    await page.touchscreen.tap(width / 2, Math.max(2, box.y / 2));
    check(await focused(page) === "typing", `${label}: a tap beside the picture focuses the typing field`);
    await page.touchscreen.tap(4, box.y + box.height / 2);
    check(await focused(page) === "typing", `${label}: another tap there keeps the focus`);
    const field = await page.evaluate(() => {
      const t = document.getElementById("typing");
      return [t.autocapitalize, t.getAttribute("autocomplete"), t.getAttribute("autocorrect"), t.spellcheck].join();
    });
    check(field === "characters,off,off,false", `${label}: the field asks for capitals, no corrections: ${field}`);
    await page.keyboard.insertText("R");
    await page.waitForTimeout(50);
    check(!(await page.isVisible("#hint")), `${label}: the hint goes at the first key`);
    await page.keyboard.insertText("OMEO\nJULIET\n");
    await page.waitForSelector("#save", { state: "visible" });
    await page.tap("#screen");
    check(await ended(page), `${label}: a tap in the caption loop ends the card`);
    await phone.close();
  }

  // A keyboard's composition and suggestions, as a phone's keyboard sends
  // them: each letter once, live; a suggestion that replaces the word
  // types what it adds; the space the keyboard adds after it is no part
  // of the reply, a space typed after a word typed letter by letter is.
  {
    const page = await newPage(context);
    await page.goto(pageUrl);
    await waitFor(page, 40, s => rowText(s, 7).startsWith("WHO IS THE CARD TO?"), "the question for composition");
    const cdp = await page.context().newCDPSession(page);
    const compose = text => cdp.send("Input.imeSetComposition", { text, selectionStart: text.length, selectionEnd: text.length });
    for (const text of ["R", "RO", "ROM"]) await compose(text);
    await waitFor(page, 40, s => rowText(s, 7).replace(/[\0 ]+$/, "") === "WHO IS THE CARD TO? ROM", "letters while composing");
    await compose("ROMEO");                           // the suggestion taken
    await cdp.send("Input.insertText", { text: "ROMEO" });
    await cdp.send("Input.insertText", { text: " " });  // the keyboard's own space
    await page.waitForTimeout(100);
    let screen = await shot(page, 40);
    check(rowText(screen, 7).replace(/[\0 ]+$/, "") === "WHO IS THE CARD TO? ROMEO",
          "composition: a suggestion gives its letters once, no space after: " + rowText(screen, 7));
    await page.keyboard.press("Enter");
    for (const text of ["A", "AN", "ANN"]) await compose(text);
    await cdp.send("Input.insertText", { text: "ANN" });
    await cdp.send("Input.insertText", { text: " " });
    for (const text of ["L", "LE", "LEX"]) await compose(text);
    await compose("LE");                              // Backspace while composing
    await compose("LEE");
    await cdp.send("Input.insertText", { text: "LEE" });
    await page.waitForTimeout(100);
    screen = await shot(page, 40);
    check(rowText(screen, 9).replace(/[\0 ]+$/, "") === "WHO IS CARD FROM? ANN LEE",
          "composition: a typed space stays, an erase while composing erases: " + rowText(screen, 9));
    await page.close();
  }

  // Every control inside the window, nothing to scroll sideways, no label
  // wrapped: on phones 320-412 px wide, upright and on their side, with
  // the share sheet and without, during the captions and after the end.
  for (const share of [false, true]) {
    for (const [width, height] of [[320, 568], [360, 740], [390, 844], [412, 915], [844, 390], [568, 320]]) {
      const phone = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 2, isMobile: true,
                                               hasTouch: true });
      const label = `bar at ${width}x${height}${share ? " with Share" : ""}`;
      const page = await newPage(phone);
      if (share) await page.addInitScript(() => { navigator.share = () => Promise.resolve(); });
      await page.goto(httpUrl + "#to=ROMEO&from=JULIET");
      await page.waitForSelector("#save", { state: "visible" });
      const outside = () => page.evaluate(() => {
        const wrong = [];
        const { innerWidth: w, innerHeight: h } = window;
        for (const e of document.querySelectorAll("#bar > *, #screen")) {
          if (e.hidden || getComputedStyle(e).display === "none") continue;
          const r = e.getBoundingClientRect();
          const wrapped = e instanceof HTMLButtonElement && r.height > 2 * parseFloat(getComputedStyle(e).fontSize) + 16;
          if (r.left < 0 || r.top < 0 || r.right > w + 0.5 || r.bottom > h + 0.5 || wrapped) {
            wrong.push(`${e.id} ${Math.round(r.left)}-${Math.round(r.right)} x ${Math.round(r.top)}-${Math.round(r.bottom)}`);
          }
        }
        if (document.documentElement.scrollWidth > w) wrong.push("scrolls sideways: " + document.documentElement.scrollWidth);
        return { wrong, shown: [...document.querySelectorAll("#bar > *")].filter(e => !e.hidden).map(e => e.id) };
      });
      let seen = await outside();
      check(seen.wrong.length === 0 && seen.shown.includes("share") === share && seen.shown.includes("calm"),
            `${label}, captions: every control inside the window (${seen.shown}): ${seen.wrong.join("; ")}`);
      await page.keyboard.press("q");
      await ended(page);
      seen = await outside();
      check(seen.wrong.length === 0 && seen.shown.includes("replay") && seen.shown.includes("again"),
            `${label}, the end: every control inside the window (${seen.shown}): ${seen.wrong.join("; ")}`);
      await phone.close();
    }
  }

  // The canvas follows the window and the pixel ratio: whole-number scales
  // at one device pixel a CSS pixel, centred.
  {
    const page = await newPage(context);
    await page.setViewportSize({ width: 3 * PAGE_WIDTH + 100, height: 3 * PAGE_HEIGHT + 100 });
    await page.goto(pageUrl);
    await waitFor(page, 40, s => rowText(s, 2).includes("COMPUTER"), "the title at three times");
    let box = await canvasScale(page);
    check(box.scale === 3, `resize: scale 3 in a large window (${box.scale})`);
    await page.setViewportSize({ width: PAGE_WIDTH + 300, height: 2 * PAGE_HEIGHT + 44 });
    await page.waitForTimeout(100);
    box = await canvasScale(page);
    check(box.scale === 1, `resize: scale 1 after the window shrank (${box.scale})`);
    check(Math.abs(box.x - 150) < 1, `resize: centred across (${box.x})`);
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.waitForTimeout(100);
    box = await canvasScale(page);
    check(box.scale === 1, `resize: a whole number at 1280x800 (${box.scale})`);
    // Another screen, of two device pixels a CSS pixel: the card keeps its
    // size on the page, crisp at two device pixels a pixel.
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Emulation.setDeviceMetricsOverride", { width: 1280, height: 800, deviceScaleFactor: 2, mobile: false });
    await page.waitForTimeout(200);
    box = await canvasScale(page);
    check(box.dpr === 2 && box.scale === 1, `resize: follows the pixel ratio, 2 device pixels a pixel (${box.scale} at ${box.dpr})`);
    await page.close();
  }

  // The browser's zoom, in a 1366x768 window: at 150% the card is larger,
  // sampled nearest; at 200% as large as the window lets it be; back at
  // 100% as it was. A zoom shrinks the page's CSS viewport by its factor.
  {
    const screen1366 = await browser.newContext({ viewport: { width: 1366, height: 768 } });
    const page = await newPage(screen1366);
    const cdp = await screen1366.newCDPSession(page);
    const zoom = factor => cdp.send("Emulation.setDeviceMetricsOverride", {
      width: Math.round(1366 / factor), height: Math.round(768 / factor), deviceScaleFactor: factor, mobile: false });
    await page.goto(pageUrl);
    await waitFor(page, 40, s => rowText(s, 2).includes("COMPUTER"), "the title before the zoom");
    const devicePixels = async () => {
      const box = await canvasScale(page);
      return { across: Math.round(box.width * box.dpr), down: Math.round(box.height * box.dpr),
               rendering: await page.evaluate(() => getComputedStyle(document.getElementById("screen")).imageRendering) };
    };
    const at100 = await devicePixels();
    await zoom(1.5);
    await page.waitForTimeout(200);
    const at150 = await devicePixels();
    await zoom(2);
    await page.waitForTimeout(200);
    const at200 = await devicePixels();
    await zoom(1);
    await page.waitForTimeout(200);
    const back = await devicePixels();
    check(at100.across === PAGE_WIDTH && at150.across === 1.5 * PAGE_WIDTH && at150.rendering === "pixelated",
          `zoom: 150% makes the card larger (${at100.across} to ${at150.across} device pixels, ${at150.rendering})`);
    check(at200.across > at150.across && at200.down <= 768 - 44 * 2, `zoom: 200% larger still, inside the window (${at200.across}x${at200.down})`);
    check(back.across === at100.across, `zoom: back at 100% as before (${back.across})`);
    await screen1366.close();
  }

  // Tab and Shift-Tab move the focus as on any page, at a question and
  // during the captions, and never end the card; the card takes the typing
  // again when the focus is back.
  {
    const page = await newPage(context);
    await page.goto(pageUrl);
    await waitFor(page, 40, s => rowText(s, 7).startsWith("WHO IS THE CARD TO?"), "the question before Tab");
    await page.keyboard.type("RO");
    const [tab] = await preventedKeys(page, [{ key: "Tab", code: "Tab" }]);
    check(tab === false, "tab: Tab at a question is left to the browser");
    await page.keyboard.press("Tab");
    check(await focused(page) !== "typing", "tab: Tab leaves the card at a question");
    await page.keyboard.press("Shift+Tab");
    check(await focused(page) === "typing", `tab: Shift-Tab comes back to the typing field (${await focused(page)})`);
    await page.keyboard.type("MEO");
    await page.keyboard.press("Enter");
    await page.keyboard.type("JULIET");
    await page.keyboard.press("Enter");
    await waitFor(page, 40, heartShown, "the heart before Tab");
    await page.keyboard.press("Tab");
    check(await focused(page) === "save", `tab: in the captions Tab goes to Save card (${await focused(page)})`);
    await page.keyboard.press("Shift+Tab");
    check(await focused(page) === "screen", `tab: Shift-Tab comes back to the card (${await focused(page)})`);
    await page.keyboard.press("Shift+Tab");
    check(await focused(page) !== "screen" && !(await page.isVisible("#replay")),
          `tab: Shift-Tab leaves the card backwards, and Tab and Shift-Tab did not end it (${await focused(page)})`);
    checkCaptions(await shot(page, 40), ROMEO, "LOVE, JULIET", "tab");
    await page.keyboard.press("x");
    check(await ended(page), "tab: a key ends the card once the focus is back");
    await page.close();
  }

  // See it again, and make your own: a link's card offers to make one's own
  // while it runs; once it has ended it is shown again, names and all, from
  // the heart; making one's own asks the questions with an empty link.
  {
    const page = await newPage(context);
    await page.goto(pageUrl + "#to=ROMEO&from=JULIET");
    await waitFor(page, 40, heartShown, "the heart before See it again");
    check(await page.isVisible("#again") && (await page.textContent("#again")) === "Make your own" &&
          !(await page.isVisible("#replay")), "again: a link's card offers Make your own during the captions");
    await page.keyboard.press("q");
    check(await ended(page) && (await page.textContent("#replay")) === "See it again", "again: See it again after the end");
    await page.click("#replay");
    await waitFor(page, 40, heartShown, "the heart seen again");
    checkCaptions(await shot(page, 40), ROMEO, "LOVE, JULIET", "seen again");
    check(!(await page.isVisible("#replay")) && await focused(page) === "screen",
          "again: the card runs again, with the keyboard");
    await page.keyboard.press("q");
    await ended(page);
    await page.click("#again");
    await waitFor(page, 40, s => rowText(s, 7).startsWith("WHO IS THE CARD TO?"), "the first question of one's own");
    check(await page.evaluate(() => location.hash) === "" && await focused(page) === "typing",
          "again: Make your own starts with an empty link, at the typing field");
    await page.keyboard.type("EVE\rADAM\r");
    await waitFor(page, 40, heartShown, "the heart of one's own card");
    checkCaptions(await shot(page, 40), "EVE,WILL YOU BE MY VALENTINE?", "LOVE, ADAM", "one's own");
    check(!(await page.isVisible("#again")), "again: one's own typed card does not offer Make your own while it runs");
    await page.keyboard.press("q");
    await ended(page);
    await page.click("#replay");
    await waitFor(page, 40, s => heartShown(s) && rowText(s, 24).includes("EVE,"), "one's own card seen again");
    // A reload shows the link's card, as it always has.
    await page.goto(pageUrl + "#to=ROMEO&from=JULIET");
    await page.reload();
    await waitFor(page, 40, s => heartShown(s) && rowText(s, 24).includes("ROMEO,"), "the link's card after a reload");
    await page.close();
  }

  // Calm colours, counted on the canvas at every display frame: the PC's
  // pace by default; at most three changes a second once asked for, the
  // card going on; remembered for the next card; "&calm" in a link calms
  // the card from the start, and the sender's link carries it.
  {
    const calmContext = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const changes = page => page.evaluate(ms => new Promise(done => {
      const canvas = document.getElementById("screen");
      const context = canvas.getContext("2d");
      const seen = [];
      const start = performance.now();
      const sample = now => {
        const data = context.getImageData(16, 16 + 23 * 16, 640, 16).data;
        let colour = 0;
        for (let i = 0; i < data.length && !colour; i += 4) colour = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        if (colour && (!seen.length || seen[seen.length - 1].colour !== colour)) seen.push({ colour, time: now });
        if (now - start < ms) requestAnimationFrame(sample);
        else done(seen);
      };
      requestAnimationFrame(sample);
    }), 3000);
    const mostInASecond = seen => Math.max(0, ...seen.slice(1).map(change =>
      seen.slice(1).filter(other => other.time >= change.time && other.time < change.time + 1000).length));
    const page = await newPage(calmContext);
    await page.goto(httpUrl + "#to=ROMEO&from=JULIET");
    await waitFor(page, 40, heartShown, "the heart before calm");
    const fast = await changes(page);
    check(mostInASecond(fast) > 20, `calm: by default the PC's pace (${mostInASecond(fast)} changes in a second)`);
    check(await page.getAttribute("#calm", "aria-pressed") === "false", "calm: off by default");
    await page.click("#calm");
    const slow = await changes(page);
    check(mostInASecond(slow) <= 3 && slow.length >= 4,
          `calm: at most 3 changes a second, still changing (${mostInASecond(slow)} at most, ${slow.length} in 3 s)`);
    check(!(await page.isVisible("#replay")) && await page.getAttribute("#calm", "aria-pressed") === "true",
          "calm: the card goes on, the control pressed");
    check((await page.inputValue("#link")).endsWith("#to=ROMEO&from=JULIET&calm"), "calm: the link offered carries it");
    await page.close();
    // The next card, typed, is calm too.
    const next = await newPage(calmContext);
    await next.goto(httpUrl);
    await waitFor(next, 40, s => rowText(s, 7).startsWith("WHO IS THE CARD TO?"), "the next card's question");
    await next.keyboard.type("EVE\rADAM\r");
    await waitFor(next, 40, heartShown, "the next card's heart");
    check(mostInASecond(await changes(next)) <= 3 && await next.getAttribute("#calm", "aria-pressed") === "true",
          "calm: remembered for the next card");
    await next.click("#calm");
    check(mostInASecond(await changes(next)) > 20, "calm: turned off again, the PC's pace");
    await calmContext.close();
    // Sent calm, to someone who never asked for it.
    const fresh = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    const sent = await newPage(fresh);
    await sent.goto(httpUrl + "#to=ROMEO&from=JULIET&calm");
    await waitFor(sent, 40, heartShown, "the calm link's heart");
    check(mostInASecond(await changes(sent)) <= 3, "calm: &calm in a link calms the card from the start");
    await fresh.close();
  }

  // Pasting at the first question: a paste with line breaks answers both
  // questions; 10 KB of one line is one reply, refused as too long; past
  // 64 K characters the rest is dropped, its Enter too.
  {
    const page = await newPage(context);
    const paste = text => page.evaluate(text => {
      const data = new DataTransfer();
      data.setData("text/plain", text);
      document.activeElement.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    }, text);
    for (const lineEnd of ["\n", "\r\n"]) {
      await page.goto(pageUrl);
      await waitFor(page, 40, s => rowText(s, 7).startsWith("WHO IS THE CARD TO?"), "the question before the paste");
      await paste(`ROMEO${lineEnd}JULIET${lineEnd}`);
      await waitFor(page, 40, heartShown, "the heart after pasting both names");
      checkCaptions(await shot(page, 40), ROMEO, "LOVE, JULIET", `paste with ${JSON.stringify(lineEnd)}`);
    }
    await page.goto(pageUrl);
    await waitFor(page, 40, s => rowText(s, 7).startsWith("WHO IS THE CARD TO?"), "the question before 10 KB");
    await paste("AB".repeat(5120) + "\n");
    await waitFor(page, 40, s => rowText(s, 14).startsWith("TOO LONG! TRY AGAIN.") ||
                                 [...Array(25).keys()].some(r => rowText(s, r + 1).startsWith("TOO LONG! TRY AGAIN.")),
                  "the refusal of a 10 KB reply");
    await page.keyboard.type("ROMEO\rJULIET\r");
    await waitFor(page, 40, heartShown, "the heart after a 10 KB paste");
    await page.goto(pageUrl);
    await waitFor(page, 40, s => rowText(s, 7).startsWith("WHO IS THE CARD TO?"), "the question before 70 K");
    await paste("A".repeat(70000) + "\n");
    await page.waitForTimeout(500);
    const text = await page.evaluate(() => document.getElementById("screen-text").innerText);
    check(!text.includes("TOO LONG") && !text.includes("FROM"), "paste: past 64 K characters the rest is dropped, its Enter too");
    await page.close();
  }

  // Reduced motion: the cursor does not blink; read at a question for 1 s.
  {
    const slow = await browser.newContext({ viewport: { width: 1280, height: 800 }, reducedMotion: "reduce" });
    const page = await newPage(slow);
    await page.goto(pageUrl);
    await waitFor(page, 40, s => rowText(s, 7).startsWith("WHO IS THE CARD TO?"), "the question under reduced motion");
    const cursor = await page.evaluate(() => new Promise(done => {
      const context = document.getElementById("screen").getContext("2d");
      const seen = new Set();
      const timer = setInterval(() => {
        // Column 21 of row 7, scan line 13: the underline cursor.
        const [r, g, b] = context.getImageData(16 + 20 * 16 + 8, 16 + 6 * 16 + 13, 1, 1).data;
        seen.add((r << 16) | (g << 8) | b);
      }, 40);
      setTimeout(() => { clearInterval(timer); done([...seen]); }, 1000);
    }));
    check(cursor.length === 1 && cursor[0] !== 0, `reduced motion: the cursor is shown and does not blink (${cursor})`);
    await slow.close();
  }

  // Enter and the key that ends the captions before the next animation
  // frame, with the frames held back: together in one go, or the key while
  // the program waits for its frame. The heart and a pass of the captions
  // are still painted before the end, which the next frame paints.
  for (const apart of [false, true]) {
    const label = apart ? "held frames, key apart" : "held frames, keys together";
    const page = await newPage(context);
    await page.addInitScript(() => {
      const held = [];
      window.requestAnimationFrame = callback => held.push(callback);
      window.heldFrames = () => held.length;
      window.releaseFrames = () => { for (const callback of held.splice(0)) callback(performance.now()); };
    });
    await page.goto(pageUrl);
    await waitFor(page, 40, s => rowText(s, 7).startsWith("WHO IS THE CARD TO?"), `${label}: the first question`);
    await page.keyboard.type("ROMEO");
    await page.keyboard.press("Enter");
    await page.keyboard.type("JULIET");
    await waitFor(page, 40, s => rowText(s, 9).includes("JULIET"), `${label}: the second reply`);
    if (apart) {
      await page.keyboard.press("Enter");
      await page.waitForFunction(() => window.heldFrames() > 0);
      await page.keyboard.press("q");
    } else {
      await page.evaluate(() => {
        for (const key of ["Enter", "q"]) {
          document.activeElement.dispatchEvent(new KeyboardEvent("keydown", { key, code: key === "q" ? "KeyQ" : key,
                                                                              bubbles: true, cancelable: true }));
        }
      });
    }
    check(await ended(page), `${label}: the card ends`);
    const screen = await waitFor(page, 40, heartShown, `${label}: the heart`, 3000);
    checkHeart(screen, label);
    checkCaptions(screen, ROMEO, "LOVE, JULIET", label);
    await page.evaluate(() => window.releaseFrames());
    await waitFor(page, 80, s => !heartShown(s) && rowText(s, 24).trim() === "", `${label}: the end screen`, 3000);
    await page.close();
  }

  check(errors.length === 0, "no script errors: " + errors.join("; "));
} catch (error) {
  check(false, "the checks stopped: " + (error.stack || error));
} finally {
  await browser.close();
  server.close();
}
console.log(failures === 0 ? "all browser checks passed" : `${failures} browser checks failed`);
process.exit(failures === 0 ? 0 : 1);
