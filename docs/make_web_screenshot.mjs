// Remakes the README's picture of a viewer in the browser: pantalla's page in headless
// Chromium once its picture has faded in. Run tools/web.sh first.
//   node docs/make_web_screenshot.mjs [site folder, default build-web/site]
import path from 'node:path';
import {fadeIn, launchBrowser, open, serve} from '../tests/support/site.mjs';

const site = path.resolve(process.argv[2] || 'build-web/site');
const {server, origin} = await serve(site);
const browser = await launchBrowser();
try {
  const page = await open(browser, `${origin}/pantalla.html`);
  await page.setViewport({width: 700, height: 640});
  await page.waitForFunction(() => document.getElementById('text').textContent.includes('Presione'));
  await page.keyboard.press('Enter');
  // The fade is over once the frames stop brightening.
  await page.waitForFunction(() => window.pincelFrames.length > 72);
  const frames = await page.evaluate(() => window.pincelFrames);
  if (fadeIn(frames).length >= frames.length) throw new Error('the fade is not over');
  await page.screenshot({path: path.join(import.meta.dirname, 'web.png'),
                         clip: {x: 0, y: 0, width: 700, height: 590}});
} finally {
  await browser.close();
  server.close();
}
