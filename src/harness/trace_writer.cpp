// SPDX-License-Identifier: Zlib
#include "harness/trace_writer.h"

#include "platform/image.h"

namespace nr {

// Turns trace events into tab-separated text lines, each led by its frame number, writing a kind
// only when its bit is in the mask that ParseTraceKinds builds from a comma list such as
// "draw,state". Records accumulate in text_. With a file they are written out once the buffer
// passes 64 KiB, at each end record and on destruction. Without a file they stay in text_ for
// text() to return.
bool ParseTraceKinds(std::string_view list, unsigned& mask) {
  mask = 0;
  while (!list.empty()) {
    size_t comma = list.find(',');
    std::string_view word = list.substr(0, comma);
    if (word == "draw") mask |= kTraceDraw;
    else if (word == "sound") mask |= kTraceSound;
    else if (word == "stop") mask |= kTraceStop;
    else if (word == "state") mask |= kTraceState;
    else if (word == "end") mask |= kTraceEnd;
    else if (word == "hash") mask |= kTraceHash;
    else return false;
    // A word with no comma after it is the last one, so "draw" alone sets just kTraceDraw; a
    // leading comma gives an empty word and fails as unknown.
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
    if (list.empty()) return false;  // a trailing comma names nothing
  }
  // An empty list skips the loop and leaves the mask at zero, so it fails too.
  return mask != 0;
}

void TextTrace::draw(long frame, const DrawCmd& c) {
  if (!wants(kTraceDraw)) return;
  text_ += std::to_string(frame);
  text_ += "\tdraw\t";
  text_ += c.image->name;
  text_ += '\t';
  text_ += std::to_string(c.frame);
  for (double v : {static_cast<double>(c.x), static_cast<double>(c.y)}) {
    text_ += '\t';
    AppendNumber(text_, v);
  }
  text_ += '\t';
  text_ += std::to_string(c.blend);
  for (float v : {c.alpha, c.scaleX, c.scaleY, c.handleX, c.handleY}) {
    text_ += '\t';
    AppendNumber(text_, v);
  }
  text_ += '\n';
  maybeFlush();
}

void TextTrace::sound(long frame, std::string_view name, int channel) {
  if (!wants(kTraceSound)) return;
  text_ += std::to_string(frame) + "\tsound\t";
  text_ += name;
  text_ += '\t' + std::to_string(channel) + '\n';
  maybeFlush();
}

void TextTrace::stop(long frame, int channel) {
  if (!wants(kTraceStop)) return;
  text_ += std::to_string(frame) + "\tstop\t" + std::to_string(channel) + '\n';
  maybeFlush();
}

void TextTrace::state(long frame, const StateWriter& pairs) {
  if (!wants(kTraceState)) return;
  text_ += std::to_string(frame) + "\tstate\t";
  text_ += pairs.text();
  text_ += '\n';
  maybeFlush();
}

void TextTrace::end(long frame, int ms) {
  if (!wants(kTraceEnd)) return;
  text_ += std::to_string(frame) + "\tend\tms=" + std::to_string(ms) + '\n';
  // The end record always flushes, so the run's last records reach the file even when the buffer
  // is small.
  flush();
}

void TextTrace::hash(long frame, uint64_t h) {
  if (!wants(kTraceHash)) return;
  char hex[17];
  // Sixteen digits plus the terminator fill the 17 bytes; the zero padding makes 0x1f print as
  // 000000000000001f.
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  text_ += std::to_string(frame) + "\thash\t" + hex + '\n';
  maybeFlush();
}

void TextTrace::maybeFlush() {
  // 1u << 16 is 65536, so small records are written in batches rather than one fwrite each.
  if (file_ && text_.size() > (1u << 16)) flush();
}

void TextTrace::flush() {
  if (!file_ || text_.empty()) return;
  std::fwrite(text_.data(), 1, text_.size(), file_);
  std::fflush(file_);
  text_.clear();
}

}  // namespace nr
