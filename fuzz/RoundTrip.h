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
  // The binary writer writes the metadata as read and the records read in
  // place as they were read, so it does; the XML reader takes spellings its
  // writer never uses (white space, the plain prolog, dates alone), so it
  // does not.
  bool reencodes_input_exactly;
  // Whether the decoder leaves the records in the input's bytes (a
  // RecordSource) for the writer to copy as read. Such a packet is also
  // written with its records held by the store itself, which sends every
  // value through the writer's own code.
  bool reads_records_in_place;
};

// What every input must satisfy, whatever its bytes:
//  - a failed decode leaves the packet empty;
//  - a packet that decodes encodes again (with reencodes_input_exactly, to
//    the input itself), that encoding decodes, to a packet with the same
//    definitions (framing, parts and XML-only parts included), properties
//    (framing and bytes), states and values exactly (text and bytes byte
//    for byte, so a wide text's unpaired surrogates too; doubles bit for
//    bit, so NaN payloads and -0 too; StoredNull and Unchanged as such), and
//    encoding that gives the same bytes again;
//  - with reads_records_in_place, the same packet with its records copied
//    into a store of its own encodes too, to the same header and metadata
//    and to records that decode to the same values, and that differ from
//    the input's only where the reader takes a spelling the writer never
//    uses, each in the writer's own: a true stored as another non-zero
//    word (written as the writer writes true), an empty string or wide
//    string of length 0 (written as one 00 unit), a fixed-point value with
//    00 00 where its precision and places are repeated after the digits
//    (written with them).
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
//    round-trip properties (type bit 0x8000) by the Type and Value of their
//    PARAM, and those of a framing no Type is known for are left out;
//  - the XML writer may add the SUBTYPE or WIDTH that declares a kind;
//  - into the XML form, attribute bit 0x0010 is left out, a StoredNull
//    comes back as the one null XML has, and a null blob or memo of a
//    version made by an edit comes back Unchanged (an absent attribute);
//  - the XML-only parts of a field (kept attributes and child elements, an
//    attrname beside a fieldname) are not in the binary form, which holds
//    the definitions its own way;
//  - into the binary form, 8-bit text goes through Windows-1252 ('?' for what
//    it lacks) and fixed bytes are padded with 00; every stored record, its
//    state and every other value (wide text, doubles) comes back exactly,
//    and so does the change log.
// From the binary form into XML, XmlFormLosses must say the truth: when it
// lists nothing, the XML writer takes the packet and binary, XML, binary
// gives the very bytes the binary writer gives for it; when that trip gives
// the very bytes, it lists nothing.
// Returns an empty text when all hold.
std::string CheckCrossForm(const Codec& from, const Codec& to, std::string_view input);

// Runs CheckRoundTrip and aborts with its text on a failure, so that the
// fuzzer keeps the input as a crash.
void RequireRoundTrip(const Codec& codec, std::string_view input);

// Runs CheckCrossForm and aborts with its text on a failure.
void RequireCrossForm(const Codec& from, const Codec& to, std::string_view input);

}  // namespace tambrel::fuzz
