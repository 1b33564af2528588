// The site as a person meets it: served from 127.0.0.1 on a port of its own by a small static
// server, and opened in Debian's headless Chromium. Every request a page makes is kept, so a
// test can see that nothing left the site.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.data': 'application/octet-stream',
};

// Serves the files of `root` and nothing else; resolves to the server and its address.
export async function serve(root) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(root, path.normalize(name === '/' ? '/index.html' : name));
    const type = types[path.extname(file)];
    if (request.method !== 'GET' || !file.startsWith(root + path.sep) || !type) {
      response.writeHead(404).end();
      return;
    }
    fs.readFile(file, (error, body) => {
      if (error) {
        response.writeHead(404).end();
      } else {
        response.writeHead(200, {'Content-Type': type, 'Cache-Control': 'no-store'}).end(body);
      }
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {server, origin: `http://127.0.0.1:${server.address().port}`};
}

export async function launchBrowser() {
  const browser = await puppeteer.launch({
    executablePath: process.env.PINCEL_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // Root has no user namespaces for Chromium's sandbox here; the pages are our own.
    args: ['--no-sandbox', '--no-first-run', '--disable-background-timer-throttling',
           '--disable-renderer-backgrounding'],
  });
  return browser;
}

// Keeps, for each frame a page puts on its screen's canvas, when it came and its brightness (the sum of
// its r, g and b), in window.pincelFrames. Must come before the page loads.
export async function recordFrames(page) {
  await page.evaluateOnNewDocument(() => {
    window.pincelFrames = [];
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
      if (this.canvas.id !== 'screen') return put.call(this, image, ...rest);
      let sum = 0;
      for (let i = 0; i < image.data.length; i += 4) sum += image.data[i] + image.data[i + 1] + image.data[i + 2];
      window.pincelFrames.push({t: performance.now(), sum});
      return put.call(this, image, ...rest);
    };
  });
}

// Opens `url` in a new page that records its frames; `requests` collects the address of every
// request it makes.
export async function open(browser, url, requests = []) {
  const page = await browser.newPage();
  await page.setViewport({width: 1024, height: 768});
  await recordFrames(page);
  page.on('request', (request) => requests.push(request.url()));
  await page.goto(url);
  return page;
}

// A fade in: from the last of the first frames that are all as dark as the first, to the first
// frame as bright as the last.
export function fadeIn(frames) {
  let start = 0;
  while (start + 1 < frames.length && frames[start + 1].sum === frames[0].sum) ++start;
  const last = frames.at(-1).sum;
  return frames.slice(start, frames.findIndex((f) => f.sum === last) + 1);
}
