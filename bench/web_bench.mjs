// The pages in headless Chromium: how long a page takes from its load to the program's prompt,
// and how a fade's 64 frames fall on the adapter's 70.086 Hz timeline.
//
//   node bench/web_bench.mjs [site folder, default build-web/site] [runs, default 5]
//
// Builds nothing: run tools/web.sh first. Prints one line per measure and a table of goals.
import path from 'node:path';
import {fadeIn, launchBrowser, open, serve} from '../tests/support/site.mjs';

const site = path.resolve(process.argv[2] || 'build-web/site');
const runs = Number(process.argv[3] || 5);
const prompt = 'Presione cualquier tecla para continuar...';
const frame = 1000 / 70.086;  // ms
const fadeFrames = 64;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const {server, origin} = await serve(site);
const browser = await launchBrowser();
const results = [];
try {
  for (const program of ['crudo', 'pantalla', 'recuadro']) {
    const loads = [], fades = [], counts = [];
    for (let run = 0; run < runs; ++run) {
      const page = await open(browser, `${origin}/${program}.html`);
      // From the navigation's start (the page's time origin) to the prompt on the text screen.
      const load = await page.waitForFunction((p) => {
        return document.getElementById('text').textContent.includes(p) && performance.now();
      }, {polling: 'mutation', timeout: 30000}, prompt);
      loads.push(await load.jsonValue());
      await page.keyboard.press('Enter');
      await page.waitForFunction((n) => window.pincelFrames.length > n + 8, {timeout: 30000}, fadeFrames);
      const fade = fadeIn(await page.evaluate(() => window.pincelFrames));
      counts.push(fade.length);
      // 64 frames from the first one's start to the last one's end: 63 periods and one more.
      fades.push(fade.at(-1).t - fade[0].t + frame);
      await page.close();
    }
    const load = median(loads), fade = median(fades);
    console.log(`${program}: load to prompt ${load.toFixed(0)} ms; fade ${median(counts)} frames in ` +
                `${fade.toFixed(1)} ms (runs: ${fades.map((f) => f.toFixed(1)).join(', ')})`);
    results.push({program, load, fade, frames: median(counts)});
  }
} finally {
  await browser.close();
  server.close();
}

const target = fadeFrames * frame;
console.log('\n| Program | Load to prompt | Fade | Goal: 64 frames in 913 ms ± 14 |');
console.log('|---|---|---|---|');
let met = true;
for (const r of results) {
  const ok = r.frames === fadeFrames && Math.abs(r.fade - target) <= frame;
  met &&= ok;
  console.log(`| ${r.program} | ${r.load.toFixed(0)} ms | ${r.frames} frames, ${r.fade.toFixed(1)} ms | ` +
              `${ok ? 'met' : 'missed'} |`);
}
process.exitCode = met ? 0 : 1;
