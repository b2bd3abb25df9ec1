// SPDX-License-Identifier: Zlib
#include "platform/render/gl_renderer.h"

#include <GL/glcorearb.h>

#include <algorithm>
#include <cstring>

#include "platform/render/geometry.h"
#include "platform/image.h"
#include "platform/platform.h"

namespace nr {

// Every entry point is looked up at init: the core profile's functions are
// not all exported by libGL, and looking them up keeps one way for all.
#define NR_GL_FUNCTIONS(X)                                                 \
  X(PFNGLGETERRORPROC, GetError)                                           \
  X(PFNGLGETSTRINGPROC, GetString)                                         \
  X(PFNGLVIEWPORTPROC, Viewport)                                           \
  X(PFNGLCLEARCOLORPROC, ClearColor)                                       \
  X(PFNGLCLEARPROC, Clear)                                                 \
  X(PFNGLCOLORMASKPROC, ColorMask)                                         \
  X(PFNGLENABLEPROC, Enable)                                               \
  X(PFNGLDISABLEPROC, Disable)                                             \
  X(PFNGLBLENDFUNCPROC, BlendFunc)                                         \
  X(PFNGLGENTEXTURESPROC, GenTextures)                                     \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                               \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                                     \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                 \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                       \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                 \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                                     \
  X(PFNGLCREATESHADERPROC, CreateShader)                                   \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                                   \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                                 \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                                     \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                           \
  X(PFNGLDELETESHADERPROC, DeleteShader)                                   \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                 \
  X(PFNGLATTACHSHADERPROC, AttachShader)                                   \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                                     \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                   \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                         \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                 \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                                       \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                       \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                         \
  X(PFNGLUNIFORM2FPROC, Uniform2f)                                         \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                             \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                             \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                       \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                                       \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                                       \
  X(PFNGLBUFFERDATAPROC, BufferData)                                       \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                 \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                 \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                     \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)             \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                                       \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                             \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                             \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                   \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)               \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                       \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                             \
  X(PFNGLREADPIXELSPROC, ReadPixels)                                       \
  X(PFNGLFINISHPROC, Finish)                                               \
  X(PFNGLFLUSHPROC, Flush)

// One function pointer for each entry of NR_GL_FUNCTIONS, all null until init loads them; every
// other method calls through them only once init has set ready_ or program_.
struct GlFunctions {
#define NR_GL_MEMBER(type, name) type name = nullptr;
  NR_GL_FUNCTIONS(NR_GL_MEMBER)
#undef NR_GL_MEMBER
};

namespace {

// Each vertex row is screen x, y; cell texel u, v; the cell's origin in the picture and its width
// and height; global alpha; filtered flag. These are attributes 0 to 3 of sizes 2, 2, 4 and 2, so
// init's sizes[] and the row built in render must match this count.
constexpr int kFloatsPerVertex = 10;  // position 2, texel 2, cell 4, alpha, filtered

// Maps pixel coordinates to clip space with y flipped so screen row 0 is at the top: with uView
// 640 x 480, x 320 gives 0 and y 0 gives 1. The cell and params are flat, and all six vertices of
// a quad carry the same values.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aTex;
layout(location = 2) in vec4 aCell;
layout(location = 3) in vec2 aParams;
uniform vec2 uView;
out vec2 vTex;
flat out vec4 vCell;
flat out vec2 vParams;
void main() {
  vTex = aTex;
  vCell = aCell;
  vParams = aParams;
  gl_Position = vec4(aPos.x / uView.x * 2.0 - 1.0, 1.0 - aPos.y / uView.y * 2.0, 0.0, 1.0);
}
)";

