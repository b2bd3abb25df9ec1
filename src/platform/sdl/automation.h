// SPDX-License-Identifier: Zlib
// What tests and timing runs ask of the platform that a player never needs:
// pictures made in memory, a cold picture cache, the presented picture, how
// frames are paced and drawn and by which renderer, whether the sound device
// opened, and ending the program after a number of frames. The game itself
// never includes this header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/image.h"
#include "platform/runtime.h"

namespace nr {

class SdlBackend;

// A picture made in memory rather than decoded, cut into cells like
// LoadAnimImage would cut it.
TImage ImageFromPixels(const std::string& name, std::shared_ptr<const PixelBuffer> pixels,
                       int cellWidth, int cellHeight, int cellCount = 1, int flags = -1);

// Drops the decoded pictures kept for the process, so that the next load
// decodes again (for measuring a cold start).
void ForgetDecodedPictures();

// The real backend's figures, read through a backend the caller made: most
// are SdlBackend::figures(); the hidden window, the picture and opening the
// sound device reach inside it (SdlBackend's friend, for these alone).
class Automation {
 public:
  explicit Automation(SdlBackend& backend) : backend_(backend) {}

  // The display opens with no visible window and no vertical sync; before
  // Graphics.
  void hideWindow();
  // The presented 640 x 480 picture, RGBA rows top to bottom.
  std::vector<uint8_t> readPixels() const;
  bool vsyncInUse() const;
  bool audioOpen();  // opens the device on first use
  // Draw calls of the last presented frame.
  int lastDrawCalls() const;
  // Whether frames go through the software presentation, and why (as
  // --stats says it); decided when the display is first opened.
  bool softPresentation() const;
  std::string rendererReason() const;
  // When the first frame was presented, on the system's monotonic clock in
  // microseconds; -1 before it.
  int64_t firstFrameMonotonicUs() const;

 private:
  SdlBackend& backend_;
};

// Ends the program after `frames` presented frames, as a window close ends
// it: the backend closes (printing its --stats figures), then one line says
// when the first frame came on the monotonic clock, so that whoever started
// the program can time its start-up from the exec. Installed as the frame
// observer by the game's main for its hidden --exit-after-frames.
class ExitAfterFrames final : public FrameObserver {
 public:
  ExitAfterFrames(SdlBackend& backend, long frames) : backend_(backend), automation_(backend), frames_(frames) {}
  void beforePresent(long, const std::vector<DrawCmd>&) override {}
  void afterPresent(long frame) override;

 private:
  SdlBackend& backend_;
  Automation automation_;
  long frames_;
};

}  // namespace nr
