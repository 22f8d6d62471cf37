#pragma once

#include <string>
#include <string_view>

#include "packet/DecodeResult.h"
#include "packet/Packet.h"
#include "base/Status.h"

namespace tambrel::fuzz {

// One packet codec as the fuzz entry points see it.
struct Codec {
  const char* name;
  packet::DecodeResult (*decode)(std::string_view, packet::Packet*);
  Status (*encode)(const packet::Packet&, std::string*);
  // Whether a decoded packet must re-encode to the very bytes it came from.
  // Neither form promises that for every input: each reader also takes
  // spellings its writer never uses.
  bool reencodes_input_exactly;
};

// What every input must satisfy, whatever its bytes:
//  - a failed decode leaves the packet empty;
//  - a packet that decodes encodes again (with reencodes_input_exactly, to
//    the input itself), that encoding decodes, to a packet with the same definitions,
//    states and values, and encoding that gives the same bytes again.
// Returns an empty text when all hold, else what broke.
std::string CheckRoundTrip(const Codec& codec, std::string_view input);

// Runs CheckRoundTrip and aborts with its text on a failure, so that the
// fuzzer keeps the input as a crash.
void RequireRoundTrip(const Codec& codec, std::string_view input);

}  // namespace tambrel::fuzz
