#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "packet/DecodeResult.h"
#include "packet/Packet.h"
#include "platform/FileSystem.h"
#include "base/Status.h"

namespace tambrel::packet {

// Telling the forms apart and reading and writing whole packet files.

// The form of a packet, told by its content: binary when it starts with the
// signature 96 19 E0 BD, XML when, after an optional UTF-8 byte-order mark
// and white space, it starts with "<?xml" or "<DATAPACKET". Anything else
// (including empty content) is no packet: the result is then empty.
[[nodiscard]] std::optional<PacketForm> DetectForm(std::string_view bytes);

// The form a file is written in: XML when the name's extension (from its last
// dot, when no folder separator follows it) is ".xml" in any case, else binary.
PacketForm FormForFileName(std::string_view name);

// Decodes one packet of either form (told by content). Leaves `*packet`
// empty on failure.
[[nodiscard]] DecodeResult DecodePacket(std::string_view bytes, Packet* packet);

// Encodes `packet` in the given form.
[[nodiscard]] Status EncodePacket(const Packet& packet, PacketForm form, std::string* out);

// Reads the whole file `name` and decodes it. Fails with the file system's
// status when the file cannot be read, with kNotFound when it is missing, and
// with kInvalidArgument carrying the decoder's description (prefixed by the
// file's name) when it is empty or holds no valid packet. `*packet` is left
// empty on failure.
[[nodiscard]] Status LoadPacketFile(FileSystem& fs, const std::string& name, Packet* packet);

// Encodes `packet` in the form FormForFileName(name) selects and writes it
// as the whole content of the file `name`, created anew, then flushes it to
// the device. On an encoding failure no file is touched; on a write failure
// the file may be left empty or partly written.
[[nodiscard]] Status SavePacketFile(FileSystem& fs, const std::string& name, const Packet& packet);

}  // namespace tambrel::packet
