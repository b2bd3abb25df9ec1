// SPDX-License-Identifier: Zlib
#include "platform/sdl/backend.h"

#include <SDL.h>
#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <thread>

#include "platform/front_end.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/automation.h"
#include "platform/sdl/display_guard.h"
#include "platform/sdl/gl_window.h"
#include "platform/sdl/icon.h"
#include "platform/sdl/pacing.h"
#include "platform/sdl/soft_window.h"
#include "platform/sdl/video.h"
#include "platform/sdl/watchdog.h"

namespace nr {
namespace {

// Set by SIGINT / SIGTERM; acted on by the main thread at its next clock
// read or presentation, where the program can be ended cleanly.
volatile std::sig_atomic_t gSignal = 0;

extern "C" void OnSignal(int sig) {
  gSignal = sig;
  ArmSignalWatchdog(sig);
}

int64_t ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

int64_t MonotonicUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t{t.tv_sec} * 1000000 + t.tv_nsec / 1000;
}

}  // namespace

// ---- The backend ---------------------------------------------------------------

struct SdlBackend::Impl final : PacingHost {
  explicit Impl(SdlOptions o)
      : options(o),
        start(std::chrono::steady_clock::now()),
        audio([this] { return nowUs() / 1000; }),
        pacer(*this, o.stats) {}

  // The backend's clock, and the pacer's machine: waits that end on time,
  // the presenter's swaps.
  int64_t nowUs() override {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  }
  int64_t waitUntil(int64_t deadlineUs) override;
  void show() override {
    if (presenter) presenter->show();
  }
  void stopVsync() override { presenter->syncToRetrace(false); }
  int64_t threadCpuNs() override { return ThreadCpuNs(); }

  void checkSignal();
  [[noreturn]] void endBySignal(int sig);
  [[noreturn]] void fatal(const char* what, const std::string& why);
  // `processEnds`: the process exits right after, and takes with it what
  // would only cost time to undo (SDL's audio driver).
  void shutdown(bool processEnds = false);
  void closeWindow();
  void openWindow(const WindowPlace& place, int pictureWidth, int pictureHeight);
  void choosePacing();
  void pump(InputSink& input);
  void openDevice(int index, InputSink& input);
  void closeDevice(SDL_JoystickID id, InputSink& input);
  void readDpad(SDL_JoystickID id, InputSink& input);
  Figures figures() const;

  SdlOptions options;
  bool hidden = false;  // no visible window (tests): Automation::hideWindow
  std::chrono::steady_clock::time_point start;
  bool videoUp = false;
  bool joysticksUp = false;
  bool finished = false;
  // The window and its way of drawing, while open: OpenGL, or the software
  // picture when chosen or fallen back to.
  std::unique_ptr<Presenter> presenter;
  bool rendererDecided = false;
  bool useSoft = false;
  std::string decisionReason, rendererReason;
  MixerAudio audio;

  PadPorts pads;
  std::map<SDL_JoystickID, SDL_Joystick*> joysticks;
  std::map<SDL_JoystickID, SDL_GameController*> controllers;

  FramePacer pacer;
  SleepMargin sleepMargin;
  int64_t firstPresentMonotonicUs = -1;

  struct sigaction oldInt {}, oldTerm {};
};

void SdlBackend::Impl::checkSignal() {
  if (gSignal) endBySignal(gSignal);
}

// Cleans up as a normal exit would, then dies of the signal as the caller
// of the program expects (a shell sees 130 or 143), without a core.
void SdlBackend::Impl::endBySignal(int sig) {
  RunEndHook();
  shutdown(true);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  std::_Exit(128 + sig);
}

void SdlBackend::Impl::fatal(const char* what, const std::string& why) {
  std::fprintf(stderr, "neonrally: %s: %s\n", what, why.c_str());
  shutdown(true);
  std::exit(1);
}

void SdlBackend::Impl::closeWindow() { presenter.reset(); }