// Samples the way the software rasterizer does: texel indices clamped to
// the cell, so a strip's neighbouring cells never bleed in; bilinear with
// the same weights when filtered, nearest otherwise.
const char* const kFragmentShader = R"(#version 330 core
in vec2 vTex;
flat in vec4 vCell;    // origin in the picture, size, in texels
flat in vec2 vParams;  // alpha, filtered
uniform sampler2D uImage;
uniform int uMode;
out vec4 outColour;
vec4 texel(vec2 p) {
  vec2 q = clamp(p, vec2(0.0), vCell.zw - 1.0);
  return texelFetch(uImage, ivec2(vCell.xy + q), 0);
}
void main() {
  vec4 s;
  if (vParams.y > 0.5) {
    vec2 f = vTex - 0.5;
    vec2 i = floor(f);
    vec2 a = f - i;
    vec4 t00 = texel(i), t10 = texel(i + vec2(1.0, 0.0));
    vec4 t01 = texel(i + vec2(0.0, 1.0)), t11 = texel(i + vec2(1.0, 1.0));
    s = mix(mix(t00, t10, a.x), mix(t01, t11, a.x), a.y);
  } else {
    s = texel(floor(vTex));
  }
  float alpha = s.a * vParams.x;
  if (uMode == 1 && alpha < 0.5) discard;
  outColour = vec4(s.rgb, alpha);
}
)";

// The shader name is written to `shader` before the status check, so the caller can delete it
// whether or not it compiled. On failure `error` gets the info log, cut to 1023 characters.
bool Compile(const GlFunctions& gl, GLenum kind, const char* source, GLuint& shader,
             std::string& error) {
  shader = gl.CreateShader(kind);
  gl.ShaderSource(shader, 1, &source, nullptr);
  gl.CompileShader(shader);
  GLint ok = 0;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return true;
  char log[1024] = {};
  gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
  error = std::string("shader does not compile: ") + log;
  return false;
}

// GL blend factors that mirror the software Blend: alpha is src*a + dst*(1 - a), light is dst +
// src*a clamped by the 8-bit target, shade is src*dst. Mask and solid overwrite the colour.
void SetBlendState(const GlFunctions& gl, int blend) {
  switch (blend) {
    case ALPHABLEND:
      gl.Enable(GL_BLEND);
      gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case LIGHTBLEND:
      gl.Enable(GL_BLEND);
      gl.BlendFunc(GL_SRC_ALPHA, GL_ONE);
      break;
    case SHADEBLEND:
      gl.Enable(GL_BLEND);
      gl.BlendFunc(GL_DST_COLOR, GL_ZERO);
      break;
    // The mask's alpha test lives in the fragment shader, which discards only when uMode is 1;
    // render sets uMode to the blend value.
    default:  // MASKBLEND (the shader discards), SOLIDBLEND
      gl.Disable(GL_BLEND);
      break;
  }
}

}  // namespace

// Makes no GL calls; init must follow, with a current context.
GlRenderer::GlRenderer(int width, int height)
    : gl_(std::make_unique<GlFunctions>()), width_(width), height_(height) {}

// release returns at once when nothing was built, so destroying a renderer whose init never ran or
// failed early makes no GL calls.
GlRenderer::~GlRenderer() { release(); }

