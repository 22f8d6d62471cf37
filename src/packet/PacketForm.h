#pragma once

#include <optional>
#include <string_view>

#include "packet/Packet.h"

namespace tambrel::packet {

// Telling the two forms of a packet apart.

// The form of a packet, told by its content: binary when it starts with the
// signature 96 19 E0 BD, XML when, after an optional UTF-8 byte-order mark
// and white space, it starts with "<?xml" or "<DATAPACKET". Anything else
// (including empty content) is no packet: the result is then empty.
[[nodiscard]] std::optional<PacketForm> DetectForm(std::string_view bytes);

// The form a file is written in: XML when the name's extension (from its last
// dot, when no folder separator follows it) is ".xml" in any case, else binary.
PacketForm FormForFileName(std::string_view name);

}  // namespace tambrel::packet
