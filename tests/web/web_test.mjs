// The web page in headless Chromium, driven through the DevTools protocol:
// the canvas against `morvante --snapshot` of the same keys, keys, the
// audio clock, the quit path, load time and key latency.
//
//   node web_test.mjs SITE_DIR MORVANTE_BINARY
//
// Serves SITE_DIR from a local server on 127.0.0.1 for the run.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

const [site, morvante] = process.argv.slice(2);
if (!site || !morvante) {
  console.error('usage: node web_test.mjs SITE_DIR MORVANTE_BINARY');
  process.exit(2);
}
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

let failures = 0;
const figures = [];
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}

// The local server: python's, on a port of its choosing.
function serve(dir) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '-d', dir],
      { stdio: ['ignore', 'pipe', 'ignore'] });
    let text = '';
    server.stdout.on('data', (chunk) => {
      text += chunk;
      const m = /port (\d+)/.exec(text);
      if (m) resolve({ server, url: `http://127.0.0.1:${m[1]}/` });
    });
    server.on('exit', (code) => reject(new Error(`http.server ended with ${code}`)));
  });
}

// `morvante --snapshot` of a key script, as base64 PNG.
const scratch = mkdtempSync(join(tmpdir(), 'morvante-web-'));
function snapshot(keys) {
  const file = join(scratch, 'shot.png');
  execFileSync(morvante, ['--snapshot', file, '--keys', keys]);
  return readFileSync(file).toString('base64');
}

const KEY_NAMES = {
  up: 'ArrowUp', down: 'ArrowDown', pgup: 'PageUp', pgdn: 'PageDown', home: 'Home', end: 'End',
  enter: 'Enter', esc: 'Escape', space: 'Space',
};
async function press(page, keys) {
  for (const word of keys.split(/\s+/).filter(Boolean)) {
    const name = KEY_NAMES[word.toLowerCase()];
    if (name) await page.keyboard.press(name);
    else await page.keyboard.type(word);
  }
  await nextFrame(page);
}
const nextFrame = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));

// Pixels of the page's canvas that differ from a PNG (RGB), and the first.
function compareCanvas(page, pngBase64) {
  return page.evaluate(async (png) => {
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const view = document.getElementById('screen');
    if (bitmap.width !== view.width || bitmap.height !== view.height) {
      return { differing: -1, size: `${view.width}x${view.height} vs ${bitmap.width}x${bitmap.height}` };
    }
    const reference = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
    reference.drawImage(bitmap, 0, 0);
    const want = reference.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const got = view.getContext('2d').getImageData(0, 0, view.width, view.height).data;
    let differing = 0, first = null;
    for (let i = 0; i < want.length; i += 4) {
      if (want[i] !== got[i] || want[i + 1] !== got[i + 1] || want[i + 2] !== got[i + 2]) {
        if (first === null) first = { x: (i / 4) % view.width, y: Math.floor(i / 4 / view.width) };
        differing++;
      }
    }
    return { differing, first };
  }, pngBase64);
}

async function open(browser, url, query = '?scale=1&still') {
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 600 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  await page.goto(url + query);
  await page.waitForFunction(() => window.morvante && window.morvante.frames > 0, { timeout: 10000 });
  page.errors = errors;
  return page;
}

