// SPDX-License-Identifier: Zlib
#include "harness/replay.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>

#include "platform/codec.h"
#include "harness/trace_writer.h"
#include "harness/wav_writer.h"
#include "platform/sdl/gl_offscreen.h"
#include "platform/overlay.h"
#include "platform/platform.h"

namespace nr {
namespace {

// These are the only key names a script may use. FormatInputEvent searches this table by code, so
// a key missing from it cannot be written out.
const std::map<std::string_view, int>& KeyNames() {
  static const std::map<std::string_view, int> names = {
      {"ESC", KEY_ESCAPE}, {"SPACE", KEY_SPACE}, {"LEFT", KEY_LEFT}, {"UP", KEY_UP},
      {"RIGHT", KEY_RIGHT}, {"DOWN", KEY_DOWN}, {"A", KEY_A},       {"Q", KEY_Q}};
  return names;
}

// 2^40, or the most a 32-bit long holds (wasm32).
constexpr long kLastFrame = static_cast<long>(std::min<int64_t>(int64_t{1} << 40, std::numeric_limits<long>::max()));

// A word of the input or of the command line as a message shows it: bytes
// that are not printable ASCII escaped, and a long word cut short, so that
// garbage cannot flood or scramble the terminal.
std::string Quoted(std::string_view word) {
  // Only the first 40 bytes are shown. A 50-byte word shows 40 bytes and then "... (50 bytes)".
  constexpr size_t kShown = 40;
  std::string out = "\"";
  for (size_t i = 0; i < word.size() && i < kShown; ++i) {
    const unsigned char c = static_cast<unsigned char>(word[i]);
    // The quote and the backslash are escaped as well, so the quoted form reads back without
    // ambiguity. A tab shows as \x09.
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  out += '"';
  if (word.size() > kShown) out += "... (" + std::to_string(word.size()) + " bytes)";
  return out;
}

bool ToInt(std::string_view word, long lo, long hi, long& out) {
  long v = 0;
  // from_chars accepts a leading '-' but not '+' or whitespace. The whole word must be consumed:
  // "12x" fails, and "-1" fails when lo is 0.
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc() || end != word.data() + word.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

// The session's lines in a frame's commands, as the player reads them: the
// glyphs of the font strip that follow each band, spaces where a glyph cell
// is skipped, lines apart by " | "; "" when the frame shows none.
std::string ShownLine(const std::vector<DrawCmd>& commands) {
  std::string text;
  float left = 0, cw = 0;
  bool inLine = false;
  for (const DrawCmd& c : commands) {
    if (!c.image || c.image->name != "gfx2/letras.png") continue;
    // A stretched band of the font strip starts a new line. Its glyph cell width and its padded
    // left edge place the glyphs that follow it.
    if (c.frame == kOverlayBand && c.scaleX != 1) {
      if (inLine) text += " | ";
      inLine = true;
      cw = static_cast<float>(c.image->cellWidth);
      left = c.x + kOverlayPadX;
      continue;
    }
    if (!inLine || cw <= 0) continue;
    // This is the glyph's column in its line. With a cell width of 8 and a left edge of 10, a
    // glyph at x 34 is column 3. If the line holds one character so far, two spaces are added
    // first.
    const auto at = static_cast<size_t>(std::lround((c.x - left) / cw));
    // Characters so far in this line, "…" counting one.
    const size_t from = text.rfind(" | ") == std::string::npos ? 0 : text.rfind(" | ") + 3;
    size_t chars = 0;
    // Only bytes that are not UTF-8 continuation bytes are counted, so the ellipsis's three bytes
    // count as one character.
    for (size_t i = from; i < text.size(); ++i) chars += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    for (; chars < at; ++chars) text += ' ';
    // Glyph frame n stands for the character 32+n, so frame 33 gives 'A'.
    text += c.frame == kOverlayEllipsis ? std::string("\xE2\x80\xA6") : std::string(1, static_cast<char>(32 + c.frame));
  }
  return text;
}

class Harness final : public FrameObserver {
 public:
  Harness(const ReplayOptions& o, FrameObserver* extra, HeadlessBackend* backend, OffscreenGl* gl)
      : options_(o), extra_(extra), backend_(backend), gl_(gl) {
    // The parser refuses two shots for one frame, so this map loses none of them.
    for (auto& [frame, path] : o.shots) shots_[frame] = path;
  }
  void beforePresent(long frame, const std::vector<DrawCmd>& commands) override {
    // Online, what the session's line says on screen, each time it changes:
    // a test reads what a player would have seen, and from which frame.
    if (options_.online) {
      std::string line = ShownLine(commands);
      if (line != shownLine_) {
        std::fprintf(stderr, "neonrally: frame %ld shows %s%s%s\n", frame, line.empty() ? "no line" : "\"",
                     line.c_str(), line.empty() ? "" : "\"");
        shownLine_ = std::move(line);
      }
    }
    if (extra_) extra_->beforePresent(frame, commands);
  }
  void afterPresent(long frame) override {
    auto shot = shots_.find(frame);
    if (shot != shots_.end()) {
      // The GL renderer is used when one is open; otherwise the software rasterizer draws the
      // shot. Only the first write error is kept.
      std::vector<uint8_t> rgba = gl_ ? gl_->picture(backend_->picture()) : backend_->rasterize();
      if (!WritePng(shot->second, HeadlessBackend::kWidth, HeadlessBackend::kHeight, rgba.data()) &&
          error.empty())
        error = "cannot write " + shot->second;
    }
    if (extra_) extra_->afterPresent(frame);
    // With --frames 100, the throw comes after frame 99, the hundredth presented. It unwinds out
    // of program() to the catch in RunReplay.
    if (options_.frames >= 0 && frame + 1 >= options_.frames) throw Stop{};
  }
  struct Stop {};
  std::string error;

 private:
  const ReplayOptions& options_;
  FrameObserver* extra_;
  HeadlessBackend* backend_;
  OffscreenGl* gl_;
  std::map<long, std::string> shots_;
  std::string shownLine_;
};

// This is the backend of the replay now running, and null outside RunReplay.
HeadlessBackend* gCurrent = nullptr;

// What an online session tells the harness: its confirmed input, kept as an
// input file's lines and written when the session ends, and each frame about
// to run, for a test's fault.
class SessionRecord final : public net::SessionLog {
 public:
  // prelude_ refers to the options' events, so the options must outlive this record.
  explicit SessionRecord(const ReplayOptions& o) : path_(o.record), prelude_(o.events), fault_(o.frameFault) {}

  void begin(long frame, bool host) override {
    // Without a record path nothing is kept, and end() writes nothing.
    if (path_.empty()) return;
    recording_ = true;
    text_ = "# Neon Rally online session: the host's frame " + std::to_string(frame) + " began it\n";
    // The joiner's game began from the host's state: what led there is on
    // the host's record, not on this side's script.
    if (!host) text_ += "# a joiner's record: the session's input alone\n";
    // On the host, the scripted events up to the starting frame are copied in first, so the record
    // replays from frame 0 through the session.
    for (const InputEvent& e : prelude_)
      if (e.frame <= frame && host) text_ += FormatInputEvent(e);
  }
  void key(long frame, int code, bool down) override {
    if (!recording_) return;
    InputEvent e;
    e.frame = frame;
    e.kind = down ? InputEvent::kPress : InputEvent::kRelease;
    e.key = code;
    text_ += FormatInputEvent(e);
  }
  void frameBegins(long frame) override {
    if (fault_) fault_(frame);
  }
  void end() override {
    if (!recording_) return;
    recording_ = false;
    // The file is written in one go at the end, replacing any earlier content. recording_ is
    // cleared first, so a second end() writes nothing.
    FILE* f = std::fopen(path_.c_str(), "wb");
    bool ok = f && std::fwrite(text_.data(), 1, text_.size(), f) == text_.size();
    // Closed whether or not the write went through.
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) std::fprintf(stderr, "neonrally: cannot write the record %s\n", path_.c_str());
  }

 private:
  std::string path_;
  const std::vector<InputEvent>& prelude_;
  std::function<void(long)> fault_;
  bool recording_ = false;
  std::string text_;
};

}  // namespace

HeadlessBackend* ReplayBackend() { return gCurrent; }

// The loop runs at least once, even on empty text. A '#' starts a comment that runs to the end of
// its line, and blank lines are skipped. The first bad line stops parsing with its error, and the
// events from lines before it stay in `events`.
bool ParseInputScript(std::string_view text, std::vector<InputEvent>& events, std::string& error) {
  events.clear();
  long lineNo = 0;
  while (!text.empty() || lineNo == 0) {
    ++lineNo;
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A last line without a newline is read like any other.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string_view> w = Words(line);
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    };
    if (w.empty()) {
      if (text.empty()) break;
      continue;
    }
    long frame = 0;
    if (!ToInt(w[0], 0, kLastFrame, frame))
      return fail("frame " + Quoted(w[0]) + " is not a frame number (0 to " + std::to_string(kLastFrame) + ")");
    if (w.size() < 2) return fail("an event is missing after the frame number");
    std::string_view ev = w[1];
    InputEvent e;
    e.frame = frame;
    // want(n) requires exactly n arguments after the event word.
    auto want = [&](size_t n) { return w.size() == n + 2; };
    if (ev == "press" || ev == "release" || ev == "tap") {
      if (!want(1)) return fail(std::string(ev) + " takes one key");
      auto k = KeyNames().find(w[2]);
      if (k == KeyNames().end())
        return fail("unknown key " + Quoted(w[2]) + " (ESC SPACE LEFT UP RIGHT DOWN A Q)");
      e.key = k->second;
      e.kind = ev == "release" ? InputEvent::kRelease : InputEvent::kPress;
      events.push_back(e);
      // A tap is a press on its frame and a release on the next: "10 tap SPACE" gives a press at
      // 10 and a release at 11.
      if (ev == "tap") {
        e.kind = InputEvent::kRelease;
        e.frame = frame + 1;
        events.push_back(e);
      }
    } else if (ev == "axis") {
      long port = 0, axis = 0, raw = 0;
      if (!want(3)) return fail("axis takes PORT AXIS RAW");
      if (!ToInt(w[2], 0, 7, port)) return fail("port must be 0 to 7");
      if (!ToInt(w[3], 0, 1, axis)) return fail("axis must be 0 or 1");
      if (!ToInt(w[4], -32768, 32767, raw)) return fail("raw axis value must be -32768 to 32767");
      e.kind = InputEvent::kAxis;
      e.port = static_cast<int>(port);
      e.index = static_cast<int>(axis);
      e.value = static_cast<int>(raw);
      events.push_back(e);
    } else if (ev == "button" || ev == "unbutton") {
      long port = 0, button = 0;
      if (!want(2)) return fail(std::string(ev) + " takes PORT BUTTON");
      if (!ToInt(w[2], 0, 7, port)) return fail("port must be 0 to 7");
      if (!ToInt(w[3], 0, 31, button)) return fail("button must be 0 to 31");
      e.kind = ev == "button" ? InputEvent::kButton : InputEvent::kUnbutton;
      e.port = static_cast<int>(port);
      e.index = static_cast<int>(button);
      events.push_back(e);
    } else {
      return fail("unknown event " + Quoted(ev));
    }
    if (text.empty()) break;
  }
  return true;
}

// This writes one event as a script line that ParseInputScript reads back. A tap comes out as its
// press and its release. A key that has no name returns "", so that event is left out.
std::string FormatInputEvent(const InputEvent& e) {
  const std::string frame = std::to_string(e.frame) + " ";
  switch (e.kind) {
    case InputEvent::kPress:
    case InputEvent::kRelease:
      for (const auto& [name, code] : KeyNames())
        if (code == e.key)
          return frame + (e.kind == InputEvent::kPress ? "press " : "release ") + std::string(name) + "\n";
      return "";
    case InputEvent::kAxis:
      return frame + "axis " + std::to_string(e.port) + " " + std::to_string(e.index) + " " + std::to_string(e.value) +
             "\n";
    case InputEvent::kButton:
    case InputEvent::kUnbutton:
      return frame + (e.kind == InputEvent::kButton ? "button " : "unbutton ") + std::to_string(e.port) + " " +
             std::to_string(e.index) + "\n";
  }
  return "";
}

bool ReadInputFile(const std::string& path, std::string& text, std::string& why) {
  // A directory opens like a file; its read fails, and is reported.
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    why = std::strerror(errno);
    return false;
  }
  text.clear();
  char chunk[65536];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    // Read no further than one chunk past the bound: /dev/zero never ends.
    if (text.size() + n > kMaxInputBytes) {
      std::fclose(f);
      why = "longer than " + std::to_string(kMaxInputBytes >> 20) + " MiB, the most an input file may hold";
      return false;
    }
    text.append(chunk, n);
  }
  // errno is saved before fclose, which may change it.
  const int err = errno;
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    why = std::strerror(err);
    return false;
  }
  return true;
}

