// SPDX-License-Identifier: Zlib
#include "platform/net/sync.h"

#include <algorithm>

namespace nr::net {

// Every counter starts at the neutral end, so remote inputs count as known through start+delay and
// the peer is taken to need none of those frames. For example, start 100 and delay 3 give
// neutralEnd_ 103, peerAck_ 104 and confirmed_ 99.
void InputSync::begin(long start, int delay) {
  start_ = start;
  neutralEnd_ = start + delay;
  local_.clear();
  remote_.clear();
  localLatest_ = neutralEnd_;
  remoteContig_ = neutralEnd_;
  peerAck_ = neutralEnd_ + 1;
  correctFrom_ = -1;
  confirmed_ = start - 1;
  ran_.clear();
}

void InputSync::addLocal(long frame, PadInput input) {
  localLatest_ = frame;
  local_[frame] = input;
}

PadInput InputSync::local(long frame) const {
  if (frame <= neutralEnd_) return {};
  auto it = local_.find(frame);
  return it != local_.end() ? it->second : PadInput{};
}

// A missing input is predicted from remoteContig_'s input: its held buttons carry on and its
// presses drop to zero.
PadInput InputSync::remote(long frame, bool& known) const {
  known = true;
  if (frame <= neutralEnd_) return {};
  auto it = remote_.find(frame);
  if (it != remote_.end()) return it->second;
  known = false;
  auto last = remote_.find(remoteContig_);
  return last != remote_.end() ? PadInput{last->second.held, 0} : PadInput{};
}

// at() resets a slot still holding a record from kRing frames earlier.
void InputSync::running(long frame, PadInput remote) {
  Ran& r = ran_.at(frame);
  r.ran = true;
  r.remote = remote;
}

// Resent duplicates change nothing, and only frames before now can already have run with a
// prediction.
void InputSync::receive(long ack, long first, const std::vector<PadInput>& inputs, long now) {
  peerAck_ = std::max(peerAck_, ack);
  for (size_t i = 0; i < inputs.size(); ++i) {
    const long f = first + static_cast<long>(i);
    if (f <= neutralEnd_ || f <= remoteContig_ || remote_.count(f)) continue;
    // Inputs from beyond what the peer could have reached are not believed.
    if (f > now + kRing) break;
    remote_[f] = inputs[i];
    if (f < now) {
      const Ran* r = ran_.find(f);
      if (r && r->ran && !(r->remote == inputs[i])) correctFrom_ = correctFrom_ < 0 ? f : std::min(correctFrom_, f);
    }
  }
  while (remote_.count(remoteContig_ + 1)) ++remoteContig_;
  // Forget what no correction can reach any more.
  const long keep = std::min(confirmed_, remoteContig_) - kRing;
  // Local inputs are also kept while the peer has not acknowledged them, because fill resends from
  // peerAck_.
  remote_.erase(remote_.begin(), remote_.lower_bound(keep));
  local_.erase(local_.begin(), local_.lower_bound(std::min(keep, peerAck_ - 1)));
}

long InputSync::takeCorrection() {
  const long from = correctFrom_;
  // Clearing the mark means each contradiction is reported once.
  correctFrom_ = -1;
  return from;
}

void InputSync::fill(Inputs& out) const {
  out.ack = static_cast<uint32_t>(remoteContig_ + 1);
  // Sends everything from the peer's ack up to localLatest_, skipping neutral frames and stopping
  // at kMaxInputsPerPacket.
  const long first = std::max(peerAck_, neutralEnd_ + 1);
  out.first = static_cast<uint32_t>(first);
  out.inputs.clear();
  for (long f = first; f <= localLatest_ && static_cast<int>(out.inputs.size()) < kMaxInputsPerPacket; ++f)
    out.inputs.push_back(local(f));
}

}  // namespace nr::net
