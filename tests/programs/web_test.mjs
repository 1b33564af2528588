// Every program as a page: the site built by its command, served from 127.0.0.1 and opened in
// headless Chromium. Each viewer's page shows its prompt, fades its picture in on a key and
// then holds exactly the pixels that the same program's native screenshot has; a second key
// ends it, and the page says so. The demo runs to its end; the game plays. No page asks for
// anything but the site's own files.
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {PNG} from 'pngjs';
import {fadeIn, launchBrowser, open, serve} from '../support/site.mjs';

const source = process.env.PINCEL_SOURCE_DIR;
const build = process.env.PINCEL_WEB_BUILD;
const samples = path.join(source, 'examples');
const prompt = 'Presione cualquier tecla para continuar...';

const viewers = [
  {program: 'crudo', native: process.env.CRUDO_PATH, files: ['present.raw', 'present.pal'],
   title: 'Visualizacion de una imagen en formato crudo'},
  {program: 'pantalla', native: process.env.PANTALLA_PATH, files: ['eyes.pcx'],
   title: 'Visualizacion de una imagen de 320x200 en formato PCX'},
  {program: 'recuadro', native: process.env.RECUADRO_PATH, files: ['toast.pcx'],
   title: 'Visualizacion de una imagen pequeña en formato PCX'},
];

// The RGB pixels of what the program shows natively at its second key wait, with no keyboard.
function nativeScreenshot(viewer) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'pincel-web-'));
  try {
    for (const f of viewer.files) fs.copyFileSync(path.join(samples, f), path.join(folder, f));
    const shot = path.join(folder, 'shot.png');
    execFileSync(viewer.native, {cwd: folder, stdio: ['ignore', 'ignore', 'inherit'], timeout: 30000,
                                 env: {...process.env, PINCEL_DISPLAY: 'none', PINCEL_SCREENSHOT: shot}});
    const png = PNG.sync.read(fs.readFileSync(shot));
    assert.deepEqual([png.width, png.height], [320, 200]);
    return rgbOf(png.data);
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
}

function rgbOf(rgba) {
  const rgb = Buffer.alloc(320 * 200 * 3);
  for (let i = 0; i < 320 * 200; ++i) rgba.copy(rgb, i * 3, i * 4, i * 4 + 3);
  return rgb;
}

// The canvas as it stands, RGB.
async function canvasPixels(page) {
  const base64 = await page.$eval('#screen', (canvas) => {
    const data = canvas.getContext('2d').getImageData(0, 0, 320, 200).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    }
    return btoa(text);
  });
  return rgbOf(Buffer.from(base64, 'base64'));
}

function firstDifference(expected, actual) {
  for (let i = 0; i < expected.length; i += 3) {
    if (expected.compare(actual, i, i + 3, i, i + 3) !== 0) {
      const p = i / 3;
      return `pixel (${p % 320}, ${Math.floor(p / 320)}): expected ${[...expected.subarray(i, i + 3)]}` +
          `, shown ${[...actual.subarray(i, i + 3)]}`;
    }
  }
  return '';
}

async function screenText(page) {
  return page.$eval('#text', (e) => e.textContent);
}

async function waitForEnd(page) {
  await page.waitForFunction(() => document.body.dataset.ended !== undefined, {timeout: 30000});
  return {
    code: await page.evaluate(() => document.body.dataset.ended),
    status: await page.$eval('#status', (e) => e.textContent),
  };
}

let server, origin, browser;

before(async () => {
  execFileSync(path.join(source, 'tools/web.sh'), [build, '-DPINCEL_WEB_PROBES=ON'],
               {stdio: ['ignore', 'ignore', 'inherit']});
  ({server, origin} = await serve(path.join(build, 'site')));
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.close();
});

