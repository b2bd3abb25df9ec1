// SPDX-License-Identifier: Zlib
// The software presentation's parts that need no display: which renderer a
// start chooses from what it finds, which OpenGL renderers are software
// ones, the picture's bilinear scaling into the window's image in its
// channel order, and holding what libraries write to standard error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/sdl/renderer_choice.h"
#include "platform/sdl/soft_window.h"
#include "platform/sdl/stderr_hold.h"

namespace {

using nr::RendererRequest;

TEST(RendererChoice, OptionTextIsAutoGlOrSoft) {
  const struct {
    const char* text;
    bool ok;
    RendererRequest want;
  } cases[] = {{"auto", true, RendererRequest::kAuto}, {"gl", true, RendererRequest::kGl},
               {"soft", true, RendererRequest::kSoft}, {"GL", false, {}},
               {"", false, {}},                          {"software", false, {}}};
  for (const auto& c : cases) {
    // r is preset to something other than the expected result, so a parse that returns true
    // without writing r is caught. For rejected texts, r is not checked.
    RendererRequest r = RendererRequest::kSoft;
    if (c.ok) r = c.want == RendererRequest::kSoft ? RendererRequest::kGl : RendererRequest::kSoft;
    EXPECT_EQ(nr::ParseRendererRequest(c.text, r), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(r, c.want) << c.text;
    }
  }
}

// Facts with only the video driver, the LIBGL_ALWAYS_SOFTWARE text and the render-node flag set;
// everything else keeps its default.
nr::DisplayFacts Facts(std::string driver, std::string alwaysSoftware = {}, bool renderNode = false) {
  nr::DisplayFacts f;
  f.videoDriver = std::move(driver);
  f.alwaysSoftware = std::move(alwaysSoftware);
  f.renderNode = renderNode;
  return f;
}

// X11 facts with the server marked as queried and the GLX, DRI2, DRI3 and NVIDIA GLX flags as
// given.
nr::DisplayFacts X11(bool glx, bool dri2, bool dri3, bool nv = false) {
  nr::DisplayFacts f = Facts("x11");
  f.xQueried = true;
  f.glx = glx;
  f.dri2 = dri2;
  f.dri3 = dri3;
  f.nvGlx = nv;
  return f;
}

TEST(RendererChoice, AutoTakesSoftWhereOpenGlWouldDrawInSoftware) {
  // Both have GLX and DRI, so only the variable's text differs: "true" must force soft and "0"
  // must not.
  nr::DisplayFacts forcedSoftware = X11(true, true, true), notForced = X11(true, false, true);
  forcedSoftware.alwaysSoftware = std::string("true");
  notForced.alwaysSoftware = std::string("0");
  // The same extensions as a GPU, but with xQueried false the choice must not use them. The case
  // below expects OpenGL, with a reason that mentions "tried".
  nr::DisplayFacts unread = X11(true, true, true);
  unread.xQueried = false;
  const nr::DisplayFacts waylandGpu = Facts("wayland", {}, true), waylandNone = Facts("wayland"),
                         kms = Facts("kmsdrm");
  const struct {
    const char* what;
    RendererRequest request;
    nr::DisplayFacts facts;
    bool soft;
    const char* mentions;
  } cases[] = {
      {"Xvfb: GLX without DRI", RendererRequest::kAuto, X11(true, false, false), true, "no direct rendering"},
      {"no GLX at all", RendererRequest::kAuto, X11(false, false, false), true, "no GLX"},
      {"a GPU through DRI3", RendererRequest::kAuto, X11(true, false, true), false, "direct rendering"},
      {"a GPU through DRI2", RendererRequest::kAuto, X11(true, true, false), false, "direct rendering"},
      {"NVIDIA's driver", RendererRequest::kAuto, X11(true, false, false, true), false, "direct rendering"},
      {"LIBGL_ALWAYS_SOFTWARE", RendererRequest::kAuto, forcedSoftware, true, "LIBGL_ALWAYS_SOFTWARE"},
      {"LIBGL_ALWAYS_SOFTWARE=0", RendererRequest::kAuto, notForced, false, "direct rendering"},
      {"Wayland with a render node", RendererRequest::kAuto, waylandGpu, false, "render node"},
      {"Wayland without one", RendererRequest::kAuto, waylandNone, true, "render node"},
      {"an X server that could not be asked", RendererRequest::kAuto, unread, false, "tried"},
      {"another video driver", RendererRequest::kAuto, kms, false, "tried"},
      {"--renderer gl on Xvfb", RendererRequest::kGl, X11(true, false, false), false, "--renderer gl"},
      {"--renderer soft on a GPU", RendererRequest::kSoft, X11(true, true, true), true, "--renderer soft"},
  };
  for (const auto& c : cases) {
    // The reason is checked only for containing a phrase, so its wording may change as long as
    // that phrase stays.
    const nr::RendererDecision d = nr::ChooseRenderer(c.request, c.facts);
    EXPECT_EQ(d.soft, c.soft) << c.what;
    EXPECT_NE(d.reason.find(c.mentions), std::string::npos) << c.what << ": " << d.reason;
  }
}

TEST(RendererChoice, MesasSoftwareRenderersAreKnownByName) {
  const struct {
    const char* name;
    bool soft;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa DRI swrast", true},
      {"Software Rasterizer", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
      {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
      {"virgl (Mesa Intel(R) Xe Graphics)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(nr::IsSoftwareGlRenderer(c.name), c.soft) << c.name;
}

// OpenGL's linear filter in floating point: texel centres on pixel
// centres, edges clamped. What the scaling must come close to.
double Reference(const std::vector<uint32_t>& pic, int w, int h, int bw, int bh, int x, int y, int channel) {
  // Both coordinates are clamped, so taps past an edge repeat the edge texel.
  const auto at = [&](int tx, int ty) {
    tx = std::clamp(tx, 0, w - 1);
    ty = std::clamp(ty, 0, h - 1);
    return static_cast<double>((pic[static_cast<size_t>(ty) * w + tx] >> (8 * channel)) & 255);
  };
  // The pixel centre mapped into texel space and clamped to [0, w - 1]. For w = 64, bw = 96 and x
  // = 1: 1.5 * 64 / 96 - 0.5 = 0.5, weighting texels 0 and 1 evenly.
  const double sx = std::clamp((x + 0.5) * w / bw - 0.5, 0.0, w - 1.0);
  const double sy = std::clamp((y + 0.5) * h / bh - 0.5, 0.0, h - 1.0);
  // At x0 = w - 1, fx is 0, so the clamped neighbour adds nothing.
  const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
  const double fx = sx - x0, fy = sy - y0;
  const double top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
  const double bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
  return top * (1 - fy) + bottom * fy;
}

TEST(SoftScale, BilinearAsOpenGlsLinearBlitInsideTheBoxOnly) {
  // A picture with hard edges, gradients and noise, so that every weight
  // and every channel shows.
  constexpr int w = 64, h = 48;
  std::vector<uint32_t> pic(w * h);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      // Red ramps across, green is an 8-pixel checkerboard, blue is noise from the LCG, and the
      // fourth byte grows with y up to 235, so it must be replaced.
      const uint32_t r = static_cast<uint32_t>(x * 4), g = (x / 8 + y / 8) % 2 ? 255u : 0u, b = (seed >> 16) & 255;
      pic[static_cast<size_t>(y) * w + x] = r | g << 8 | b << 16 | static_cast<uint32_t>(y * 5) << 24;
    }
  const struct {
    int bx, by, bw, bh;
  } boxes[] = {
      {0, 0, 64, 48},    // as it is
      {16, 0, 96, 72},   // 1.5: a 1280 x 720 screen's box
      {0, 0, 102, 77},   // 1.6: 1024 x 768
      {3, 5, 128, 96},   // twice
      {7, 2, 32, 24},    // half
      {1, 1, 150, 50},   // stretched unevenly
      {0, 0, 65, 47},
  };
  // As they are, and with red and blue swapped for an X8R8G8B8 image.
  for (const bool swap : {false, true})
    for (const auto& b : boxes) {
      // The image is larger than the box, with 12 spare bytes on each row, and filled with 0xAB,
      // so any write outside the box or past a row's end shows.
      const int iw = b.bx + b.bw + 5, ih = b.by + b.bh + 3, pitch = iw * 4 + 12;
      std::vector<uint8_t> image(static_cast<size_t>(pitch) * ih, 0xAB);
      nr::ScalePicture(pic.data(), w, h, image.data(), pitch, b.bx, b.by, b.bw, b.bh, swap);
      double worst = 0;
      long outside = 0, fourth = 0;
      for (int y = 0; y < ih; ++y)
        for (int x = 0; x < iw; ++x) {
          const uint8_t* p = image.data() + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4;
          const bool in = x >= b.bx && x < b.bx + b.bw && y >= b.by && y < b.by + b.bh;
          if (!in) {
            outside += p[0] != 0xAB || p[1] != 0xAB || p[2] != 0xAB || p[3] != 0xAB;
            continue;
          }
          fourth += p[3] != 255;
          for (int c = 0; c < 3; ++c) {
            // With swap, output byte c is compared against picture channel 2 - c.
            const int from = swap ? 2 - c : c;
            worst = std::max(worst, std::abs(p[c] - Reference(pic, w, h, b.bw, b.bh, x - b.bx, y - b.by, from)));
          }
        }
      SCOPED_TRACE(std::to_string(b.bw) + "x" + std::to_string(b.bh) + " at " + std::to_string(b.bx) + "," +
                   std::to_string(b.by) + (swap ? ", swapped" : ""));
      EXPECT_EQ(outside, 0);
      EXPECT_EQ(fourth, 0);
      // Eight-bit weights, rounded twice.
      EXPECT_LE(worst, 2.0);
    }
}

TEST(SoftPresentStderr, HeldWhileItLivesTakenOrLetThrough) {
  // Standard error into a file of ours for the length of the test.
  std::fflush(stderr);
  FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  // saved keeps the original standard error so it can be restored before reading.
  const int saved = dup(2);
  dup2(fileno(sink), 2);
  std::string taken;
  {
    // Both a raw write to descriptor 2 and stdio output must be held; take() returns them in
    // order, so none of it reaches the sink.
    nr::StderrHold hold;
    const char a[] = "libGL error: taken\n";
    ASSERT_EQ(write(2, a, sizeof a - 1), static_cast<ssize_t>(sizeof a - 1));
    std::fputs("and by stdio\n", stderr);
    taken = hold.take();
  }
  {
    // This hold is never taken, so its text must end up in the sink once the hold is gone.
    nr::StderrHold hold;
    std::fputs("let through\n", stderr);
  }
  std::fputs("after\n", stderr);
  std::fflush(stderr);
  // Standard error is restored before the checks, so failure messages go to the real stream.
  dup2(saved, 2);
  close(saved);
  std::string seen(256, '\0');
  std::rewind(sink);
  // Reads at most 256 bytes, which is more than the 18 expected.
  seen.resize(std::fread(seen.data(), 1, seen.size(), sink));
  std::fclose(sink);
  EXPECT_EQ(taken, "libGL error: taken\nand by stdio\n");
  EXPECT_EQ(seen, "let through\nafter\n");
}

}  // namespace
