// Benchmarks of the card's page in headless chromium: page size, time to the
// title, CPU and frames while the captions flash. Medians of three runs.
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

async function once(browser) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 960 } });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  await page.goto(url + "#to=ROMEO&from=JULIET");
  await page.waitForSelector("#save", { state: "visible" });
  await page.waitForTimeout(500);
  const metrics = async () => Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map(m => [m.name, m.value]));
  const pid = process.pid;
  const before = { m: await metrics(), cpu: treeCpu(pid), t: Date.now(),
                   frames: await page.evaluate(() => Module.consolePage.programFrames) };
  await page.waitForTimeout(WATCH_MS);
  const after = { m: await metrics(), cpu: treeCpu(pid), t: Date.now(),
                  frames: await page.evaluate(() => Module.consolePage.programFrames) };
  const seconds = (after.t - before.t) / 1000;
  const result = {
    mainThread: (after.m.TaskDuration - before.m.TaskDuration) / seconds * 100,
    script: (after.m.ScriptDuration - before.m.ScriptDuration) / seconds * 100,
    processes: (after.cpu - before.cpu) / seconds * 100,
    fps: (after.frames - before.frames) / seconds,
  };
  await page.close();

  // Time to the title: a fresh page, from navigation to the first wait for a
  // key, when the title and the first question are painted.
  const fresh = await browser.newPage();
  await fresh.goto(url);
  await fresh.waitForFunction(() => performance.getEntriesByName("card-first-key-wait").length > 0);
  result.title = await fresh.evaluate(() => performance.getEntriesByName("card-first-key-wait")[0].startTime);
  await fresh.close();
  return result;
}

const median = values => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const runs = [];
for (let i = 0; i < 3; i++) {
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: ["--no-sandbox"] });
  runs.push(await once(browser));
  await browser.close();
}
const m = key => median(runs.map(r => r[key]));
console.log(`page size                         ${statSync(pagePath).size} bytes`);
console.log(`open to title (first key wait)    ${m("title").toFixed(0)} ms`);
console.log(`caption frames per second         ${m("fps").toFixed(1)}`);
console.log(`renderer main thread busy         ${m("mainThread").toFixed(1)} % (script ${m("script").toFixed(1)} %)`);
console.log(`all browser processes, CPU        ${m("processes").toFixed(1)} % of one core`);
