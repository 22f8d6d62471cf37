#pragma once

#include <cstddef>

#include "packet/Packet.h"

namespace tambrel::testing {

// A packet with the field definitions of `shape` (a template: its dataset
// properties and records are not taken) and `count` records of varied,
// deterministic values for every field kind it uses: nulls, extremes of
// integers and fixed-point numbers, floats with many digits, money, dates,
// times and date-times from the first to the last representable day,
// booleans, empty and full-width strings, text that Windows-1252 holds and
// text it does not, control characters and XML's special characters, long
// memos, and bytes of every value. Each value of a kind's list shows up in
// the first records without nulls; later records mix nulls in, and the last
// one is null in every field. The last `pending` records are stored as
// inserted since the last merge, with their change log, as the engine
// stores records a program added. The same arguments give the same packet.
packet::Packet VariedPacket(const packet::Packet& shape, size_t count, size_t pending);

}  // namespace tambrel::testing
