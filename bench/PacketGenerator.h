#pragma once

#include <cstddef>

#include "packet/Packet.h"

namespace tambrel::bench {

// A packet of `records` records over 10 fields of mixed kinds, as a game
// project's data file could hold them:
//   Id i4, Name string(40), Weight r8, Active boolean, Created date,
//   Updated dateTime, Serial i8, Price money, Description string(120),
//   Notes memo.
// Text lengths vary (Description from empty to its full width, some of it
// non-ASCII that Windows-1252 holds), and some cells are null. The same count
// always gives the same packet. Every record is stored with state 0 (merged),
// so the packet has no change log, as a cleaned file has none.
packet::Packet MakeBenchPacket(size_t records);

// A packet with no fields and `records` records, each stored with state 0.
// In the binary form such a record is one byte (its state; no null flags),
// the smallest a record can be, so a file of a few megabytes holds millions
// of records: the input that weighs a loader's cost per record most against
// the file's size.
packet::Packet MakeFieldlessPacket(size_t records);

}  // namespace tambrel::bench
