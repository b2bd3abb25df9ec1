// SPDX-License-Identifier: Zlib
#include "platform/web/backend.h"

#include <emscripten.h>

#include "platform/render/soft_raster.h"

// The page's side, in library.js.
extern "C" {
void nr_web_open_display(int width, int height);
void nr_web_close_display();
void nr_web_hide_mouse();
void nr_web_show(const uint8_t* rgba, int width, int height);
void nr_web_wait_frame();  // unwinds to the page until the next 60 Hz slot
void nr_web_yield();       // unwinds to the page for a moment
int nr_web_now();
int nr_web_next_key(int* code, int* down);
int nr_web_read_pads(float* axes, uint32_t* buttons);
int nr_web_audio_wanted();  // stereo frames to mix now
void nr_web_audio_push(const int16_t* samples, int frames);
void nr_web_sound_started(const char* name);
}

namespace nr {
namespace {

// A game waiting on the clock reads it over and over with nothing drawn
// between (the 800 ms hold at exit): every so many readings the page gets
// its turn, so that it does not freeze meanwhile.
constexpr int kSpinReadsPerYield = 2000;
// Fresh voices are numbered above the reserved ones.
constexpr int kFreshBase = 1000;

}  // namespace

WebBackend::WebBackend() : rgba_(static_cast<size_t>(kWidth) * kHeight * 4, 0) {
  for (size_t i = 3; i < rgba_.size(); i += 4) rgba_[i] = 255;
}

int WebBackend::openJoysticks(InputSink& input) {
  joysticksOpen_ = true;
  pump(input);
  return pads_.attached();
}

void WebBackend::openDisplay(int width, int height, bool) { nr_web_open_display(width, height); }
void WebBackend::closeDisplay() { nr_web_close_display(); }
void WebBackend::hideMouse() { nr_web_hide_mouse(); }

void WebBackend::present(const std::vector<DrawCmd>& frame, InputSink& input) {
  Rasterize(frame, rgba_.data(), kWidth, kHeight);
  nr_web_show(rgba_.data(), kWidth, kHeight);
  // Negative: frames to mix and drop (the page cannot play sound now).
  const int wanted = nr_web_audio_wanted();
  if (wanted != 0) {
    const size_t frames = static_cast<size_t>(wanted < 0 ? -wanted : wanted);
    mixed_.resize(frames * kMixChannels);
    mix_.mix(mixed_.data(), frames);
    if (wanted > 0) nr_web_audio_push(mixed_.data(), wanted);
  }
  nr_web_wait_frame();
  spin_ = 0;
  pump(input);
}

void WebBackend::pump(InputSink& input) {
  int code = 0, down = 0;
  while (nr_web_next_key(&code, &down)) input.key(code, down != 0);
  if (!joysticksOpen_) return;
  float axes[kWebPads * 2] = {};
  uint32_t buttons[kWebPads] = {};
  const int connected = nr_web_read_pads(axes, buttons);
  std::array<PadReading, kWebPads> now{};
  for (int p = 0; p < kWebPads; ++p) {
    PadReading& r = now[static_cast<size_t>(p)];
    r.connected = (connected >> p & 1) != 0;
    r.axes[0] = axes[2 * p];
    r.axes[1] = axes[2 * p + 1];
    r.buttons = buttons[p];
  }
  pads_.read(now, input);
}

int WebBackend::millis() {
  if (++spin_ >= kSpinReadsPerYield) {
    spin_ = 0;
    nr_web_yield();
  }
  return nr_web_now();
}

void WebBackend::prepareSound(Sound& sound) { mix_.prepare(sound); }

int WebBackend::play(const Sound& sound, int voice) {
  if (voice < 0) {
    voice = nextFresh_++;
    clock_.forgetEnded(kFreshBase, nr_web_now());
  }
  clock_.start(voice, sound, nr_web_now());
  mix_.start(voice, sound);
  nr_web_sound_started(sound.name.c_str());
  return voice;
}

int WebBackend::reserveVoice() { return reserved_++; }

void WebBackend::stop(int voice) {
  clock_.stop(voice);
  mix_.stop(voice);
}

// On the game's clock, as long as the sound lasts: what a frame reads does
// not depend on how far ahead the page has queued the sound.
bool WebBackend::playing(int voice) { return clock_.playing(voice, nr_web_now()); }

}  // namespace nr
