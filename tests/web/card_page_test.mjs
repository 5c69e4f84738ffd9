// The card's page in a real browser: Debian's chromium, headless, driven by
// playwright-core; everything is read back from screenshots.
//
//   node tests/web/card_page_test.mjs build-web/card.html
//
// Exits 77 (skipped) when the page, the browser or playwright-core is not
// there.
import { existsSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import {
  PAGE_HEIGHT, PAGE_WIDTH, decodePng, loadFont, readScreen, rowText, codeOf, colourName,
} from "./canvas_reader.mjs";

const SKIP = 77;
const here = dirname(fileURLToPath(import.meta.url));
const pagePath = resolve(process.argv[2] ?? resolve(here, "../../build-web/card.html"));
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
const font = loadFont(resolve(here, "../../console/web/font/cp437_8x16.inc"));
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

const browser = await chromium.launch({ executablePath: browserPath, headless: true, args: ["--no-sandbox"] });
try {
  // Room for the picture at twice its size, and the bar under it.
  const context = await browser.newContext({ viewport: { width: 2 * PAGE_WIDTH + 40, height: 2 * PAGE_HEIGHT + 80 },
                                             deviceScaleFactor: 1 });
  const errors = [];

  // Typed: the title, the two replies, the heart, the flashing, the end.
  {
    const page = await context.newPage();
    page.on("pageerror", error => errors.push(error.message));
    await page.goto(pageUrl);
    const title = await waitFor(page, 40, s => rowText(s, 2).includes("COMPUTER VALENTINE'S CARD"), "the title");
    check(rowText(title, 2) === "    ♥ COMPUTER VALENTINE'S CARD ♥".padEnd(40), "typed: the title row: " + rowText(title, 2));
    check(rowText(title, 7).startsWith("WHO IS THE CARD TO? "), "typed: the first question");
    const box = await canvasScale(page);
    check(box.scale === 2, `typed: the canvas is scaled by a whole number (${box.scale})`);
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
    await page.keyboard.press("Enter");
    await page.keyboard.type("JULIET");
    await page.keyboard.press("Enter");
    await waitFor(page, 40, heartShown, "the heart");
    await watchCaptions(page, "ROMEO,WILL YOU BE MY VALENTINE?", "LOVE, JULIET", "typed");
    check(await page.isVisible("#copy"), "typed: Copy link is offered");
    const link = await page.inputValue("#link");
    check(link === pageUrl + "#to=ROMEO&from=JULIET", "typed: the link is " + link);
    check(!(await page.isVisible("#again")), "typed: no Start again while the card runs");

    await page.keyboard.press("q");
    await page.waitForSelector("#again", { state: "visible", timeout: 5000 });
    const end = await shot(page, 80);
    // Only the cursor, shown again at the top left, may be lit.
    const lit = end.rows.flat().filter(cell => cell.solid !== 0 && !(cell.cursor && [0, 32, 255].includes(cell.code)));
    check(lit.length === 0, `typed: a key ends the card on a blank 80-column screen (${JSON.stringify(lit)})`);
    await page.close();
  }

  // Sent as a link: straight to the heart.
  {
    const page = await context.newPage();
    page.on("pageerror", error => errors.push(error.message));
    await page.goto(pageUrl + "#to=ROMEO&from=JULIET");
    await waitFor(page, 40, heartShown, "the heart from the link");
    await watchCaptions(page, "ROMEO,WILL YOU BE MY VALENTINE?", "LOVE, JULIET", "link");
    await page.close();
  }

  // A link's names go through the line editor: the reply rules apply (the
  // quotes keep the comma), a line break in a name is no Enter, and a
  // character the editor does not take (u with diaeresis) is not typed.
  {
    const page = await context.newPage();
    page.on("pageerror", error => errors.push(error.message));
    await page.goto(pageUrl + "#to=%22AN%0DN%2C%20LEE%22&from=J%C3%BCLIET");
    await waitFor(page, 40, heartShown, "the heart from the quoted link");
    checkCaptions(await shot(page, 40), "ANN, LEE,WILL YOU BE MY VALENTINE?", "LOVE, JLIET", "quoted link");
    await page.close();
  }

  // A name too long for the card is refused as a typed one is.
  {
    const page = await context.newPage();
    await page.goto(pageUrl + "#to=ABCDEFGHIJKLM&from=JULIET");
    const screen = await waitFor(page, 40, s => rowText(s, 9).startsWith("TOO LONG! TRY AGAIN."), "the refusal");
    check(rowText(screen, 11).startsWith("WHO IS THE CARD TO? "), "long link: the question is asked again");
    await page.close();
  }

  // The canvas follows the window: whole-number scales, centred.
  {
    const page = await context.newPage();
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
    await page.close();
  }

  check(errors.length === 0, "no script errors: " + errors.join("; "));
} finally {
  await browser.close();
}
console.log(failures === 0 ? "all browser checks passed" : `${failures} browser checks failed`);
process.exit(failures === 0 ? 0 : 1);
