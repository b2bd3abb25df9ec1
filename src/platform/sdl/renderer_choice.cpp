// SPDX-License-Identifier: Zlib
#include "platform/sdl/renderer_choice.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sdl/video.h"
#include "platform/sdl/x11.h"

namespace nr {
namespace {

// As Mesa reads a boolean variable.
bool Truthy(const std::string& v) {
  std::string s = v;
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  // Only these four spellings count as true, in any letter case.
  return s == "1" || s == "true" || s == "y" || s == "yes";
}

bool RenderNodeThere() {
  DIR* dir = opendir("/dev/dri");
  if (!dir) return false;
  bool found = false;
  while (dirent* e = readdir(dir)) {
    // Only render nodes are considered; card nodes and other entries are skipped.
    if (std::strncmp(e->d_name, "renderD", 7) != 0) continue;
    const std::string path = std::string("/dev/dri/") + e->d_name;
    // The node must be both readable and writable. The first such node ends the search.
    if (access(path.c_str(), R_OK | W_OK) == 0) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

bool ParseRendererRequest(const char* text, RendererRequest& out) {
  // The match is exact and case-sensitive, so "GL" is refused.
  if (std::strcmp(text, "auto") == 0) out = RendererRequest::kAuto;
  else if (std::strcmp(text, "gl") == 0) out = RendererRequest::kGl;
  else if (std::strcmp(text, "soft") == 0) out = RendererRequest::kSoft;
  else return false;
  return true;
}

DisplayFacts ProbeDisplay(const std::string& videoDriver) {
  DisplayFacts f;
  f.videoDriver = videoDriver;
  // The variable is kept as written; Truthy judges it later, in ChooseRenderer.
  if (const char* v = std::getenv("LIBGL_ALWAYS_SOFTWARE")) f.alwaysSoftware = v;
  f.renderNode = RenderNodeThere();
  if (videoDriver == "x11") {
    // A connection of our own for one request: SDL's is not reachable
    // without a window, and a window made for OpenGL would load it.
    const ForeignAllocations foreign;
    std::vector<std::string> names;
    // When the list cannot be read, xQueried stays false, and ChooseRenderer then does not judge
    // by X extensions at all.
    if (ListXExtensions(names)) {
      for (const std::string& name : names) {
        f.glx |= name == "GLX";
        f.dri2 |= name == "DRI2";
        f.dri3 |= name == "DRI3";
        f.nvGlx |= name == "NV-GLX";
      }
      f.xQueried = true;
    }
  }
  return f;
}

RendererDecision ChooseRenderer(RendererRequest request, const DisplayFacts& f) {
  // An explicit request wins over every fact about the machine. The checks below apply to auto
  // only.
  if (request == RendererRequest::kSoft) return {true, "--renderer soft"};
  if (request == RendererRequest::kGl) return {false, "--renderer gl"};
  if (Truthy(f.alwaysSoftware))
    return {true, "LIBGL_ALWAYS_SOFTWARE is set, so OpenGL would draw in software"};
  // The X checks run only when the extension list was read. An unread X server falls through to
  // trying OpenGL.
  if (f.videoDriver == "x11" && f.xQueried) {
    if (!f.glx) return {true, "the X server offers no GLX"};
    // Mesa renders in software when it can reach the GPU neither way;
    // NVIDIA's own driver talks through NV-GLX.
    if (!f.dri2 && !f.dri3 && !f.nvGlx)
      return {true, "the X server offers no direct rendering (DRI2, DRI3), so OpenGL would draw in software"};
    return {false, "the X server offers direct rendering"};
  }
  if (f.videoDriver == "wayland") {
    if (!f.renderNode) return {true, "no GPU render node in /dev/dri, so OpenGL would draw in software"};
    return {false, "a GPU render node is there"};
  }
  // Any other video driver gets OpenGL, with nothing known against it.
  return {false, "OpenGL to be tried"};
}

bool IsSoftwareGlRenderer(const std::string& glRenderer) {
  std::string s = glRenderer;
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  // A substring match on the lower-cased text, so a name such as "llvmpipe (LLVM ...)" counts.
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
    if (s.find(name) != std::string::npos) return true;
  return false;
}

}  // namespace nr
