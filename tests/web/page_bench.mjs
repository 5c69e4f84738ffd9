// Benchmarks of the card's page in headless chromium: page size, time to the
// title, CPU and frames while the captions flash (also with reduced motion
// asked for), and for comparison two pages that only animate: one that
// updates a caption-sized strip of a canvas each display frame, one with an
// empty animation-frame loop. Medians of three runs.
//
//   node tests/web/page_bench.mjs build-web/card.html
import { readFileSync, readdirSync, statSync } from "node:fs";
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const pagePath = resolve(process.argv[2] ?? "build-web/card.html");
const url = pathToFileURL(pagePath).href;
const TICKS = 100;  // clock ticks a second for /proc times
const WATCH_MS = 5000;

// The comparison pages: a 672x32 strip of the canvas changed in every
// animation frame, and nothing done in every animation frame.
const stripPage = "data:text/html," + encodeURIComponent(`<body style="margin:0;background:#000">
<canvas id="c" width="672" height="432" style="width:1344px;height:864px;image-rendering:pixelated"></canvas><script>
const g = document.getElementById("c").getContext("2d", { alpha: false }); let n = 0;
const strip = new ImageData(672, 32);
(function f() { strip.data.fill(n++ % 2 ? 255 : 80); g.putImageData(strip, 0, 384); requestAnimationFrame(f); })();
</script>`);
const emptyLoop = "data:text/html," + encodeURIComponent(`<script>(function f() { requestAnimationFrame(f); })();</script>`);

// CPU seconds of all descendants of a process (the browser's processes).
function treeCpu(root) {
  const stats = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const text = readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
      stats.set(Number(name), { parent: Number(fields[1]), cpu: (Number(fields[11]) + Number(fields[12])) / TICKS });
    } catch { /* gone */ }
  }
  let total = 0;
  const inTree = pid => { for (let p = stats.get(pid)?.parent ?? 0; p > 1; p = stats.get(p)?.parent ?? 0) if (p === root) return true; return false; };
  for (const [pid, s] of stats) if (inTree(pid)) total += s.cpu;
  return total;
}

// CPU of the renderer's main thread, of its script and of all processes,
// and the program's frames a second, over WATCH_MS once `ready` is done.
async function watch(browser, address, ready, options = {}) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 960 }, ...options });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable");
  await page.goto(address);
  await ready(page);
  await page.waitForTimeout(500);
  const metrics = async () => Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map(m => [m.name, m.value]));
  const frames = () => page.evaluate(() => window.Module?.consolePage?.programFrames ?? 0);
  const before = { m: await metrics(), cpu: treeCpu(process.pid), t: Date.now(), frames: await frames() };
  await page.waitForTimeout(WATCH_MS);
  const after = { m: await metrics(), cpu: treeCpu(process.pid), t: Date.now(), frames: await frames() };
  const seconds = (after.t - before.t) / 1000;
  await context.close();
  return {
    mainThread: (after.m.TaskDuration - before.m.TaskDuration) / seconds * 100,
    script: (after.m.ScriptDuration - before.m.ScriptDuration) / seconds * 100,
    processes: (after.cpu - before.cpu) / seconds * 100,
    fps: (after.frames - before.frames) / seconds,
  };
}

const captions = page => page.waitForSelector("#save", { state: "visible" });
const nothing = async () => {};

async function once(browser) {
  const card = await watch(browser, url + "#to=ROMEO&from=JULIET", captions);
  const reduced = await watch(browser, url + "#to=ROMEO&from=JULIET", captions, { reducedMotion: "reduce" });
  const strip = await watch(browser, stripPage, nothing);
  const empty = await watch(browser, emptyLoop, nothing);

  // Time to the title: a fresh page, from navigation to the first wait for a
  // key, when the title and the first question are painted.
  const fresh = await browser.newPage();
  await fresh.goto(url);
  await fresh.waitForFunction(() => performance.getEntriesByName("card-first-key-wait").length > 0);
  const title = await fresh.evaluate(() => performance.getEntriesByName("card-first-key-wait")[0].startTime);
  await fresh.close();
  return { card, reduced, strip, empty, title };
}

const median = values => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const runs = [];
for (let i = 0; i < 3; i++) {
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox"] });
  runs.push(await once(browser));
  await browser.close();
}
const m = (which, key) => median(runs.map(r => (key ? r[which][key] : r[which])));
console.log(`page size                         ${statSync(pagePath).size} bytes`);
console.log(`open to title (first key wait)    ${m("title").toFixed(0)} ms`);
console.log(`caption frames per second         ${m("card", "fps").toFixed(1)}`);
console.log(`  with reduced motion             ${m("reduced", "fps").toFixed(1)}`);
console.log(`renderer main thread busy         ${m("card", "mainThread").toFixed(1)} % (script ${m("card", "script").toFixed(1)} %)`);
console.log(`all browser processes, CPU        ${m("card", "processes").toFixed(1)} % of one core`);
console.log(`  with reduced motion             ${m("reduced", "mainThread").toFixed(1)} % main thread, ` +
            `${m("reduced", "processes").toFixed(1)} % all processes`);
console.log(`a canvas strip each frame         ${m("strip", "mainThread").toFixed(1)} % main thread, ` +
            `${m("strip", "processes").toFixed(1)} % all processes`);
console.log(`an empty animation-frame loop     ${m("empty", "mainThread").toFixed(1)} % main thread, ` +
            `${m("empty", "processes").toFixed(1)} % all processes`);
