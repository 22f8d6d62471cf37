#pragma once

#include <string>
#include <string_view>

#include "dataset/DecodeResult.h"
#include "dataset/Packet.h"
#include "platform/Status.h"

namespace tambrel::dataset {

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
// out byte for byte as it went in. Fails, with `*out` empty, on a value of a
// nested field.
[[nodiscard]] Status EncodeXml(const Packet& packet, std::string* out);

}  // namespace tambrel::dataset