void SdlBackend::Impl::shutdown(bool processEnds) {
  if (finished) return;
  finished = true;
  if (options.stats && pacer.frames() > 0) std::fputs(FormatPacing(pacer.report()).c_str(), stderr);
  if (options.stats && rendererDecided)
    std::fprintf(stderr, "neonrally: renderer %s: %s\n", useSoft ? "soft" : "gl", rendererReason.c_str());
  closeWindow();
  audio.close(processEnds);
  for (auto& [id, gc] : controllers) SDL_GameControllerClose(gc);
  for (auto& [id, js] : joysticks) SDL_JoystickClose(js);
  controllers.clear();
  joysticks.clear();
  // What is still up of SDL: all of it, or all but the audio driver.
  if (processEnds) SDL_QuitSubSystem(SDL_WasInit(0) & ~static_cast<Uint32>(SDL_INIT_AUDIO));
  else SDL_Quit();
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
}

SdlBackend::SdlBackend(SdlOptions options) : impl_(std::make_unique<Impl>(options)) {
  // Our own handlers: SDL's would turn SIGINT into a quit event that only a
  // frame's pump sees, and not at all during the exit wait.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  gSignal = 0;
  StartSignalWatchdog();
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &impl_->oldInt);
  sigaction(SIGTERM, &sa, &impl_->oldTerm);
  // Sleeps end close to when they are asked to.
  prctl(PR_SET_TIMERSLACK, 20000UL, 0, 0, 0);
}

SdlBackend::~SdlBackend() { impl_->shutdown(); }

void SdlBackend::closeForExit() { impl_->shutdown(true); }

bool SdlBackend::initVideo(std::string& error) {
  Impl& m = *impl_;
  if (m.videoUp) return true;
  if (!StartVideo(error)) return false;
  m.videoUp = true;
  return true;
}

void SdlBackend::openDisplay(int width, int height, bool fullscreen) {
  Impl& m = *impl_;
  m.checkSignal();
  const ForeignAllocations foreign;
  std::string error;
  if (!initVideo(error)) m.fatal("no display", error);
  if (m.presenter) m.closeWindow();

  Uint32 flags = 0;
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED, w = width, h = height;
  const bool desktopFull = fullscreen && !m.options.windowed && !m.hidden;
  if (m.hidden) {
    flags |= SDL_WINDOW_HIDDEN;
  } else if (desktopFull) {
    // The desktop's own mode, the picture scaled into it: a switched video
    // mode would outlive a crash and upset the other monitors.
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
    // Created at the monitor's size: with no window manager to honour the
    // full-screen request (a bare X server), the window still covers it.
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(0, &bounds) == 0) {
      x = bounds.x;
      y = bounds.y;
      w = bounds.w;
      h = bounds.h;
    }
  } else {
    flags |= SDL_WINDOW_RESIZABLE;
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
      const int k = std::max(1, std::min(usable.w * 9 / 10 / width, usable.h * 9 / 10 / height));
      w = width * k;
      h = height * k;
    }
  }
  m.openWindow(WindowPlace{x, y, w, h, flags}, width, height);
  SetWindowIcon(m.presenter->window());
  // No keyboard grab, full screen or not: the desktop's own keys (Alt+Tab,
  // Alt+F4) keep working, and a close request ends the game as usual.
  GuardDisplayConnection(m.presenter->window());
  m.choosePacing();
}

// OpenGL where it is worth having; else, or when it cannot be had, the
// software rasterizer's picture shown as an image.
void SdlBackend::Impl::openWindow(const WindowPlace& place, int pictureWidth, int pictureHeight) {
  if (!rendererDecided) {
    const char* driver = SDL_GetCurrentVideoDriver();
    const RendererDecision d = ChooseRenderer(options.renderer, ProbeDisplay(driver ? driver : ""));
    useSoft = d.soft;
    decisionReason = rendererReason = d.reason;
    rendererDecided = true;
  }
  std::string what, why;
  if (!useSoft) {
    auto gl = std::make_unique<GlWindow>();
    if (gl->open("Neon Rally", place, pictureWidth, pictureHeight, what, why)) {
      // A copy: closing the window below clears the renderer's name.
      const std::string name = gl->rendererName();
      if (options.renderer != RendererRequest::kAuto || !IsSoftwareGlRenderer(name)) {
        rendererReason = decisionReason + "; OpenGL is " + name;
        presenter = std::move(gl);
        return;
      }
      // Found out late (a driver the start could not see through): the
      // context goes, though what its driver loaded may stay in memory.
      gl->close();
      rendererReason = "OpenGL here is " + name + ", a software renderer";
    } else {
      rendererReason = what + ": " + why;
      std::fprintf(stderr, "neonrally: %s; drawing in software\n", rendererReason.c_str());
    }
    useSoft = true;
  }
  auto soft = std::make_unique<SoftWindow>();
  if (!soft->open("Neon Rally", place, pictureWidth, pictureHeight, what, why)) fatal(what.c_str(), why);
  presenter = std::move(soft);
}

