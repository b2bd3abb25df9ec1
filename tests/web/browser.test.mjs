// SPDX-License-Identifier: Zlib
// The built site in a real browser: Debian's chromium, headless, driven by
// puppeteer-core, loading the site from a local static server as
// `make web-serve` does. The screens are compared with the replay harness's
// pictures of the same screens (the soft rasterizer; NR_NATIVE_REPLAY picks
// the native harness, else the wasm one, whose parity the golden replays show).
//   node --test tests/web/browser.test.mjs   (BUILD_WEB: the web build folder)
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {spawn, execFileSync} from 'node:child_process';
import {mkdtempSync, writeFileSync, rmSync} from 'node:fs';
import {createServer} from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';
import {readPng, differingShare} from './png.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildWeb = process.env.BUILD_WEB || path.join(root, 'build-web');
const site = path.join(buildWeb, 'site');
const replay = process.env.NR_NATIVE_REPLAY
  ? [process.env.NR_NATIVE_REPLAY]
  : ['node', '--no-experimental-fetch', path.join(buildWeb, 'game/neonrally_web_node.js')];

// The share of pixels that may differ on one screen: the stars move (about
// 0.6 % of the pixels between two frames of the title); moving the title's
// highlight alone changes 7 %.
const kTolerance = 0.02;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let server, browser, page, port, tmp;
const problems = [];  // console errors and warnings, page errors, failed requests
const refs = {};

async function freePort() {
  return new Promise((resolve) => {
    const s = createServer();
    s.listen(0, '127.0.0.1', () => {
      const p = s.address().port;
      s.close(() => resolve(p));
    });
  });
}

// The harness's picture of frame `frame` of a run of `script`.
function reference(name, script, frame) {
  const input = path.join(tmp, name + '.txt'), shot = path.join(tmp, name + '.png');
  writeFileSync(input, script);
  execFileSync(replay[0], [...replay.slice(1), '--input', input, '--frames', String(frame + 1),
                           '--shot', `${frame}:${shot}`]);
  return readPng(shot).rgba;
}

async function canvasPixels() {
  const b64 = await page.evaluate(() => {
    // Read through a copy of the test's own: the page's canvas is not one
    // that is read back often (the browser would warn about it).
    const c = document.getElementById('screen');
    window.readBack = window.readBack || document.createElement('canvas');
    window.readBack.width = c.width;
    window.readBack.height = c.height;
    const copy = window.readBack.getContext('2d', {willReadFrequently: true});
    copy.drawImage(c, 0, 0);
    const d = copy.getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return btoa(s);
  });
  return new Uint8Array(Buffer.from(b64, 'base64'));
}

// Waits until the canvas shows `ref` (within the stars' tolerance).
async function waitForScreen(ref, what, ms = 6000) {
  let share = 1;
  for (const end = Date.now() + ms; Date.now() < end; await sleep(100)) {
    share = differingShare(await canvasPixels(), ref);
    if (share < kTolerance) return share;
  }
  await page.screenshot({path: path.join(os.tmpdir(), 'nr-web-failed.png')});
  assert.fail(`${what}: the canvas never showed it (${(share * 100).toFixed(1)} % of pixels differ; ` +
              `the page as it was: ${path.join(os.tmpdir(), 'nr-web-failed.png')})`);
}

async function tap(code, holdMs = 80) {
  await page.keyboard.down(code);
  await sleep(holdMs);
  await page.keyboard.up(code);
  await sleep(60);
}

const stats = () => page.evaluate(() => JSON.parse(JSON.stringify(NR.stats)));

before(async () => {
  tmp = mkdtempSync(path.join(os.tmpdir(), 'nr-web-'));
  refs.title = reference('title', '0 tap SPACE\n', 75);
  refs.title2 = reference('title2', '0 tap SPACE\n100 tap RIGHT\n', 130);
  refs.length = reference('length', '0 tap SPACE\n80 tap SPACE\n', 95);
  port = await freePort();
  server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1'], {cwd: site, stdio: 'ignore'});
  browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--mute-audio'],
  });
  page = await browser.newPage();
  await page.setViewport({width: 960, height: 600});
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warn' || m.type() === 'warning') problems.push(`${m.type()}: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('requestfailed', (r) => problems.push('request failed: ' + r.url()));
  page.on('response', (r) => {
    if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`);
  });
  // A gamepad the test moves: the Gamepad API's standard mapping.
  await page.evaluateOnNewDocument(() => {
    const buttons = Array.from({length: 17}, () => ({pressed: false, value: 0}));
    window.testPad = {connected: true, mapping: 'standard', index: 0, id: 'test pad', axes: [0, 0, 0, 0], buttons};
    navigator.getGamepads = () => [window.testPad, null, null, null];
    // What the page asks the keyboard lock for (where the browser has one).
    window.lockedKeys = null;
    if (navigator.keyboard && navigator.keyboard.lock) {
      const lock = navigator.keyboard.lock.bind(navigator.keyboard);
      navigator.keyboard.lock = (keys) => { window.lockedKeys = keys; return lock(keys); };
    }
  });
  for (let i = 0; ; ++i) {
    try {
      await page.goto(`http://127.0.0.1:${port}/`, {waitUntil: 'load'});
      break;
    } catch (e) {
      if (i > 30) throw e;
      await sleep(200);  // the server is still starting
    }
  }
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill();
  if (tmp) rmSync(tmp, {recursive: true, force: true});
});

