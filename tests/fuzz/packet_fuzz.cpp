// SPDX-License-Identifier: Zlib
// libFuzzer target: a packet from the network, as Decode reads it. Whatever
// decodes must encode to the very bytes it came from (the layout leaves no
// choice), and decode again to the same message: the decoder accepts nothing
// the encoder could not have written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "check.h"
#include "platform/net/protocol.h"

using fuzzcheck::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto message = nr::net::Decode(data, size);
  if (!message) return 0;
  const std::vector<uint8_t> bytes = nr::net::Encode(*message);
  Require(!bytes.empty(), "a decoded message that does not encode");
  Require(bytes.size() == size && std::equal(bytes.begin(), bytes.end(), data),
          "a decoded message that encodes to other bytes");
  const auto again = nr::net::Decode(bytes.data(), bytes.size());
  Require(again.has_value(), "an encoded message that does not decode");
  Require(*again == *message, "a message that changes on the way round");
  return 0;
}
