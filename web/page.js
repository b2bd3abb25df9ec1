// SPDX-License-Identifier: Zlib
// The page around the game: the start card (sound may only begin after a
// click or a key), the letterboxed canvas, full screen, the keys, and the
// card that thanks the player when the game is left. The game itself runs in
// neonrally.wasm; its side of the page is src/platform/web/library.js.
'use strict';

(function () {
  const canvas = document.getElementById('screen');
  const startCard = document.getElementById('start');
  const startHint = document.getElementById('start-hint');
  const thanksCard = document.getElementById('thanks');
  const again = document.getElementById('again');
  const fullscreenButton = document.getElementById('fullscreen');
  const stage = document.getElementById('stage');

  let ready = false;   // the module is loaded
  let wanted = false;  // the player asked to start
  let running = false;
  const held = new Set();  // codes of the keys the game saw go down

  // Letterboxed and scaled: the largest 4:3 box in the window.
  function fit() {
    const w = stage.clientWidth, h = stage.clientHeight;
    const scale = Math.min(w / 640, h / 480);
    canvas.style.width = Math.floor(640 * scale) + 'px';
    canvas.style.height = Math.floor(480 * scale) + 'px';
  }
  window.addEventListener('resize', fit);
  fit();

  // ---- Full screen ------------------------------------------------------------
  // ESC stays the game's pause key: where the browser offers a keyboard lock
  // it holds ESC for the page while in full screen (the player leaves with a
  // long ESC press, as the browser says); elsewhere ESC leaves full screen
  // and the game does not see it.
  async function toggleFullscreen() {
    if (document.fullscreenElement) {
      await document.exitFullscreen().catch(() => {});
      return;
    }
    try {
      await stage.requestFullscreen({navigationUI: 'hide'});
      if (navigator.keyboard && navigator.keyboard.lock) await navigator.keyboard.lock(['Escape']).catch(() => {});
    } catch (e) {
      // Refused (no gesture, or not allowed in a frame): the game plays on in the window.
    }
  }
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
    fit();
  });
  fullscreenButton.addEventListener('click', (e) => {
    e.stopPropagation();
    toggleFullscreen();
    fullscreenButton.blur();
  });

  // ---- Starting, and starting again ----------------------------------------
  function audioContext() {
    const AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return null;
    if (!Module.nr.audio) {
      try {
        Module.nr.audio = new AC({sampleRate: 44100, latencyHint: 'interactive'});
      } catch (e) {
        Module.nr.audio = new AC();
      }
    }
    Module.nr.audio.resume().catch(() => {});
    return Module.nr.audio;
  }

  function run() {
    if (!ready || !wanted || running) return;
    running = true;
    startCard.hidden = true;
    thanksCard.hidden = true;
    canvas.focus();
    NR.init();
    Module.ccall('nr_web_run', 'number', [], [], {async: true}).then(() => {
      running = false;
      held.clear();
      thanksCard.hidden = false;
      again.focus();
    });
  }

  function begin() {
    if (running) return;
    wanted = true;
    audioContext();
    run();
  }

  startCard.addEventListener('click', begin);
  again.addEventListener('click', begin);

  // ---- Keys -------------------------------------------------------------------
  function isFullscreenKey(e) {
    return e.code === 'F11' || (e.code === 'KeyF' && !e.ctrlKey && !e.altKey && !e.metaKey);
  }

  window.addEventListener('keydown', (e) => {
    if (isFullscreenKey(e)) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    if (e.ctrlKey || e.altKey || e.metaKey) return;  // the browser's own shortcuts
    if (!running) {
      if (e.repeat || e.code === 'Tab') return;
      e.preventDefault();
      begin();
      return;
    }
    if (NR.key(e.code, true, e.repeat) || NR.keyCode(e.code) >= 0) {
      e.preventDefault();
      if (!e.repeat) held.add(e.code);
    }
  });
  window.addEventListener('keyup', (e) => {
    if (!running || !held.has(e.code)) return;
    held.delete(e.code);
    NR.key(e.code, false, false);
    e.preventDefault();
  });
  // A key let go while the page had no focus sends no keyup: let the game
  // see it go up now rather than hold it for ever.
  window.addEventListener('blur', () => {
    for (const code of held) NR.key(code, false, false);
    held.clear();
  });

  // ---- The module -------------------------------------------------------------
  const cannotStart = 'the game could not start here: serve the folder over http (make web-serve)';
  // Browsers do not load the .wasm of a page opened from a file.
  if (location.protocol === 'file:') startHint.textContent = cannotStart;
  window.Module = {
    nr: {
      canvas: canvas,
      audio: null,
      // The display's frame callbacks and the page's clock (a test drives both).
      requestFrame: (f) => window.requestAnimationFrame(f),
      now: () => performance.now(),
      onDisplay: () => {},
    },
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    // A browser without WebAssembly, or a .wasm that does not load: say so
    // instead of loading for ever.
    onAbort: (what) => {
      startHint.textContent = cannotStart;
      console.error('neonrally:', what);
    },
    onRuntimeInitialized: () => {
      ready = true;
      startHint.textContent = 'click or press a key';
      run();
    },
  };
})();