test('the page has the game\'s title and icon, and waits for a gesture', async () => {
  assert.equal(await page.title(), 'Neon Rally');
  const icon = await page.evaluate(async () => {
    const href = document.querySelector('link[rel=icon]').href;
    const r = await fetch(href);
    return {status: r.status, type: r.headers.get('content-type')};
  });
  assert.deepEqual(icon, {status: 200, type: 'image/png'});
  await page.waitForFunction(() => document.getElementById('start-hint').textContent === 'click or press a key');
  await sleep(300);
  assert.equal((await stats()).frames, 0, 'the game started without a gesture');
  // Only relative paths: the site works from any folder of a host.
  const urls = await page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name));
  for (const u of urls) assert.ok(u.startsWith(`http://127.0.0.1:${port}/`), u);
});

test('a key starts the intro with its sound, and SPACE leads to the title', async () => {
  await tap('Enter');
  await page.waitForFunction(() => NR.stats.frames > 30);
  const s = await stats();
  assert.equal(await page.evaluate(() => document.getElementById('start').hidden), true);
  assert.ok(s.sounds['sfx2/neon.wav'] >= 1, 'the intro\'s sound: ' + JSON.stringify(s.sounds));
  assert.ok(s.buffers > 0 && s.peak > 0, 'Web Audio got sound: ' + JSON.stringify({b: s.buffers, p: s.peak}));
  const px = await canvasPixels();
  assert.ok(px.some((v, i) => i % 4 !== 3 && v > 64), 'the intro draws something');
  await tap('Space');
  await waitForScreen(refs.title, 'the title');
});

test('the gamepad moves the menu and the screens agree with the harness\'s pictures', async () => {
  // The screens themselves tell apart: the tolerance does not hide one for another.
  assert.ok(differingShare(refs.title, refs.title2) > kTolerance && differingShare(refs.title, refs.length) > kTolerance);
  await page.evaluate(() => { window.testPad.axes[0] = 1; });
  await sleep(120);
  await page.evaluate(() => { window.testPad.axes[0] = 0; });
  await waitForScreen(refs.title2, 'the title with 2 Players highlighted (moved by the pad)');
  await sleep(300);  // a held direction steps the highlight every 250 ms
  await page.evaluate(() => { window.testPad.axes[0] = -1; });
  await sleep(120);
  await page.evaluate(() => { window.testPad.axes[0] = 0; });
  await waitForScreen(refs.title, 'the title with 1 Player highlighted again');
  await tap('Space');
  await waitForScreen(refs.length, 'the match-length menu');
});

// The brightest rows of the left paddle's column.
async function paddleY() {
  const px = await canvasPixels();
  let sum = 0, n = 0;
  for (let y = 60; y < 430; ++y)
    for (let x = 18; x < 48; ++x) {
      const i = (y * 640 + x) * 4;
      if (px[i] + px[i + 1] + px[i + 2] > 400) { sum += y; ++n; }
    }
  return n > 0 ? sum / n : -1;
}

test('keys start a match and move the paddle; ESC pauses; the pause menu returns to the title', async () => {
  const before = Object.keys((await stats()).sounds).length;
  await tap('Space');
  await sleep(2500);  // the ready count
  const start = await paddleY();
  assert.ok(start > 0, 'a paddle on the left');
  await tap('ArrowUp', 500);
  const up = await paddleY();
  assert.ok(up < start - 20, `the paddle went up: ${start} to ${up}`);
  const s = await stats();
  assert.ok(Object.keys(s.sounds).length > before, 'menu and match sounds: ' + JSON.stringify(s.sounds));
  await tap('Escape');
  await sleep(300);
  const paused = await canvasPixels();
  await sleep(300);
  // Paused: the ball and the clock stand (only the stars may move).
  assert.ok(differingShare(paused, await canvasPixels()) < kTolerance, 'the picture stands while paused');
  await backToTitle('the title after Back To Menu');
});

