// SPDX-License-Identifier: Zlib
// The golden replays on the WebAssembly build: neonrally-replay compiled to
// wasm runs every script of tests/golden/ under node on the headless backend,
// and each frame's state hash must be the one stored for the native game
// (NAME.state.z). With NR_NATIVE_REPLAY set to the native neonrally-replay,
// the whole traces (draws, sounds, state records, hashes) must also be
// byte-identical.
//   node --test tests/web/golden-parity.mjs   (BUILD_WEB: the web build folder)
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import os from 'node:os';
import {inflateSync} from 'node:zlib';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {readPng} from './png.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const build = path.join(process.env.BUILD_WEB || path.join(root, 'build-web'), 'game');
const wasmReplay = path.join(build, 'neonrally_web_node.js');

// As the native golden test runs them: joysticks attached, frames at most.
const scripts = [
  {name: 'menus', joysticks: 1, frames: 1300},
  {name: 'one-player', joysticks: 0, frames: 3400},
  {name: 'two-player', joysticks: 2, frames: 2100},
  {name: 'soak', joysticks: 0, frames: 20000},
];

// NAME.state.z: a magic line, the raw size (8 bytes, little-endian), then
// zlib: the field names, and per frame the state hash and each field's digest.
function storedHashes(name) {
  const file = readFileSync(path.join(root, 'tests/golden', name + '.state.z'));
  const magic = 'neonrally golden 1\n';
  assert.equal(file.subarray(0, magic.length).toString('latin1'), magic, name + '.state.z: not a golden file');
  const raw = inflateSync(file.subarray(magic.length + 8));
  let at = 0;
  const u32 = () => { const v = raw.readUInt32LE(at); at += 4; return v; };
  const fields = u32();
  for (let i = 0; i < fields; ++i) {
    const length = u32();
    at += length;
  }
  const frames = u32();
  const hashes = [];
  for (let f = 0; f < frames; ++f) {
    hashes.push(raw.readBigUInt64LE(at).toString(16).padStart(16, '0'));
    at += 8 + 2 * fields;
  }
  assert.equal(at, raw.length, name + '.state.z: trailing bytes');
  return hashes;
}

function args(s, kinds) {
  return ['--input', path.join(root, 'tests/golden', s.name + '.txt'), '--frames', String(s.frames),
          '--joysticks', String(s.joysticks), '--trace', '-', '--trace-only', kinds];
}

function run(program, argv) {
  return execFileSync(program[0], [...program.slice(1), ...argv], {maxBuffer: 1 << 30, encoding: 'latin1'});
}

const wasm = ['node', '--no-experimental-fetch', wasmReplay];

for (const s of scripts) {
  test(`golden replay ${s.name}: the wasm build leaves the native game's state every frame`, () => {
    const want = storedHashes(s.name);
    const lines = run(wasm, args(s, 'hash')).split('\n').filter((l) => l !== '');
    assert.ok(lines.length > 0, 'the wasm replay traced nothing');
    const got = lines.map((l, i) => {
      const [frame, kind, hex] = l.split('\t');
      assert.equal(`${frame}\t${kind}`, `${i}\thash`, `line ${i}: ${l}`);
      return hex;
    });
    const first = got.findIndex((h, i) => h !== want[i]);
    assert.equal(first, -1, `frame ${first} differs first: wasm ${got[first]}, native ${want[first]}`);
    assert.equal(got.length, want.length, 'frames presented');
  });

  if (process.env.NR_NATIVE_REPLAY) {
    test(`golden replay ${s.name}: the wasm trace is byte-identical to the native one`, () => {
      const kinds = 'draw,sound,stop,state,end,hash';
      const native = run([process.env.NR_NATIVE_REPLAY], args(s, kinds));
      const web = run(wasm, args(s, kinds));
      if (web === native) return;
      const a = native.split('\n'), b = web.split('\n');
      const i = a.findIndex((l, k) => l !== b[k]);
      assert.fail(`line ${i + 1} differs first:\n native ${a[i]}\n wasm   ${b[i]}`);
    });
  }
}

// The pictures too: the soft rasterizer and libpng's decoding give the same
// pixels on wasm as natively (the intro, the title, a match, the winner).
if (process.env.NR_NATIVE_REPLAY) {
  test('the soft rasterizer draws the same pixels on wasm as natively', () => {
    const tmp = mkdtempSync(path.join(os.tmpdir(), 'nr-parity-'));
    try {
      const frames = [10, 40, 90, 400, 1500, 3350];
      const shots = (dir) => frames.flatMap((f) => ['--shot', `${f}:${path.join(tmp, dir + f + '.png')}`]);
      const script = ['--input', path.join(root, 'tests/golden/one-player.txt'), '--frames', '3400'];
      run([process.env.NR_NATIVE_REPLAY], [...script, ...shots('native')]);
      run(wasm, [...script, ...shots('wasm')]);
      for (const f of frames) {
        const a = readPng(path.join(tmp, `native${f}.png`)).rgba, b = readPng(path.join(tmp, `wasm${f}.png`)).rgba;
        const i = a.findIndex((v, k) => v !== b[k]);
        assert.equal(i, -1, `frame ${f}: pixel ${Math.floor(i / 4)} differs`);
      }
    } finally {
      rmSync(tmp, {recursive: true, force: true});
    }
  });
}