bool TraceFileWritable(const std::string& path, std::string& why) {
  std::error_code ec;
  // A directory is refused before the open, with a clearer reason than the open would give.
  if (std::filesystem::is_directory(path, ec)) {
    why = "it is a directory";
    return false;
  }
  // Opened for appending, so that the check itself destroys nothing.
  FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) {
    why = std::strerror(errno);
    return false;
  }
  std::fclose(f);
  return true;
}

bool ParseReplayArgs(const std::vector<std::string>& args, ReplayOptions& o, std::string& error) {
  // This overload checks files against the real filesystem. The other overload takes the read and
  // write checks as parameters.
  return ParseReplayArgs(args, o, error, ReplayFiles{ReadInputFile, TraceFileWritable});
}

bool ParseReplayArgs(const std::vector<std::string>& args, ReplayOptions& o, std::string& error,
                     const ReplayFiles& files) {
  // This takes the next argument as the option's value and advances i past it. A missing value is
  // an error.
  auto value = [&](size_t& i, const std::string& opt, std::string& out) {
    if (i + 1 >= args.size()) {
      error = opt + " needs a value";
      return false;
    }
    out = args[++i];
    return true;
  };
  // Every option but --shot means one thing: said twice it is a mistake,
  // not a change of mind.
  std::set<std::string> seen;
  std::set<long> shotFrames;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v;
    long n = 0;
    // Only the options in this list are checked for repeats; --shot may be given any number of
    // times.
    const bool single = a == "--input" || a == "--frames" || a == "--trace" || a == "--trace-only" ||
                        a == "--joysticks" || a == "--renderer" || a == "--audio" || a == "--host" ||
                        a == "--join" || a == "--delay" || a == "--realtime" || a == "--record";
    if (single && !seen.insert(a).second) {
      error = a + " given twice";
      return false;
    }
    if (a == "--input") {
      if (!value(i, a, v)) return false;
      std::string text, why;
      if (!files.readInput(v, text, why)) {
        error = "cannot read input file " + Quoted(v) + ": " + why;
        return false;
      }
      if (!ParseInputScript(text, o.events, why)) {
        error = Quoted(v) + ": " + why;
        return false;
      }
    } else if (a == "--frames") {
      if (!value(i, a, v)) return false;
      if (!ToInt(v, 1, kLastFrame, n)) {
        error = "--frames takes a number of frames, 1 to " + std::to_string(kLastFrame);
        return false;
      }
      o.frames = n;
    } else if (a == "--trace") {
      if (!value(i, a, v)) return false;
      if (v.empty()) {
        error = "--trace takes a file name or -";
        return false;
      }
      o.trace = true;
      o.traceFile = v;
    } else if (a == "--trace-only") {
      if (!value(i, a, v)) return false;
      if (!ParseTraceKinds(v, o.traceKinds)) {
        error = "--trace-only takes a comma-separated list of draw, sound, stop, state, end, hash";
        return false;
      }
    } else if (a == "--shot") {
      if (!value(i, a, v)) return false;
      size_t colon = v.find(':');
      // The frame is the part before the first colon, and a file name must follow it. "120:a.png"
      // gives frame 120 and the file "a.png". "120:" is refused.
      if (colon == std::string::npos || !ToInt(std::string_view(v).substr(0, colon), 0, kLastFrame, n) ||
          colon + 1 >= v.size()) {
        error = "--shot takes FRAME:FILE.png";
        return false;
      }
      if (!shotFrames.insert(n).second) {
        error = "--shot given twice for frame " + std::to_string(n);
        return false;
      }
      o.shots.emplace_back(n, v.substr(colon + 1));
    } else if (a == "--joysticks") {
      if (!value(i, a, v)) return false;
      if (!ToInt(v, 0, 8, n)) {
        error = "--joysticks takes 0 to 8";
        return false;
      }
      o.joysticks = static_cast<int>(n);
    } else if (a == "--renderer") {
      if (!value(i, a, v)) return false;
      if (v == "soft") o.renderer = ReplayRenderer::kSoft;
      else if (v == "gl") o.renderer = ReplayRenderer::kGl;
      else {
        error = "--renderer takes gl or soft";
        return false;
      }
    } else if (a == "--audio") {
      if (!value(i, a, v)) return false;
      if (v.empty()) {
        error = "--audio takes a file name";
        return false;
      }
      o.audioFile = v;
    } else if (a == "--host") {
      if (!value(i, a, v)) return false;
      if (!net::ParsePort(v, o.session.port, true)) {
        error = "--host takes a UDP port, 0 to 65535 (0: any free one)";
        return false;
      }
      o.online = true;
      o.session.role = net::SessionOptions::kHost;
    } else if (a == "--join") {
      // Without a host (nothing, or another option next): one found on the local network.
      std::string why;
      // The next argument is taken as the host unless it starts with "--". "--join --delay 2"
      // therefore joins by searching the local network.
      if (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) v = args[++i];
      else v.clear();
      if (!v.empty() && !net::ParseAddress(v, o.session.address, o.session.port, why)) {
        error = "--join takes HOST[:PORT]: " + why;
        return false;
      }
      o.online = true;
      o.session.role = net::SessionOptions::kJoin;
    } else if (a == "--delay") {
      if (!value(i, a, v)) return false;
      if (!net::ParseDelay(v, o.session.delay)) {
        error = "--delay takes 0 to 4 frames";
        return false;
      }
    } else if (a == "--realtime") {
      o.realtime = true;
    } else if (a == "--record") {
      if (!value(i, a, v)) return false;
      if (v.empty()) {
        error = "--record takes a file name";
        return false;
      }
      o.record = v;
    } else {
      error = "unknown option " + Quoted(a);
      return false;
    }
  }
  // The checks between options run after the loop, so they do not depend on the order the options
  // were given in.
  if (seen.count("--host") && seen.count("--join")) {
    error = "--host and --join exclude each other";
    return false;
  }
  for (const char* netOnly : {"--delay", "--realtime", "--record"})
    if (seen.count(netOnly) && !o.online) {
      error = std::string(netOnly) + " needs --host or --join";
      return false;
    }
  if (!o.record.empty()) {
    std::string why;
    if (!files.checkWritable(o.record, why)) {
      error = "cannot write record file " + Quoted(o.record) + ": " + why;
      return false;
    }
  }
  if (seen.count("--trace-only") && !o.trace) {
    error = "--trace-only needs --trace";
    return false;
  }
  // A trace that cannot be written is refused before anything runs. Opened
  // for appending, so that the check itself destroys nothing.
  if (o.trace && o.traceFile != "-") {
    std::string why;
    if (!files.checkWritable(o.traceFile, why)) {
      error = "cannot write trace file " + Quoted(o.traceFile) + ": " + why;
      return false;
    }
  }
  if (!o.audioFile.empty()) {
    std::error_code ec;
    // The audio file is checked like the trace: a directory is refused, and the file is opened for
    // appending so nothing is destroyed.
    FILE* f = std::filesystem::is_directory(o.audioFile, ec) ? nullptr : std::fopen(o.audioFile.c_str(), "ab");
    if (!f) {
      error = "cannot write audio file " + Quoted(o.audioFile);
      return false;
    }
    std::fclose(f);
  }
  return true;
}