test('F and the button toggle full screen; ESC still pauses while in it', async () => {
  const full = () => page.evaluate(() => document.fullscreenElement !== null);
  await tap('KeyF');
  await page.waitForFunction(() => document.fullscreenElement !== null, {timeout: 3000});
  const locked = await page.evaluate(() => window.lockedKeys);
  if (locked !== null) assert.deepEqual(locked, ['Escape'], 'the keyboard lock holds ESC');
  await tap('Space');  // the match-length menu
  await waitForScreen(refs.length, 'the match-length menu in full screen');
  await tap('Space');  // a match
  await sleep(4000);   // past the ready count
  await tap('Escape');
  await sleep(300);
  const paused = await canvasPixels();
  await sleep(300);
  const share = differingShare(paused, await canvasPixels());
  if (share >= kTolerance) await page.screenshot({path: path.join(os.tmpdir(), 'nr-web-failed.png')});
  assert.ok(share < kTolerance, `ESC paused the match (${(share * 100).toFixed(1)} % of pixels moved)`);
  assert.equal(await full(), true, 'still in full screen');
  await backToTitle('the title after Back To Menu');
  await tap('KeyF');
  await page.waitForFunction(() => document.fullscreenElement === null, {timeout: 3000});
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement !== null, {timeout: 3000});
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement === null, {timeout: 3000});
  assert.equal((await stats()).sounds['sfx2/neon.wav'], 1, 'the game went on: no new start');
});

// From a paused match: Back To Menu (the pause menu's left item, red when
// highlighted), then the title.
async function backToTitle(what) {
  const highlighted = async () => {
    const px = await canvasPixels();
    let red = 0, green = 0;
    for (let y = 240; y < 266; ++y)
      for (let x = 70; x < 220; ++x) {
        red += px[(y * 640 + x) * 4];
        green += px[(y * 640 + x) * 4 + 1];
      }
    return red > 1.5 * green;
  };
  if (!(await highlighted())) await tap('ArrowLeft', 300);
  assert.ok(await highlighted(), 'Back To Menu highlighted');
  await tap('Space');
  await waitForScreen(refs.title, what);
}

// The display's frame callbacks and the page's clock, driven by the test.
async function drive() {
  await page.evaluate(() => {
    window.driven = {now: performance.now(), queue: []};
    Module.nr.now = () => window.driven.now;
    Module.nr.requestFrame = (f) => window.driven.queue.push(f);
  });
  await sleep(100);  // the frame callback already asked of the browser comes and goes
}
async function step(hz, callbacks, jumpMs = 0) {
  return page.evaluate((hz, callbacks, jumpMs) => {
    const d = window.driven;
    const first = NR.stats.frames, clock = NR.stats.gameNow;
    d.now += jumpMs;
    for (let i = 0; i < callbacks; ++i) {
      d.now += 1000 / hz;
      for (const f of d.queue.splice(0)) f(d.now);
    }
    return {frames: NR.stats.frames - first, clock: NR.stats.gameNow - clock};
  }, hz, callbacks, jumpMs);
}

test('60 game frames a second on a 60, 120 or 144 Hz display; a hidden page stops the clock', async () => {
  await tap('Space');  // into the match-length menu
  await tap('Space');  // a match: its clock runs
  await drive();
  for (const hz of [60, 120, 144]) {
    const r = await step(hz, hz * 2);  // two seconds of the display
    assert.ok(Math.abs(r.frames - 120) <= 1, `${hz} Hz: ${r.frames} game frames in two seconds`);
  }
  // Ten seconds with no frame callbacks, as a hidden tab gets none.
  const r = await step(60, 3, 10000);
  assert.ok(r.clock < 100, `the game's clock moved ${r.clock} ms over a hidden page's 10 s`);
  // Back to the browser's callbacks, the clock going on from where it was driven to.
  await page.evaluate(() => {
    const ahead = window.driven.now - performance.now();
    Module.nr.now = () => performance.now() + ahead;
    Module.nr.requestFrame = (f) => window.requestAnimationFrame(f);
    for (const f of window.driven.queue.splice(0)) window.requestAnimationFrame(f);
  });
});

test('Exit Game ends on the thanks card, and it starts the game again', async () => {
  await tap('Escape');
  await sleep(300);
  await backToTitle('the title');
  await tap('ArrowRight', 150);
  await sleep(300);  // the highlight steps at most every 250 ms
  await tap('ArrowRight', 150);
  await sleep(300);
  await tap('Space');
  await page.waitForFunction(() => !document.getElementById('thanks').hidden, {timeout: 5000});
  const framesAtEnd = (await stats()).frames;
  await page.click('#again');
  await page.waitForFunction((n) => NR.stats.frames > 10 && document.getElementById('thanks').hidden, {}, framesAtEnd);
});

test('no console errors or warnings, no failed requests', () => {
  assert.deepEqual(problems, [], problems.join('\n'));
});
