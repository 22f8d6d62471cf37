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
//    states and values exactly (text and bytes byte for byte, so a wide
//    text's unpaired surrogates too; doubles bit for bit, so NaN payloads
//    and -0 too), and encoding that gives the same bytes again.
// Returns an empty text when all hold, else what broke.
std::string CheckRoundTrip(const Codec& codec, std::string_view input);

// What every input must satisfy across the forms: a packet that `from`
// decodes is either refused by the writer of `to` (with a reason, and
// nothing written) or written, and what `to` decodes from that has the same
// definitions and records. Into the XML form a refusal is how a value XML
// cannot carry (an unpaired surrogate, a NaN with a payload, text after a
// NUL) is met; whatever is written must come back exactly: every stored
// record, state and value, text byte for byte and doubles bit for bit. Only
// what the forms document as their own may differ:
//  - properties and params are compared by their text (each form frames them
//    its own way), and those without a text form are not in the XML form;
//  - the XML writer may add the SUBTYPE or WIDTH that declares a kind;
//  - the XML-only parts of a field (kept attributes and child elements) are
//    not in the binary form, which holds the definitions its own way;
//  - into the binary form, 8-bit text goes through Windows-1252 ('?' for what
//    it lacks), fixed bytes are padded with 00, and the records are compared
//    as the dataset shows them, since a long insert-only change log is
//    written merged; every other value (wide text, doubles) comes back
//    exactly.
// Returns an empty text when all hold.
std::string CheckCrossForm(const Codec& from, const Codec& to, std::string_view input);

// Runs CheckRoundTrip and aborts with its text on a failure, so that the
// fuzzer keeps the input as a crash.
void RequireRoundTrip(const Codec& codec, std::string_view input);

// Runs CheckCrossForm and aborts with its text on a failure.
void RequireCrossForm(const Codec& from, const Codec& to, std::string_view input);

}  // namespace tambrel::fuzz