describe('a viewer in its page', () => {
  for (const viewer of viewers) {
    test(`${viewer.program} fades in the pixels of its native screenshot and ends on a key`, async () => {
      const expected = nativeScreenshot(viewer);
      const requests = [];
      const page = await open(browser, `${origin}/${viewer.program}.html`, requests);
      await page.waitForFunction((p) => document.getElementById('text').textContent.includes(p),
                                 {timeout: 30000}, prompt);
      const text = await screenText(page);
      assert.ok(text.includes(viewer.title), text);
      assert.equal(await page.$eval('#screen', (e) => e.hidden), true, 'the canvas shows in text mode');

      await page.keyboard.press('Enter');
      await page.waitForFunction(() => !document.getElementById('screen').hidden, {timeout: 10000});
      // The picture is there once the fade is over, and not before.
      let shown = await canvasPixels(page);
      for (const deadline = Date.now() + 10000; firstDifference(expected, shown) && Date.now() < deadline;) {
        await new Promise((resolve) => setTimeout(resolve, 50));
        shown = await canvasPixels(page);
      }
      assert.equal(firstDifference(expected, shown), '');
      const fade = fadeIn(await page.evaluate(() => window.pincelFrames));
      assert.ok(fade.length >= 60, `a fade of ${fade.length} frames`);
      assert.ok(fade[0].sum < fade.at(-1).sum / 16, 'the picture was there before its fade');
      assert.ok(fade.every((f, i) => i === 0 || f.sum >= fade[i - 1].sum), 'the fade went back');

      await page.keyboard.press('Enter');
      const end = await waitForEnd(page);
      assert.equal(end.code, '0');
      assert.match(end.status, new RegExp(`${viewer.program} has ended \\(exit status 0\\)`));
      // Back in text mode, which the BIOS's mode set leaves clear.
      assert.equal(await page.$eval('#console', (e) => e.hidden), false, 'no text screen');
      assert.equal((await screenText(page)).trim(), '');
      assert.deepEqual(requests.filter((url) => !url.startsWith(origin + '/')), []);
      await page.close();
    });
  }
});

test('the demo runs to its end', async () => {
  const requests = [];
  const page = await open(browser, `${origin}/demo.html`, requests);
  await page.waitForFunction((p) => document.getElementById('text').textContent.includes(p),
                             {timeout: 30000}, prompt);
  await page.keyboard.press('Enter');
  // The second key waits its turn until the animation is over.
  await page.keyboard.press('Enter');
  const end = await waitForEnd(page);
  assert.equal(end.code, '0');
  assert.ok((await screenText(page)).includes('Fin de la demostracion.'));
  assert.deepEqual(requests.filter((url) => !url.startsWith(origin + '/')), []);
  await page.close();
});

test('keys reach the program as the PC console gives them', async () => {
  const page = await open(browser, `${origin}/fe_keys_probe.html`);
  const printed = [];
  page.on('console', (message) => printed.push(message.text()));
  await page.waitForFunction(() => document.getElementById('text').textContent.includes('Presione'),
                             {timeout: 30000});
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.getElementById('screen').hidden, {timeout: 10000});
  await page.keyboard.press('a');
  await page.keyboard.down('Shift');
  await page.keyboard.press('KeyB');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  for (const key of ['Enter', 'Backspace', 'ArrowUp', 'Delete', 'F1', 'F12']) await page.keyboard.press(key);
  // A key of another layout, as the browser reports it: ñ on a Spanish keyboard.
  const session = await page.createCDPSession();
  await session.send('Input.dispatchKeyEvent', {type: 'keyDown', key: 'ñ', code: 'Semicolon', text: 'ñ'});
  await session.send('Input.dispatchKeyEvent', {type: 'keyUp', key: 'ñ', code: 'Semicolon'});
  // Ctrl's keys stay the browser's.
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyL');
  await page.keyboard.up('Control');
  await page.keyboard.press('q');
  assert.equal((await waitForEnd(page)).code, '0');
  assert.deepEqual(printed.join(' ').match(/[0-9]+( [0-9]+)* $/)?.[0].trim().split(' ').map(Number),
                   [97, 66, 0, 15, 13, 8, 224, 72, 224, 83, 0, 59, 0, 134, 164, 113]);
  await page.close();
});

