// SPDX-License-Identifier: Zlib
// libFuzzer target: the harness's command line, as ParseReplayArgs reads it.
// The bytes are split into arguments at each NUL, as argv would hold them.
// The file system is replaced by a pretend one that touches nothing: an
// input file's text is its own name after the first '=' (none: unreadable),
// and a trace file can be written unless its name holds "/no/".
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "check.h"
#include "harness/replay.h"

using fuzzcheck::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) args.emplace_back();
    else args.back() += static_cast<char>(data[i]);
  }
  if (size == 0) args.clear();
  nr::ReplayFiles files;
  files.readInput = [](const std::string& path, std::string& text, std::string& why) {
    const size_t eq = path.find('=');
    if (eq == std::string::npos) {
      why = "No such file or directory";
      return false;
    }
    text = path.substr(eq + 1);
    return true;
  };
  files.checkWritable = [](const std::string& path, std::string& why) {
    if (path.find("/no/") == std::string::npos) return true;
    why = "No such file or directory";
    return false;
  };
  nr::ReplayOptions o;
  std::string error;
  if (!nr::ParseReplayArgs(args, o, error, files)) {
    fuzzcheck::PrintableLine(error);
    return 0;
  }
  Require(o.frames == -1 || (o.frames >= 1 && o.frames <= (1L << 40)), "--frames out of range");
  Require(o.joysticks >= 0 && o.joysticks <= 8, "--joysticks out of range");
  Require(!o.trace || !o.traceFile.empty(), "a trace without a file");
  Require(o.trace || o.traceKinds == nr::kTraceAll, "trace kinds without a trace");
  std::set<long> frames;
  for (const auto& [frame, path] : o.shots) {
    Require(frame >= 0 && frame <= (1L << 40), "a shot frame out of range");
    Require(!path.empty(), "a shot without a file");
    Require(frames.insert(frame).second, "two shots of one frame");
  }
  return 0;
}
