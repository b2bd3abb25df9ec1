// SPDX-License-Identifier: Zlib
// The browser's backend: the software rasterizer's picture on a canvas, the
// keyboard and the Gamepad API, the voices mixed here and played through Web
// Audio, the page's clock. The page (web/) and library.js do the browser's
// side; this file only compiles with emscripten.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/backend.h"
#include "platform/sound.h"
#include "platform/web/mix.h"
#include "platform/web/pads.h"

namespace nr {

class WebBackend final : public Backend {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  WebBackend();

  int openJoysticks(InputSink& input) override;
  void openDisplay(int width, int height, bool fullscreen) override;
  void closeDisplay() override;
  void hideMouse() override;
  // Draws, shows, feeds the sound out, then gives the page back until the
  // next 60 Hz slot (the unwinding transform resumes here) and pumps events.
  void present(const std::vector<DrawCmd>& frame, InputSink& input) override;
  int millis() override;

  void prepareSound(Sound& sound) override;
  int play(const Sound& sound, int voice) override;
  int reserveVoice() override;
  void stop(int voice) override;
  bool playing(int voice) override;

 private:
  void pump(InputSink& input);

  std::vector<uint8_t> rgba_;
  std::vector<int16_t> mixed_;
  WebMix mix_;
  PadReader pads_;
  VoiceClock clock_;
  int reserved_ = 0;
  int nextFresh_ = 1000;
  bool joysticksOpen_ = false;
  int spin_ = 0;
};

}  // namespace nr
