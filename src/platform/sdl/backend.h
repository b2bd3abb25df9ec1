// SPDX-License-Identifier: Zlib
// The real backend: SDL2 for the window, input and clock, OpenGL or the
// software rasterizer for the picture (presenter.h), SDL2_mixer for sound.
//
// No SDL type appears in this header: the game's main includes it. The
// small pure parts (key translation, pad ports) are declared here so they
// can be tested alone; the picture's way to the screen is presenter.h's,
// the frame pacing pacing.h's.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/sdl/renderer_choice.h"

namespace nr {

struct SdlOptions {
  bool windowed = false;  // a resizable window instead of desktop full screen
  bool stats = false;     // print frame pacing figures on exit
  // OpenGL, or the software rasterizer's picture shown as an image; auto
  // takes the latter where OpenGL would draw in software (renderer_choice.h).
  RendererRequest renderer = RendererRequest::kAuto;
};

class SdlBackend final : public Backend {
 public:
  explicit SdlBackend(SdlOptions options = {});
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // Connects to the X11 or Wayland display. False with the reason (one
  // line, naming DISPLAY / WAYLAND_DISPLAY) when there is none. openDisplay
  // calls it too; the game's main calls it first to fail before loading.
  bool initVideo(std::string& error);

  int openJoysticks(InputSink& input) override;
  void openDisplay(int width, int height, bool fullscreen) override;
  void closeDisplay() override;
  void hideMouse() override;
  void present(const std::vector<DrawCmd>& frame, InputSink& input) override;
  int millis() override;

  void prepareSound(Sound& sound) override;
  int play(const Sound& sound, int voice) override;
  int reserveVoice() override;
  void stop(int voice) override;
  bool playing(int voice) override;

  // How frames reach the screen (as --stats tells it at the end), and when
  // the first one did.
  struct Figures {
    bool softPresentation = false;  // decided when the display first opens
    std::string rendererReason;
    bool vsync = false;
    int lastDrawCalls = 0;  // of the last presented frame
    int64_t firstFrameMonotonicUs = -1;  // system monotonic clock; -1 before it
  };
  Figures figures() const;

  // Closes everything as the destructor does, for a process that exits
  // right after: what only the process's end needs undone is left to it.
  void closeForExit();

  struct Impl;

 private:
  friend class Automation;  // tests' knobs: a hidden window, sound opened now, the picture read back
  std::unique_ptr<Impl> impl_;
};

// ---- Pure parts ------------------------------------------------------------

// The game's key code for an SDL keycode, or -1 for a key the game has no
// code for.
int TranslateKey(int32_t sdlKeycode);

// Joystick ports: which device sits on which port, and what it reports.
// Fed with device-neutral events by the SDL event pump; delivers axes,
// buttons and attachment into the front end's input.
class PadPorts {
 public:
  static constexpr int kPorts = 8;

  // A device joins: the lowest free port, -1 when all are taken or it is
  // already on one.
  int attach(int32_t device, bool controller, InputSink& input);
  // A device leaves; its port is free again. Its port, or -1.
  int detach(int32_t device, InputSink& input);
  int portOf(int32_t device) const;
  bool isController(int32_t device) const;

  // Stick axis 0 (x) or 1 (y), raw -32768 ... 32767.
  void stick(int32_t device, int axis, int raw, InputSink& input);
  void button(int32_t device, int button, bool down, InputSink& input);
  // D-pad or hat: each direction held reads as full deflection over the
  // stick; released, the axis reads the stick again.
  void dpad(int32_t device, bool left, bool right, bool up, bool down, InputSink& input);

  int attached() const;

 private:
  struct Port {
    int32_t device = -1;
    bool controller = false;
    std::array<int, 2> stick{};
    std::array<int, 2> pad{};  // -1, 0, +1
  };
  Port* find(int32_t device);
  const Port* find(int32_t device) const;
  void deliverAxes(int port, InputSink& input);
  std::array<Port, kPorts> ports_{};
};

}  // namespace nr