const { server, url } = await serve(site);
const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  userDataDir: join(scratch, 'profile'),
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  // Load to first frame, best of a few loads (the first also warms the
  // server and the browser's compiler).
  {
    const times = [];
    for (let i = 0; i < 4; i++) {
      const page = await open(browser, url);
      times.push(await page.evaluate(() => window.morvante.firstFrameMs));
      await page.close();
    }
    const best = Math.min(...times);
    figures.push(`load to first frame: ${times.map((t) => t.toFixed(0)).join(', ')} ms (best ${best.toFixed(0)})`);
    check(best < 300, `first frame within 300 ms of the page's start (best ${best.toFixed(0)} ms)`);
  }

  // The canvas at scale 1 is the snapshot of the same keys.
  const scripts = ['', 'Down', 'Down Down Enter End', 'Enter PgDn PgDn Up', 'Down Down Enter End Esc Up',
    'Down Enter Esc Down Down Enter', 'Down Enter Q Q P H O I G P', 'Up Enter'];
  for (const keys of scripts) {
    const page = await open(browser, url);
    await press(page, keys);
    const result = await compareCanvas(page, snapshot(keys));
    check(result.differing === 0,
      `canvas equals --snapshot for "${keys}"` + (result.differing ? ` (${JSON.stringify(result)})` : ''));
    check(page.errors.length === 0, `no page errors for "${keys}" ${page.errors.join('; ')}`);
    await page.close();
  }

  // Keys, their defaults, their latency, the audio clock and the quit path
  // on one page.
  {
    const page = await open(browser, url);
    await page.evaluate(() => {
      window.seen = [];
      addEventListener('keydown', (e) => window.seen.push([e.key, e.defaultPrevented]));
    });
    await nextFrame(page);
    await new Promise((r) => setTimeout(r, 300));
    check(await page.evaluate(() => window.morvante.ticks() === 0 && window.morvante.audioState() === 'off'),
      'no sound and no ticks before the first gesture; the menu is up');

    // Each of these keys changes the picture; the bar ends on the first entry.
    await press(page, 'Down Enter PgDn End Home Esc Up');
    const seen = await page.evaluate(() => window.seen);
    check(seen.length === 7 && seen.every(([, prevented]) => prevented),
      `the browser's defaults are suppressed for the program's keys (${JSON.stringify(seen)})`);
    const latencies = await page.evaluate(() => window.morvante.keyLatencies);
    check(latencies.length === 7 && latencies.every((l) => l.frames === 0),
      `each key's frame is drawn before the next animation frame (${JSON.stringify(latencies)})`);
    const worst = Math.max(...latencies.map((l) => l.ms));
    figures.push(`key to its frame: worst ${worst.toFixed(2)} ms over ${latencies.length} keys`);

    // The first key started the audio; its clock runs the ticks.
    await page.waitForFunction(() => window.morvante.audioState() === 'running', { timeout: 5000 });
    const t0 = await page.evaluate(() => [window.morvante.ticks(), performance.now()]);
    await new Promise((r) => setTimeout(r, 1500));
    const t1 = await page.evaluate(() => [window.morvante.ticks(), performance.now()]);
    const rate = (t1[0] - t0[0]) / ((t1[1] - t0[1]) / 1000);
    figures.push(`ticks a second by the audio clock: ${rate.toFixed(1)} (the timer's rate is 18.2)`);
    check(t1[0] > t0[0] && rate > 9 && rate < 30, `the audio clock advances the ticks (${rate.toFixed(1)}/s)`);

    // Quit: the credit line screen, then the offer to start again.
    const quitShot = snapshot('Up Enter');
    await press(page, 'Up Enter');
    await page.waitForFunction(() => !window.morvante.running, { timeout: 5000 });
    const quit = await page.evaluate(() => ({
      code: window.morvante.exitCode,
      offer: !document.getElementById('again').hidden,
    }));
    check(quit.code === 0 && quit.offer, `quit ends the run with 0 and offers to start again (${JSON.stringify(quit)})`);
    check((await compareCanvas(page, quitShot)).differing === 0, 'after quit the canvas is the credit line screen');
    const ticksAtQuit = await page.evaluate(() => window.morvante.ticks());
    await new Promise((r) => setTimeout(r, 300));
    check(await page.evaluate((t) => window.morvante.ticks() === t, ticksAtQuit),
      'no ticks run while the program is ended');

    await press(page, 'Enter');
    await page.waitForFunction(() => window.morvante.running, { timeout: 5000 });
    await nextFrame(page);
    check((await compareCanvas(page, snapshot(''))).differing === 0, 'Enter starts again at the menu');
    check(await page.evaluate(() => document.getElementById('again').hidden), 'the offer is gone');
    await new Promise((r) => setTimeout(r, 500));
    check(await page.evaluate((t) => window.morvante.ticks() > t, ticksAtQuit), 'the new run\'s song ticks');
    await press(page, 'Down Enter');
    check((await compareCanvas(page, snapshot('Down Enter'))).differing === 0, 'keys work in the new run');
    check(page.errors.length === 0, `no page errors ${page.errors.join('; ')}`);
    await page.close();
  }

  // Scaled: 4:3, as large as fits, centred on black.
  {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 720 });
    await page.goto(url);
    await page.waitForFunction(() => window.morvante && window.morvante.frames > 0, { timeout: 10000 });
    const box = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return { x: r.x, y: r.y, w: r.width, h: r.height, bg: getComputedStyle(document.body).backgroundColor };
    });
    check(box.w === 960 && box.h === 720 && box.x === 160 && box.y === 0 && box.bg === 'rgb(0, 0, 0)',
      `scaled to 4:3 and centred on black in 1280x720 (${JSON.stringify(box)})`);
    await page.close();
  }
} finally {
  await browser.close();
  server.kill();
  rmSync(scratch, { recursive: true, force: true });
}
for (const f of figures) console.log(`     ${f}`);
console.log(failures === 0 ? 'web tests passed' : `${failures} web test(s) failed`);
process.exit(failures === 0 ? 0 : 1);