test('the keyboard\'s state and the mouse driver reach the program', async () => {
  const page = await open(browser, `${origin}/input_probe.html`);
  const shows = (what) => page.waitForFunction((w) => document.getElementById('text').textContent.includes(w),
                                               {timeout: 30000}, what);
  await shows('mouse ffff 3');
  await page.keyboard.down('ArrowUp');
  await shows('key at');
  assert.match(await screenText(page), /key at [0-9]+ ticks, up 1/);
  await page.keyboard.up('ArrowUp');
  await page.keyboard.press('a');
  await shows('61');
  // The middle of the screen's box is the picture's (160, 100), in text mode too.
  const box = await page.$eval('#console', (e) => e.getBoundingClientRect().toJSON());
  await page.mouse.move(box.x + box.width * 160.5 / 320, box.y + box.height * 100.5 / 200);
  await page.mouse.down();
  await page.keyboard.press('Escape');
  assert.equal((await waitForEnd(page)).code, '0');
  const lines = (await screenText(page)).split('\n').map((line) => line.trimEnd()).filter(Boolean);
  assert.deepEqual(lines.slice(3, 6), ['e0', '48', '61']);
  // The driver doubles x in mode 0x13's coordinates. The last key event is Esc's: its
  // press, or its release when the page's key up came before the program read the port.
  assert.match(lines[6], /^at 320 100 buttons 1$/);
  assert.match(lines[7], /^end at [0-9]+ ticks, port [08]1$/);
  await page.close();
});

// The colour of picture pixel (x, y) on the canvas `id`, as r, g, b, a.
async function pixelOf(page, id, x, y) {
  return page.$eval(`#${id}`, (c, x, y) => [...c.getContext('2d').getImageData(x, y, 1, 1).data], x, y);
}

test('the mouse driver\'s pointer is drawn over the picture and follows the mouse', async () => {
  const page = await open(browser, `${origin}/pointer_probe.html`);
  await page.waitForFunction(() => document.getElementById('monitor').classList.contains('pointer-shown'),
                             {timeout: 30000});
  // The arrow's tip is its outline, the cell below and right of it its inside.
  assert.deepEqual(await pixelOf(page, 'pointer', 100, 50), [0, 0, 0, 255]);
  assert.deepEqual(await pixelOf(page, 'pointer', 101, 52), [255, 255, 255, 255]);
  assert.deepEqual(await pixelOf(page, 'pointer', 99, 50), [0, 0, 0, 0]);
  // The picture itself stays the frame buffer through the palette: colour 1, dark blue.
  const blue = [0, 0, 170, 255];
  assert.deepEqual(await pixelOf(page, 'screen', 100, 50), blue);
  assert.deepEqual(await pixelOf(page, 'screen', 101, 52), blue);
  const box = await page.$eval('#screen', (e) => e.getBoundingClientRect().toJSON());
  await page.mouse.move(box.x + box.width * 20.5 / 320, box.y + box.height * 30.5 / 200);
  await page.waitForFunction(() => document.getElementById('pointer').getContext('2d')
                                       .getImageData(20, 30, 1, 1).data[3] === 255, {timeout: 5000});
  assert.deepEqual(await pixelOf(page, 'pointer', 100, 50), [0, 0, 0, 0]);
  await page.keyboard.press('Enter');
  assert.equal((await waitForEnd(page)).code, '0');
  await page.close();
});

// The canvas's size on the page in device pixels, and whether it is drawn without smoothing.
async function canvasBox(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
  return page.$eval('#screen', (c) => {
    const r = c.getBoundingClientRect();
    return {w: r.width * devicePixelRatio, h: r.height * devicePixelRatio,
            crisp: getComputedStyle(c).imageRendering === 'pixelated'};
  });
}