ReplayResult RunReplay(const ReplayOptions& o, const std::function<int()>& program,
                       FrameObserver* extra) {
  ReplayResult result;
  // The OpenGL renderer needs a display: without one, fail before the
  // program runs.
  std::unique_ptr<OffscreenGl> gl;
  // The run sets up in this order: the GL display, the trace file, the backend, the observers, the
  // mix, frame 0's input and the session. After the program, it tears down in the reverse order.
  if (o.renderer == ReplayRenderer::kGl) {
    gl = std::make_unique<OffscreenGl>();
    std::string why;
    if (!gl->open(HeadlessBackend::kWidth, HeadlessBackend::kHeight, why)) {
      result.error = "--renderer gl: no display: " + why;
      return result;
    }
  }
  FILE* file = nullptr;
  // "-" sends the trace to stdout. A named file is opened with "wb" and truncated here, after the
  // append check at parse time.
  if (o.trace && o.traceFile == "-") file = stdout;
  else if (o.trace && !o.traceFile.empty()) file = std::fopen(o.traceFile.c_str(), "wb");
  if (o.trace && !o.traceFile.empty() && !file) {
    result.error = "cannot write trace file " + Quoted(o.traceFile);
    return result;
  }
  auto owned = std::make_unique<HeadlessBackend>(o.events, o.joysticks);
  HeadlessBackend* backend = owned.get();
  InstallBackend(std::move(owned));
  gCurrent = backend;

  TextTrace trace(o.trace ? o.traceKinds : 0u, file);
  Harness harness(o, extra, backend, gl.get());
  SetTrace(o.trace ? &trace : nullptr);
  SetFrameObserver(&harness);
  std::unique_ptr<OfflineMix> mix;
  if (!o.audioFile.empty() || o.audioSink) {
    mix = std::make_unique<OfflineMix>();
    backend->recordSounds(mix.get());
  }
  // Frame 0's events are delivered before the program starts; present() delivers every later
  // frame.
  backend->deliver(0, Input());
  SessionRecord record(o);
  if (o.online) {
    backend->setRealtime(o.realtime);
    net::SessionOptions session = o.session;
    session.log = &record;
    session.waitAtTitle = true;
    session.stats = true;
    std::string why;
    // If the session fails to start, everything installed so far is undone before returning.
    if (!net::StartSession(session, why)) {
      SetFrameObserver(nullptr);
      SetTrace(nullptr);
      gCurrent = nullptr;
      UninstallBackend();
      if (file && file != stdout) std::fclose(file);
      result.error = (session.role == net::SessionOptions::kHost ? "--host: " : "--join: ") + why;
      return result;
    }
    if (session.role == net::SessionOptions::kHost) std::fprintf(stderr, "listening on %u\n", net::SessionPort());
  }

  try {
    result.exitCode = program();
    result.ended = true;
  } catch (const Harness::Stop&) {
    result.ended = false;
  }
  if (o.online) {
    net::EndSession();
    result.session = net::Stats();
  }
  result.frames = FramesPresented();
  // Online, the time comes from the installed backend's clockNow; offline, it comes from the
  // headless backend's virtual millis.
  result.endMs = o.online ? CurrentBackend().clockNow() : backend->millis();
  // The end record goes into the trace only when the program returned by itself, not when a frame
  // limit stopped it.
  if (result.ended) trace.end(result.frames, result.endMs);
  trace.flush();
  result.trace = trace.text();
  result.error = harness.error;
  // A shot whose frame was never presented becomes an error, unless an earlier error is already
  // set.
  for (const auto& [frame, path] : o.shots)
    if (frame >= result.frames && result.error.empty())
      result.error = "no picture for " + Quoted(path) + ": frame " + std::to_string(frame) +
                     " was never presented (the run presented " + std::to_string(result.frames) + ")";

  if (mix) {
    backend->recordSounds(nullptr);
    WavWriter wav;
    const bool toFile = !o.audioFile.empty();
    bool wrote = !toFile || wav.open(o.audioFile);
    // The mix renders endMs - kStartMs milliseconds of sound, and each block goes to the file, the
    // sink or both.
    result.audio = mix->render(result.endMs - HeadlessBackend::kStartMs,
                               [&](const int16_t* samples, size_t frames) {
                                 if (toFile) wav.write(samples, frames);
                                 if (o.audioSink) o.audioSink(samples, frames);
                               });
    if (toFile && !wav.close()) wrote = false;
    if (!wrote && result.error.empty()) result.error = "cannot write audio file " + Quoted(o.audioFile);
  }

  SetFrameObserver(nullptr);
  SetTrace(nullptr);
  gCurrent = nullptr;
  UninstallBackend();
  // A full disk or a closed pipe shows only here.
  bool written = true;
  // stdout is flushed, not closed; its error state is checked after the flush.
  if (file == stdout) written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  else if (file) {
    written = !std::ferror(file);
    if (std::fclose(file) != 0) written = false;
  }
  if (!written && result.error.empty()) result.error = "cannot write trace file " + Quoted(o.traceFile);
  return result;
}

}  // namespace nr
