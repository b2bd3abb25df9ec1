// SPDX-License-Identifier: Zlib
// The page's side of the web backend (backend.cpp): canvas, clock, frame
// pacing, keyboard, gamepads and sound. The page (web/page.js) gives it a
// canvas and an AudioContext through Module.nr before the game runs.
mergeInto(LibraryManager.library, {
  $NR__postset: 'NR.init();',
  $NR: {
    frameMs: 1000 / 60,
    mixRate: 44100,  // the mix's rate (sound_mix.h)
    init: function () {
      NR.keys = [];
      NR.offset = 0;      // time the page was away, kept off the game's clock
      NR.due = 0;         // the page's time of the next 60 Hz slot
      NR.lastFrame = -1;
      NR.audioAt = 0;     // the AudioContext time the next buffer starts at
      NR.image = null;
      NR.stats = {frames: 0, work: [], missed: 0, sounds: {}, buffers: 0, peak: 0, firstFrameAt: -1,
                  frameTimes: [], gameNow: 0};
      NR.workStart = -1;
    },
    // KeyboardEvent.code to the game's key numbers, as the native backend
    // translates its keys.
    keyCode: function (code) {
      var named = {Escape: 27, Space: 32, ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40, Enter: 13};
      if (code in named) return named[code];
      if (/^Key[A-Z]$/.test(code)) return code.charCodeAt(3);
      if (/^Digit[0-9]$/.test(code)) return code.charCodeAt(5);
      return -1;
    },
    // Called by the page for every key event it lets through.
    key: function (code, down, repeat) {
      if (repeat) return false;
      var k = NR.keyCode(code);
      if (k < 0) return false;
      NR.keys.push(k, down ? 1 : 0);
      return true;
    },
    // Figures for the page's tests and benchmarks: the last minutes only.
    record: function (list, value) {
      if (list.length >= 20000) list.splice(0, 10000);
      list.push(value);
    },
    now: function () {
      return Module.nr.now() - NR.offset;
    },
  },

  nr_web_open_display__deps: ['$NR'],
  nr_web_open_display: function (width, height) {
    var canvas = Module.nr.canvas;
    canvas.width = width;
    canvas.height = height;
    NR.ctx = canvas.getContext('2d', {alpha: false});
    NR.image = null;
    if (Module.nr.onDisplay) Module.nr.onDisplay(true);
  },
  nr_web_close_display__deps: ['$NR'],
  nr_web_close_display: function () {
    if (Module.nr.onDisplay) Module.nr.onDisplay(false);
  },
  nr_web_hide_mouse: function () {
    Module.nr.canvas.style.cursor = 'none';
  },
  nr_web_show__deps: ['$NR'],
  nr_web_show: function (rgba, width, height) {
    if (!NR.ctx) return;
    // The picture straight from the module's memory, without a copy: a view
    // made again when the memory has grown (the old one is then detached) or
    // the picture has moved.
    if (!NR.image || NR.image.data.buffer !== HEAPU8.buffer || NR.imageAt !== rgba) {
      NR.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height);
      NR.imageAt = rgba;
    }
    NR.ctx.putImageData(NR.image, 0, 0);
    var s = NR.stats;
    if (s.firstFrameAt < 0) s.firstFrameAt = performance.now();
    if (NR.workStart >= 0) NR.record(s.work, performance.now() - NR.workStart);
    s.frames++;
  },
  // The game runs one frame per 60 Hz slot, whatever the display's rate:
  // the first frame callback from half a frame before the slot on runs it
  // (a 60 Hz display's callbacks come a little early or late), the others
  // are passed over. A page that was away (a hidden tab gets no callbacks)
  // takes the time it was gone off the game's clock, so no timer of the game
  // leaps forward.
  nr_web_wait_frame__deps: ['$NR'],
  nr_web_wait_frame: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      function tick() {
        var now = Module.nr.now();
        if (NR.due === 0) NR.due = now;
        if (now < NR.due - NR.frameMs / 2) {
          Module.nr.requestFrame(tick);
          return;
        }
        var late = now - NR.due;
        if (late > 250) {
          NR.offset += late;
          NR.due = now;
        } else if (late > NR.frameMs) {
          NR.stats.missed += Math.floor(late / NR.frameMs);
          NR.due += Math.floor(late / NR.frameMs) * NR.frameMs;
        }
        NR.due += NR.frameMs;
        NR.workStart = performance.now();
        NR.record(NR.stats.frameTimes, now);
        wakeUp();
      }
      Module.nr.requestFrame(tick);
    });
  },
  nr_web_yield: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      setTimeout(wakeUp, 0);
    });
  },
  nr_web_now__deps: ['$NR'],
  nr_web_now: function () {
    NR.stats.gameNow = Math.floor(NR.now()) | 0;
    return NR.stats.gameNow;
  },
  nr_web_next_key__deps: ['$NR'],
  nr_web_next_key: function (code, down) {
    if (NR.keys.length === 0) return 0;
    HEAP32[code >> 2] = NR.keys.shift();
    HEAP32[down >> 2] = NR.keys.shift();
    return 1;
  },
  // The first two pads in the standard mapping; others are not the game's.
  nr_web_read_pads: function (axes, buttons) {
    var pads = navigator.getGamepads ? navigator.getGamepads() : [];
    var mask = 0, port = 0;
    for (var i = 0; i < pads.length && port < 2; ++i) {
      var p = pads[i];
      if (!p || !p.connected || p.mapping !== 'standard') continue;
      mask |= 1 << port;
      HEAPF32[(axes >> 2) + 2 * port] = p.axes.length > 0 ? p.axes[0] : 0;
      HEAPF32[(axes >> 2) + 2 * port + 1] = p.axes.length > 1 ? p.axes[1] : 0;
      var bits = 0;
      for (var b = 0; b < p.buttons.length && b < 32; ++b) if (p.buttons[b].pressed) bits |= 1 << b;
      HEAPU32[(buttons >> 2) + port] = bits >>> 0;
      ++port;
    }
    return mask;
  },
  // Sound is mixed a little ahead of the AudioContext's clock and played as
  // buffers laid end to end.
  nr_web_audio_wanted__deps: ['$NR'],
  nr_web_audio_wanted: function () {
    var audio = Module.nr.audio;
    // No sound to be heard (none allowed yet, or suspended): the voices go on
    // for a frame's time all the same, unheard, so that none plays late.
    if (!audio || audio.state !== 'running') return -Math.round(NR.mixRate / 60);
    var lead = 0.1;
    if (NR.audioAt < audio.currentTime + 0.02) NR.audioAt = audio.currentTime + 0.02;
    var frames = Math.floor((audio.currentTime + lead - NR.audioAt) * NR.mixRate);
    return frames > 0 ? Math.min(frames, 8192) : 0;
  },
  nr_web_audio_push__deps: ['$NR'],
  nr_web_audio_push: function (samples, frames) {
    var audio = Module.nr.audio;
    var buffer = audio.createBuffer(2, frames, NR.mixRate);
    var left = buffer.getChannelData(0), right = buffer.getChannelData(1);
    var at = samples >> 1, peak = 0;
    for (var i = 0; i < frames; ++i) {
      left[i] = HEAP16[at + 2 * i] / 32768;
      right[i] = HEAP16[at + 2 * i + 1] / 32768;
      peak = Math.max(peak, Math.abs(HEAP16[at + 2 * i]), Math.abs(HEAP16[at + 2 * i + 1]));
    }
    var source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.destination);
    source.start(NR.audioAt);
    NR.audioAt += frames / NR.mixRate;
    NR.stats.buffers++;
    if (peak > NR.stats.peak) NR.stats.peak = peak;
  },
  nr_web_sound_started__deps: ['$NR'],
  nr_web_sound_started: function (name) {
    var n = UTF8ToString(name);
    NR.stats.sounds[n] = (NR.stats.sounds[n] || 0) + 1;
  },
});
