// SPDX-License-Identifier: Zlib
// Which way a frame reaches the screen: the OpenGL renderer, or the software
// rasterizer's picture handed to the window as an image (soft_window.h).
//
// Where OpenGL would itself be a software renderer (Mesa's llvmpipe,
// softpipe or swrast), our own rasterizer draws the same picture for a
// fraction of the CPU, and without loading LLVM. That is found out before
// any OpenGL library is loaded, from what costs nothing: the environment
// Mesa reads and the extensions the X server offers. Platform-private.
#pragma once

#include <string>

namespace nr {

enum class RendererRequest { kAuto, kGl, kSoft };

// "auto", "gl" or "soft"; false for anything else.
bool ParseRendererRequest(const char* text, RendererRequest& out);

// What the start finds out about the machine without loading OpenGL.
struct DisplayFacts {
  std::string videoDriver;     // SDL's: "x11", "wayland", ...
  std::string alwaysSoftware;  // LIBGL_ALWAYS_SOFTWARE, as set
  // X11: the server's extensions were read, and which of them it offers.
  bool xQueried = false;
  bool glx = false, dri2 = false, dri3 = false, nvGlx = false;
  bool renderNode = false;  // a /dev/dri/renderD* node this user may open
};

// Reads the environment, and the X server's extension list on X11 (one
// short-lived connection of its own; no OpenGL library is loaded).
DisplayFacts ProbeDisplay(const std::string& videoDriver);

struct RendererDecision {
  bool soft = false;
  std::string reason;
};

// The renderer to start with. OpenGL, when chosen, may still turn out to
// be a software one (auto then moves to the soft path) or not be had at all
// (any request then falls back to the soft path).
RendererDecision ChooseRenderer(RendererRequest request, const DisplayFacts& facts);

// Whether a GL_RENDERER string names one of Mesa's software rasterizers.
bool IsSoftwareGlRenderer(const std::string& glRenderer);

}  // namespace nr
