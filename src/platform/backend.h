// SPDX-License-Identifier: Zlib
// The contract between the platform front end (platform.cpp and the service
// files beside it: front_end.h) and a backend.
//
// The front end owns the drawing state, the input counters, the clock's use
// and the trace; it resolves every DrawImage into a DrawCmd. A backend only
// opens and closes the display, renders a frame's commands, paces and pumps
// events, reads the clock and plays sounds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Image;
class Sound;

namespace nr {

class ByteWriter;
class ByteReader;

// One resolved DrawImage, or a clear when `image` is null.
struct DrawCmd {
  const Image* image = nullptr;
  int frame = 0;
  float x = 0, y = 0;
  int blend = 0;
  float alpha = 1;
  float scaleX = 1, scaleY = 1;
  float handleX = 0, handleY = 0;
};

// Events a backend delivers into the front end while it pumps.
class InputSink {
 public:
  virtual ~InputSink() = default;
  virtual void key(int code, bool down) = 0;
  virtual void joyAttached(int port, bool attached) = 0;
  virtual void joyAxis(int port, int axis, int raw) = 0;  // raw -32768 ... 32767
  virtual void joyButton(int port, int button, bool down) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Joysticks: opened here, once; the number attached now.
  virtual int openJoysticks(InputSink& input) = 0;
  virtual void openDisplay(int width, int height, bool fullscreen) = 0;
  virtual void closeDisplay() = 0;
  virtual void hideMouse() = 0;

  // Renders `frame` (the commands since the last present, clears included),
  // shows it, waits for the next frame time and pumps events into `input`.
  virtual void present(const std::vector<DrawCmd>& frame, InputSink& input) = 0;

  virtual int millis() = 0;
  // The clock as millis() reads it, for the trace and the channels' start
  // times. Stays beside millis(): a virtual clock (the harness's, a
  // session's) counts its readings, and these must not move it.
  virtual int clockNow() { return millis(); }

  // Sounds. Voices are the backend's numbers; -1 means none.
  virtual void prepareSound(Sound& sound) = 0;
  virtual int play(const Sound& sound, int voice) = 0;  // voice -1: a fresh one
  virtual int reserveVoice() = 0;
  virtual void stop(int voice) = 0;
  virtual bool playing(int voice) = 0;

  // Game-visible state the backend keeps itself (a virtual clock), for the
  // saved game state; nothing for a real clock.
  virtual void saveState(ByteWriter&) const {}
  virtual void restoreState(ByteReader&) {}
  // Puts `voice` back as it was: playing `sound` (none: silent) since
  // `startMs` on the clock, or stopped.
  virtual void restoreVoice(int /*voice*/, const Sound* /*sound*/, int64_t /*startMs*/, bool /*active*/) {}

  // A backend that delivers scripted input by frame number: the next
  // present() delivers the events of frame `frame` + 1; with `dropEarlier`
  // those of earlier frames not yet delivered are dropped. Stays for the
  // harness under an online session, whose frames are numbered as the
  // host's and rerun or held: only the session knows which frame is next.
  virtual void renumber(long /*frame*/, bool /*dropEarlier*/) {}
};

}  // namespace nr
