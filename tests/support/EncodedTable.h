#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "packet/Packet.h"
#include "packet/PacketForm.h"

namespace tambrel::testing {

// Packets that cover what the writers do differently: every field kind with
// varied values and nulls, a change log of pending inserts, the more than
// 5,000 inserts whose log takes the binary header for long metadata, no
// fields or no records, and one of several megabytes.
struct EncodedTableCase {
  std::string name;
  packet::Packet packet;
  packet::PacketForm form;
};
std::vector<EncodedTableCase> EncodedTable();

// FNV-1a, 64 bits: a digest of written bytes that is the same on every
// system.
uint64_t Fnv1a64(std::string_view bytes);

}  // namespace tambrel::testing
