#pragma once

#include <string>
#include <string_view>

#include "packet/DecodeResult.h"
#include "packet/Packet.h"
#include "base/Status.h"

namespace tambrel::packet {

// The binary form of a data packet, in memory.

// Decodes `bytes`, which must be one whole binary packet and nothing more.
// On failure `*packet` is left empty (a default Packet) and the result names
// the defect and its byte offset. Never reads past `bytes`, and allocates
// only after checking a declared count or length against the bytes left.
// The loaded packet has form kBinary and `changed` false.
[[nodiscard]] DecodeResult DecodeBinary(std::string_view bytes, Packet* packet);

// Encodes `packet` in the binary form into `*out` (replacing its content).
// A packet loaded by DecodeBinary comes out byte for byte as it went in,
// provided it was written the way the engine writes: the reader also takes a
// true stored as any non-zero word and an empty string of length 0, which
// come out as 1 and as a length-1 string holding one 00 byte.
// The record offset is 16 bits wide, so a change log of more than about 5,000
// inserts does not fit the metadata: a packet whose log holds nothing but
// inserts is then written merged (no change log, every record state 0),
// which shows the same records in the same order.
// Fails, with `*out` empty, when the packet cannot be framed: metadata over
// 65,535 bytes otherwise, a name over 255 bytes or not representable in Windows-1252,
// a value that does not fit its field's framing, a value of a nested field.
[[nodiscard]] Status EncodeBinary(const Packet& packet, std::string* out);

}  // namespace tambrel::packet
