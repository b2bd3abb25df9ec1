// SPDX-License-Identifier: Zlib
// The web build's figures, measured in headless chromium on this machine:
// what the site weighs gzipped, page load to the first frame, and over a
// 60 s match the frame work (from the frame callback to the picture shown)
// and the frames missed. For comparison, the same replay on the native and
// the wasm harness in the same run. Prints; asserts nothing.
//   node tests/web/bench.mjs   (BUILD_WEB, NR_NATIVE_REPLAY, NR_BENCH_SECONDS)
import {spawn, execFileSync} from 'node:child_process';
import {readdirSync, readFileSync} from 'node:fs';
import {gzipSync} from 'node:zlib';
import {createServer} from 'node:net';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import puppeteer from 'puppeteer-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const buildWeb = process.env.BUILD_WEB || path.join(root, 'build-web');
const site = path.join(buildWeb, 'site');
const seconds = Number(process.env.NR_BENCH_SECONDS || 60);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const pct = (list, p) => {
  const s = [...list].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(p / 100 * s.length))] : NaN;
};

// ---- Transfer size ----------------------------------------------------------------
let raw = 0, gz = 0;
for (const f of readdirSync(site)) {
  const b = readFileSync(path.join(site, f));
  raw += b.length;
  gz += gzipSync(b, {level: 6}).length;
}
console.log(`site: ${(raw / 1e6).toFixed(2)} MB, ${(gz / 1e6).toFixed(2)} MB gzipped (level 6)`);

// ---- Replay time per frame, native and wasm, on the soak script -------------------
function timeReplay(program) {
  const t0 = process.hrtime.bigint();
  execFileSync(program[0], [...program.slice(1), '--input', path.join(root, 'tests/golden/soak.txt'),
                            '--frames', '20000']);
  return Number(process.hrtime.bigint() - t0) / 1e6 / 20000;
}
const wasmMs = timeReplay(['node', '--no-experimental-fetch', path.join(buildWeb, 'game/neonrally_web_node.js')]);
const nativeMs = process.env.NR_NATIVE_REPLAY ? timeReplay([process.env.NR_NATIVE_REPLAY]) : NaN;
console.log(`replay of soak (20000 frames, no pictures, start-up included): native ${nativeMs.toFixed(3)} ms a frame, ` +
            `wasm under node ${wasmMs.toFixed(3)} ms a frame`);

// ---- The page -----------------------------------------------------------------------
const port = await new Promise((resolve) => {
  const s = createServer();
  s.listen(0, '127.0.0.1', () => { const p = s.address().port; s.close(() => resolve(p)); });
});
const server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1'], {cwd: site, stdio: 'ignore'});
const browser = await puppeteer.launch({executablePath: '/usr/bin/chromium', headless: true,
                                        args: ['--no-sandbox', '--mute-audio']});
try {
  const page = await browser.newPage();
  await page.setViewport({width: 1280, height: 960});
  await sleep(500);
  // The player's key as early as the page takes one: load to first frame
  // then includes fetching, compiling and every picture's decoding.
  await page.goto(`http://127.0.0.1:${port}/`, {waitUntil: 'domcontentloaded'});
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.NR && NR.stats.firstFrameAt > 0, {timeout: 20000});
  const load = await page.evaluate(() => ({first: NR.stats.firstFrameAt,
                                          wasm: (performance.getEntriesByName(new URL('neonrally.wasm', location).href)[0] || {}).responseEnd}));
  console.log(`page load to first frame: ${load.first.toFixed(0)} ms` +
              (load.wasm ? ` (the .wasm fetched by ${load.wasm.toFixed(0)} ms)` : ''));
  // A match: past the intro, 1 Player, 7 points; the paddle moved now and then.
  for (const k of ['Space', 'Space', 'Space']) {
    await sleep(1500);
    await page.keyboard.press(k);
  }
  await sleep(3000);
  const first = await page.evaluate(() => ({frames: NR.stats.frames, missed: NR.stats.missed, work: NR.stats.work.length}));
  for (let t = 0; t < seconds; t += 2) {
    await page.keyboard.down(t % 4 ? 'ArrowUp' : 'ArrowDown');
    await sleep(600);
    await page.keyboard.up(t % 4 ? 'ArrowUp' : 'ArrowDown');
    await sleep(1400);
  }
  const s = await page.evaluate((from) => ({frames: NR.stats.frames - from.frames, missed: NR.stats.missed - from.missed,
                                            work: NR.stats.work.slice(from.work)}), first);
  console.log(`${seconds} s of a match: ${s.frames} frames, ${s.missed} missed ` +
              `(${(100 * s.missed / (s.frames + s.missed)).toFixed(2)} %); frame work p50 ${pct(s.work, 50).toFixed(2)} ms, ` +
              `p95 ${pct(s.work, 95).toFixed(2)} ms, p99 ${pct(s.work, 99).toFixed(2)} ms, max ${Math.max(...s.work).toFixed(2)} ms`);
} finally {
  await browser.close();
  server.kill();
}
