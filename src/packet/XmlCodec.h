#pragma once

#include <string>
#include <string_view>

#include "packet/DecodeResult.h"
#include "packet/Packet.h"
#include "base/Status.h"

namespace tambrel::packet {

// The XML form of a data packet, in memory.

// Decodes `bytes`, which must be one whole XML packet (either prolog variant,
// any white space; a UTF-8 byte-order mark is allowed). A file without an
// encoding declaration whose bytes are not valid UTF-8 is read as
// Windows-1252; with a UTF-8 declaration, invalid UTF-8 is an error. On
// failure `*packet` is left empty and the result gives line and column.
// The loaded packet has form kXml and `changed` false.
[[nodiscard]] DecodeResult DecodeXml(std::string_view bytes, Packet* packet);

// Encodes `packet` in the one-line UTF-8 XML shape into `*out` (replacing its
// content). A packet that this writer produced and DecodeXml read back comes
// out byte for byte as it went in. Fails, with `*out` empty, when the packet
// cannot be written so that it reads back the same: a kind without an XML
// keyword (unset, nested record, array), a field name that is not an XML name
// or is "RowState", duplicate names, a SUBTYPE at odds with the kind, a
// malformed property, a value of the wrong type or out of range, text that is
// not valid UTF-8, a value of a nested field, or params that would not read
// back (such as a change log not in triplets).
[[nodiscard]] Status EncodeXml(const Packet& packet, std::string* out);

}  // namespace tambrel::packet