// Vertical sync is put on trial where the presenter can wait for the
// retrace of a 60 Hz display. An image handed to the X server or
// compositor waits for none: the software presentation knows no refresh
// rate, and keeps the 60 Hz schedule.
void SdlBackend::Impl::choosePacing() {
  const int refresh = presenter->refreshHz();
  const bool onTrial = !hidden && RefreshAllowsVsync(refresh) && presenter->syncToRetrace(true);
  if (!onTrial) presenter->syncToRetrace(false);
  pacer.restart(onTrial);
}

void SdlBackend::closeDisplay() {
  impl_->checkSignal();
  impl_->closeWindow();
}

void SdlBackend::hideMouse() { SDL_ShowCursor(SDL_DISABLE); }

int SdlBackend::millis() {
  impl_->checkSignal();
  return static_cast<int>(impl_->nowUs() / 1000);
}

// Sleeps to just before the deadline, then spins the rest: a sleep alone
// wakes up to a few hundred microseconds late, a spin alone costs a core.
int64_t SdlBackend::Impl::waitUntil(int64_t deadlineUs) {
  int64_t t = nowUs();
  const int64_t sleepTo = deadlineUs - sleepMargin.us();
  if (t < sleepTo) {
    std::this_thread::sleep_until(start + std::chrono::microseconds(sleepTo));
    t = nowUs();
    sleepMargin.woke(t - sleepTo);
  }
  while (t < deadlineUs) {
    checkSignal();
    t = nowUs();
  }
  return t;
}

void SdlBackend::present(const std::vector<DrawCmd>& frame, InputSink& input) {
  Impl& m = *impl_;
  m.checkSignal();
  if (m.presenter) m.presenter->draw(frame);
  m.pacer.present(m.presenter != nullptr);
  if (m.pacer.frames() == 1) m.firstPresentMonotonicUs = MonotonicUs();
  m.pump(input);
}

SdlBackend::Figures SdlBackend::Impl::figures() const {
  Figures f;
  f.softPresentation = useSoft;
  f.rendererReason = rendererReason;
  f.vsync = pacer.vsync();
  f.lastDrawCalls = presenter ? presenter->drawCalls() : 0;
  f.firstFrameMonotonicUs = firstPresentMonotonicUs;
  return f;
}

SdlBackend::Figures SdlBackend::figures() const { return impl_->figures(); }

// ---- Events ----------------------------------------------------------------------

void SdlBackend::Impl::pump(InputSink& input) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        // Closing the window is the player's way out: a clean, normal exit.
        RunEndHook();
        shutdown(true);
        std::exit(0);
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (e.key.repeat) break;
        const int code = TranslateKey(e.key.keysym.sym);
        if (code >= 0) input.key(code, e.type == SDL_KEYDOWN);
        break;
      }
      case SDL_JOYDEVICEADDED:
        if (joysticksUp) openDevice(e.jdevice.which, input);
        break;
      case SDL_JOYDEVICEREMOVED:
        closeDevice(e.jdevice.which, input);
        break;
      case SDL_JOYAXISMOTION:
        if (!pads.isController(e.jaxis.which)) pads.stick(e.jaxis.which, e.jaxis.axis, e.jaxis.value, input);
        break;
      case SDL_JOYBUTTONDOWN:
      case SDL_JOYBUTTONUP:
        if (!pads.isController(e.jbutton.which))
          pads.button(e.jbutton.which, e.jbutton.button, e.type == SDL_JOYBUTTONDOWN, input);
        break;
      case SDL_JOYHATMOTION:
        if (e.jhat.hat == 0 && !pads.isController(e.jhat.which)) {
          const Uint8 v = e.jhat.value;
          pads.dpad(e.jhat.which, v & SDL_HAT_LEFT, v & SDL_HAT_RIGHT, v & SDL_HAT_UP, v & SDL_HAT_DOWN,
                    input);
        }
        break;
      case SDL_CONTROLLERAXISMOTION:
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
          pads.stick(e.caxis.which, e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ? 0 : 1, e.caxis.value, input);
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        switch (e.cbutton.button) {
          case SDL_CONTROLLER_BUTTON_DPAD_UP:
          case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
          case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
          case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            readDpad(e.cbutton.which, input);
            break;
          default:
            // The mapping's numbering: south (A) 0, east (B) 1, then west, north...
            pads.button(e.cbutton.which, e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN, input);
        }
        break;
      case SDL_WINDOWEVENT:
        // The window's image must go to the display whole again.
        if (presenter && (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
          presenter->exposed();
        break;
      default:
        break;
    }
  }
}