bool GlRenderer::init(Loader loader, std::string& error) {
  GlFunctions& gl = *gl_;
#define NR_GL_LOAD(type, name)                                          \
  gl.name = reinterpret_cast<type>(loader("gl" #name));                 \
  if (!gl.name) {                                                       \
    error = "OpenGL function gl" #name " is missing";                   \
    return false;                                                       \
  }
  // Stops at the first name the loader cannot find and reports it in `error`.
  NR_GL_FUNCTIONS(NR_GL_LOAD)
#undef NR_GL_LOAD

  GLuint vs = 0, fs = 0;
  // The && skips the fragment shader if the vertex shader fails, so `error` holds the first
  // failure.
  const bool compiled = Compile(gl, GL_VERTEX_SHADER, kVertexShader, vs, error) &&
                        Compile(gl, GL_FRAGMENT_SHADER, kFragmentShader, fs, error);
  if (compiled) {
    program_ = gl.CreateProgram();
    gl.AttachShader(program_, vs);
    gl.AttachShader(program_, fs);
    gl.LinkProgram(program_);
  }
  // The shaders are deleted whether or not they compiled; a linked program keeps what it needs.
  if (vs) gl.DeleteShader(vs);
  if (fs) gl.DeleteShader(fs);
  // Failing here leaves program_ 0 and ready_ false, so release skips all cleanup.
  if (!compiled) return false;
  GLint linked = 0;
  gl.GetProgramiv(program_, GL_LINK_STATUS, &linked);
  // After a link failure program_ is non-zero, which lets release delete it and anything made
  // before it.
  if (!linked) {
    char log[1024] = {};
    gl.GetProgramInfoLog(program_, sizeof log, nullptr, log);
    error = std::string("shader does not link: ") + log;
    return false;
  }
  // A location of -1 makes the later Uniform calls no-ops in GL.
  uView_ = gl.GetUniformLocation(program_, "uView");
  uMode_ = gl.GetUniformLocation(program_, "uMode");
  uSampler_ = gl.GetUniformLocation(program_, "uImage");

  // The vertex array records the attribute layout once, so render only rebinds vao_ and vbo_.
  gl.GenVertexArrays(1, &vao_);
  gl.BindVertexArray(vao_);
  gl.GenBuffers(1, &vbo_);
  gl.BindBuffer(GL_ARRAY_BUFFER, vbo_);
  const GLsizei stride = kFloatsPerVertex * sizeof(float);
  const int sizes[] = {2, 2, 4, 2};
  size_t offset = 0;
  // Offsets run 0, 2, 4 and 8 floats, that is bytes 0, 8, 16 and 32 within a 40-byte stride.
  for (GLuint i = 0; i < 4; ++i) {
    gl.EnableVertexAttribArray(i);
    gl.VertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, stride,
                           reinterpret_cast<const void*>(offset * sizeof(float)));
    offset += static_cast<size_t>(sizes[i]);
  }

  gl.GenTextures(1, &colour_);
  gl.BindTexture(GL_TEXTURE_2D, colour_);
  // The offscreen picture, width_ x height_ RGBA8, is created without contents; the Clear below
  // gives it its first pixels.
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.GenFramebuffers(1, &fbo_);
  gl.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
  // Anything created before this failure is freed by release, because program_ is already set.
  if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    error = "the offscreen framebuffer is incomplete";
    return false;
  }
  gl.Viewport(0, 0, width_, height_);
  gl.ClearColor(0, 0, 0, 1);
  // Cleared to opaque black, so showIn and readPixels give black before the first render.
  gl.Clear(GL_COLOR_BUFFER_BIT);

  // Only this program is ever used, so the view size and sampler unit are set once here;
  // textureFor and render bind textures on unit 0.
  gl.UseProgram(program_);
  gl.Uniform2f(uView_, static_cast<float>(width_), static_cast<float>(height_));
  gl.Uniform1i(uSampler_, 0);
  gl.ActiveTexture(GL_TEXTURE0);
  // One check covers every call above, since the GL error flag keeps the first error until it is
  // read.
  if (gl.GetError() != GL_NO_ERROR) {
    error = "OpenGL reported an error while setting up";
    return false;
  }
  // ready_ gates render, showIn, readPixels and finish.
  ready_ = true;
  return true;
}

void GlRenderer::release() {
  // Also runs after a failed link, when program_ is set but ready_ is not.
  if (!ready_ && !program_) return;
  GlFunctions& gl = *gl_;
  // Clearing the table also drops each entry's hold on its pixels.
  for (Texture& t : textures_)
    if (t.name) gl.DeleteTextures(1, &t.name);
  textures_.clear();
  byPixels_.clear();
  if (fbo_) gl.DeleteFramebuffers(1, &fbo_);
  if (colour_) gl.DeleteTextures(1, &colour_);
  if (vbo_) gl.DeleteBuffers(1, &vbo_);
  if (vao_) gl.DeleteVertexArrays(1, &vao_);
  if (program_) gl.DeleteProgram(program_);
  fbo_ = colour_ = vbo_ = vao_ = program_ = 0;
  ready_ = false;
}