test('the screen is 4:3 in whole pixels at any page size, and full screen on Alt+Enter', async () => {
  const page = await open(browser, `${origin}/crudo.html`);
  await page.waitForFunction((p) => document.getElementById('text').textContent.includes(p),
                             {timeout: 30000}, prompt);
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.getElementById('screen').hidden, {timeout: 10000});
  for (const [width, height, scale, expected] of [[1024, 768, 1, 640], [1920, 1080, 1, 960],
                                                   [800, 600, 2, 960], [700, 900, 1, 640],
                                                   [300, 600, 1, 268]]) {
    await page.setViewport({width, height, deviceScaleFactor: scale});
    const box = await canvasBox(page);
    assert.ok(box.crisp, 'the canvas is smoothed');
    assert.equal(Math.round(box.w), expected, `${width} x ${height} at ${scale}`);
    assert.ok(Math.abs(box.h - box.w * 3 / 4) < 1, `${box.w} x ${box.h} is not 4:3`);
  }
  await page.setViewport({width: 1024, height: 768});
  await page.keyboard.down('Alt');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Alt');
  await page.waitForFunction(() => document.fullscreenElement?.id === 'monitor', {timeout: 5000});
  const box = await canvasBox(page);
  const fits = await page.evaluate(() => Math.floor(Math.min(innerWidth / 320, innerHeight / 240)));
  assert.equal(Math.round(box.w), 320 * fits);
  await page.close();
});

// The middle of the game's basket: the columns of its wood colour on the basket's rows.
async function basketAt(page) {
  return page.$eval('#screen', (c) => {
    const wood = [178, 113, 49];
    const data = c.getContext('2d').getImageData(0, 180, 320, 10).data;
    const columns = [];
    for (let i = 0; i < data.length; i += 4) {
      if (data[i] === wood[0] && data[i + 1] === wood[1] && data[i + 2] === wood[2]) columns.push((i / 4) % 320);
    }
    return columns.length ? (Math.min(...columns) + Math.max(...columns)) / 2 : null;
  });
}

test('the game plays on its page with the arrow keys and the mouse, and Esc ends it', async () => {
  const requests = [];
  const page = await open(browser, `${origin}/game.html`, requests);
  // Faded in, and the score written by the BIOS in white in the top left corner.
  await page.waitForFunction(() => window.pincelFrames.length > 70, {timeout: 30000});
  const white = await page.$eval('#screen', (c) => {
    const data = c.getContext('2d').getImageData(0, 0, 64, 8).data;
    let n = 0;
    for (let i = 0; i < data.length; i += 4) n += data[i] === 255 && data[i + 1] === 255 && data[i + 2] === 255;
    return n;
  });
  assert.ok(white > 40, `${white} white pixels of the score`);
  const start = await basketAt(page);
  assert.ok(Math.abs(start - 160) <= 1, `the basket starts at ${start}`);
  await page.keyboard.down('ArrowLeft');
  await new Promise((resolve) => setTimeout(resolve, 300));
  await page.keyboard.up('ArrowLeft');
  const left = await basketAt(page);
  assert.ok(left < start - 20, `the held arrow moved the basket from ${start} to ${left}`);
  const box = await page.$eval('#screen', (e) => e.getBoundingClientRect().toJSON());
  await page.mouse.move(box.x + box.width * 280.5 / 320, box.y + box.height * 100.5 / 200);
  await new Promise((resolve) => setTimeout(resolve, 200));
  const followed = await basketAt(page);
  assert.ok(Math.abs(followed - 280) <= 1, `the basket is at ${followed}, not under the mouse at 280`);
  await page.keyboard.press('Escape');
  assert.equal((await waitForEnd(page)).code, '0');
  assert.match(await screenText(page), /(Left|Hit by a rock) with [0-9]+ stars?\./);
  assert.deepEqual(requests.filter((url) => !url.startsWith(origin + '/')), []);
  await page.close();
});

test('the index lists every program with its picture', async () => {
  const page = await open(browser, `${origin}/index.html`);
  const entries = await page.$$eval('#programs li', (items) => items.map((li) => ({
    href: li.querySelector('a').getAttribute('href'),
    picture: li.querySelector('img').complete && li.querySelector('img').naturalWidth > 0,
  })));
  assert.deepEqual(entries.map((e) => e.href),
                   ['crudo.html', 'pantalla.html', 'recuadro.html', 'demo.html', 'game.html']);
  assert.ok(entries.every((e) => e.picture), JSON.stringify(entries));
  await page.close();
});