void SdlBackend::Impl::readDpad(SDL_JoystickID id, InputSink& input) {
  auto it = controllers.find(id);
  if (it == controllers.end()) return;
  SDL_GameController* gc = it->second;
  pads.dpad(id, SDL_GameControllerGetButton(gc, SDL_CONTROLLER_BUTTON_DPAD_LEFT),
            SDL_GameControllerGetButton(gc, SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
            SDL_GameControllerGetButton(gc, SDL_CONTROLLER_BUTTON_DPAD_UP),
            SDL_GameControllerGetButton(gc, SDL_CONTROLLER_BUTTON_DPAD_DOWN), input);
}

void SdlBackend::Impl::openDevice(int index, InputSink& input) {
  const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
  if (id < 0 || pads.portOf(id) >= 0) return;  // SDL also announces the ones opened at start
  if (SDL_IsGameController(index)) {
    SDL_GameController* gc = SDL_GameControllerOpen(index);
    if (!gc) return;
    if (pads.attach(id, true, input) < 0) {
      SDL_GameControllerClose(gc);
      return;
    }
    controllers[id] = gc;
    // An opened pad reads where it stands now.
    pads.stick(id, 0, SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTX), input);
    pads.stick(id, 1, SDL_GameControllerGetAxis(gc, SDL_CONTROLLER_AXIS_LEFTY), input);
    readDpad(id, input);
    return;
  }
  SDL_Joystick* js = SDL_JoystickOpen(index);
  if (!js) return;
  if (pads.attach(id, false, input) < 0) {
    SDL_JoystickClose(js);
    return;
  }
  joysticks[id] = js;
  for (int a = 0; a < std::min(2, SDL_JoystickNumAxes(js)); ++a)
    pads.stick(id, a, SDL_JoystickGetAxis(js, a), input);
  if (SDL_JoystickNumHats(js) > 0) {
    const Uint8 v = SDL_JoystickGetHat(js, 0);
    pads.dpad(id, v & SDL_HAT_LEFT, v & SDL_HAT_RIGHT, v & SDL_HAT_UP, v & SDL_HAT_DOWN, input);
  }
}

void SdlBackend::Impl::closeDevice(SDL_JoystickID id, InputSink& input) {
  pads.detach(id, input);
  if (auto gc = controllers.find(id); gc != controllers.end()) {
    SDL_GameControllerClose(gc->second);
    controllers.erase(gc);
  }
  if (auto js = joysticks.find(id); js != joysticks.end()) {
    SDL_JoystickClose(js->second);
    joysticks.erase(js);
  }
}

int SdlBackend::openJoysticks(InputSink& input) {
  Impl& m = *impl_;
  if (!m.joysticksUp) {
#ifdef SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS
    // Buttons by position: button 0 is the south one on every pad, whatever
    // its label (on Nintendo pads "A" is the east button).
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
#endif
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return 0;
    m.joysticksUp = true;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) m.openDevice(i, input);
  }
  return m.pads.attached();
}

// ---- Sound and the rest ------------------------------------------------------------

void SdlBackend::prepareSound(Sound& sound) { impl_->audio.prepare(sound); }
int SdlBackend::play(const Sound& sound, int voice) { return impl_->audio.play(sound, voice); }
int SdlBackend::reserveVoice() { return impl_->audio.reserve(); }
void SdlBackend::stop(int voice) { impl_->audio.stop(voice); }
bool SdlBackend::playing(int voice) { return impl_->audio.playing(voice); }

// ---- Automation ----------------------------------------------------------------

bool Automation::audioOpen() { return backend_.impl_->audio.open(); }

std::vector<uint8_t> Automation::readPixels() const {
  const SdlBackend::Impl& m = *backend_.impl_;
  return m.presenter ? m.presenter->readPixels() : std::vector<uint8_t>();
}

void Automation::hideWindow() { backend_.impl_->hidden = true; }

}  // namespace nr