// One texture per decoded picture: images cut from the same file share it,
// so their draws batch together. The handle is checked against the table,
// since an image may have been drawn by an earlier renderer.
GLuint GlRenderer::textureFor(const Image& image) {
  // A handle of 0 means none; handle k names textures_[k - 1]. Comparing pixels rejects a handle
  // set by another renderer: a handle of 3 with two textures fails the bounds test and falls
  // through to the map.
  const size_t slot = image.rendererHandle;
  if (slot > 0 && slot <= textures_.size() && textures_[slot - 1].pixels == image.pixels)
    return textures_[slot - 1].name;
  // Images cut from one picture share a PixelBuffer, so its address finds a texture already made
  // for a sibling image.
  auto found = byPixels_.find(image.pixels.get());
  if (found == byPixels_.end()) {
    GlFunctions& gl = *gl_;
    const PixelBuffer& px = *image.pixels;
    Texture t;
    // Holding the buffer keeps its address from being reused by another buffer while it is a key
    // in byPixels_.
    t.pixels = image.pixels;
    gl.GenTextures(1, &t.name);
    gl.BindTexture(GL_TEXTURE_2D, t.name);
    // Rows are read tightly packed, whatever the picture width.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, px.width, px.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                  px.rgba.data());
    // The shader reads texels with texelFetch and does its own filtering, so nearest sampling and
    // edge clamping are kept plain.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    textures_.push_back(std::move(t));
    // The map stores the index into textures_, which is one less than the handle written below.
    found = byPixels_.emplace(image.pixels.get(), textures_.size() - 1).first;
  }
  // The slot is the renderer's own: nothing else reads it.
  const_cast<Image&>(image).rendererHandle = found->second + 1;
  // A newly made texture is left bound on unit 0.
  return textures_[found->second].name;
}

