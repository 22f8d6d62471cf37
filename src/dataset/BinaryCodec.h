#pragma once

#include <string>
#include <string_view>

#include "dataset/DecodeResult.h"
#include "dataset/Packet.h"
#include "platform/Status.h"

namespace tambrel::dataset {

// The binary form of a data packet, in memory.

// Decodes `bytes`, which must be one whole binary packet and nothing more.
// On failure `*packet` is left empty (a default Packet) and the result names
// the defect and its byte offset. Never reads past `bytes`, and allocates
// only after checking a declared count or length against the bytes left.
// The loaded packet has form kBinary and `changed` false.
[[nodiscard]] DecodeResult DecodeBinary(std::string_view bytes, Packet* packet);

// Encodes `packet` in the binary form into `*out` (replacing its content).
// A packet loaded by DecodeBinary comes out byte for byte as it went in.
// Fails, with `*out` empty, when the packet cannot be framed: metadata over
// 65,535 bytes, a name over 255 bytes or not representable in Windows-1252,
// a value that does not fit its field's framing, a value of a nested field.
[[nodiscard]] Status EncodeBinary(const Packet& packet, std::string* out);

}  // namespace tambrel::dataset