void GlRenderer::render(const std::vector<DrawCmd>& commands) {
  if (!ready_) return;
  GlFunctions& gl = *gl_;
  gl.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  gl.Viewport(0, 0, width_, height_);

  size_t start = 0;
  // Walks back to the last clear, a command with no image. Draws before it are never seen; with no
  // clear, start stays 0 and the draws land on the last frame's picture.
  for (size_t i = commands.size(); i-- > 0;) {
    if (!commands[i].image) {
      start = i + 1;
      // Alpha writes are enabled so the clear leaves alpha at 1.
      gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      gl.ClearColor(0, 0, 0, 1);
      gl.Clear(GL_COLOR_BUFFER_BIT);
      break;
    }
  }

  vertices_.clear();
  batches_.clear();
  for (size_t i = start; i < commands.size(); ++i) {
    const DrawCmd& c = commands[i];
    // Zero scale and empty quads draw nothing, as in the software Cover.
    if (!c.image || c.scaleX == 0 || c.scaleY == 0) continue;
    const DrawQuad q = ResolveQuad(c);
    if (q.empty()) continue;
    const Image& img = *c.image;
    const GLuint tex = textureFor(img);
    const CellInfo& cell = img.cell(c.frame);
    // Index of this quad's first vertex, in vertices, not floats.
    const int first = static_cast<int>(vertices_.size() / kFloatsPerVertex);
    // Only adjacent draws merge, which keeps painter's order: A and B on texture 1 with alpha
    // blend then C on texture 2 make two batches, of 12 and 6 vertices.
    if (batches_.empty() || batches_.back().texture != tex || batches_.back().blend != c.blend)
      batches_.push_back(Batch{tex, c.blend, first, 0});
    batches_.back().count += 6;
    // The cell's origin and size in texels let the shader clamp reads to this cell.
    const float cx = static_cast<float>(cell.x0), cy = static_cast<float>(cell.y0);
    const float cw = static_cast<float>(img.cellWidth), ch = static_cast<float>(img.cellHeight);
    const float filtered = img.filtered ? 1.0f : 0.0f;
    auto vertex = [&](float x, float y, float u, float v) {
      const float row[kFloatsPerVertex] = {x, y, u, v, cx, cy, cw, ch, c.alpha, filtered};
      vertices_.insert(vertices_.end(), row, row + kFloatsPerVertex);
    };
    // Two triangles: top-left, top-right, bottom-left, then top-right, bottom-right, bottom-left.
    vertex(q.x0, q.y0, q.u0, q.v0);
    vertex(q.x1, q.y0, q.u1, q.v0);
    vertex(q.x0, q.y1, q.u0, q.v1);
    vertex(q.x1, q.y0, q.u1, q.v0);
    vertex(q.x1, q.y1, q.u1, q.v1);
    vertex(q.x0, q.y1, q.u0, q.v1);
  }

  // Reset before the early return, so a frame with nothing to draw reports 0.
  drawCalls_ = 0;
  if (batches_.empty()) return;
  gl.BindVertexArray(vao_);
  gl.BindBuffer(GL_ARRAY_BUFFER, vbo_);
  const size_t bytes = vertices_.size() * sizeof(float);
  // Capacity only grows, at least doubling: from 0, 2400 bytes gives 2400, then 3000 gives 4800.
  if (bytes > vboBytes_) vboBytes_ = std::max(bytes, vboBytes_ * 2);
  // Orphan last frame's storage so the upload never waits for its draws.
  gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboBytes_), nullptr, GL_STREAM_DRAW);
  gl.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices_.data());

  gl.UseProgram(program_);
  // Destination alpha stays 1: only colour is ever written.
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  // -1 and texture 0 match no batch, so the first batch always sets blend, uMode and its texture.
  int blend = -1;
  GLuint bound = 0;
  for (const Batch& b : batches_) {
    if (b.blend != blend) {
      blend = b.blend;
      SetBlendState(gl, blend);
      // The shader's uMode receives the blend constant itself.
      gl.Uniform1i(uMode_, blend);
    }
    if (b.texture != bound) {
      bound = b.texture;
      gl.BindTexture(GL_TEXTURE_2D, bound);
    }
    gl.DrawArrays(GL_TRIANGLES, b.first, b.count);
    ++drawCalls_;
  }
  // Blending off and all channels writable again, as the next clear expects.
  gl.Disable(GL_BLEND);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// The blit scales the picture into the box with linear filtering; the clear before it paints the
// black bars around the box.
void GlRenderer::showIn(int drawableWidth, int drawableHeight, int boxX, int boxY, int boxWidth,
                        int boxHeight) {
  if (!ready_) return;
  GlFunctions& gl = *gl_;
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  gl.Viewport(0, 0, drawableWidth, drawableHeight);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.ClearColor(0, 0, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  gl.BlitFramebuffer(0, 0, width_, height_, boxX, boxY, boxX + boxWidth, boxY + boxHeight,
                     GL_COLOR_BUFFER_BIT, GL_LINEAR);
  // Rebinds the offscreen framebuffer for both reading and drawing so later calls target the
  // picture.
  gl.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  // Flush only submits the work; waiting for it is finish's job.
  gl.Flush();
}

void GlRenderer::readPixels(std::vector<uint8_t>& rgba) {
  const size_t row = static_cast<size_t>(width_) * 4;
  // The buffer is sized and zeroed first, so without init the caller still gets width x height
  // all-zero pixels.
  rgba.assign(row * static_cast<size_t>(height_), 0);
  if (!ready_) return;
  GlFunctions& gl = *gl_;
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
  // Rows are written tightly packed, 4 bytes per pixel.
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  std::vector<uint8_t> flipped(rgba.size());
  gl.ReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
  gl.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  // GL rows run bottom to top.
  for (int y = 0; y < height_; ++y)
    std::memcpy(rgba.data() + static_cast<size_t>(y) * row,
                flipped.data() + static_cast<size_t>(height_ - 1 - y) * row, row);
  // Alpha is forced to 255 in every pixel, whatever the target holds.
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
}

void GlRenderer::finish() {
  // Blocks until the GL has finished all submitted commands.
  if (ready_) gl_->Finish();
}

}  // namespace nr
