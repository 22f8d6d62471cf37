#pragma once

#include <ostream>

#include "base/Status.h"
#include "packet/Packet.h"

namespace tambrel::tools {

// Writes what `tambrel-packet dump` prints: the records the dataset shows, in
// the order it shows them, restricted to the fields that have a position, as
// CSV (Csv.h) with a header line of field names and values as ValueText.h
// writes them. A version made by an edit shows a blob it left out as the
// version it replaced holds it. A nested record or an array is dumped as
// its parts, one column each, named "RECORD.PART" (an array's elements by
// their own names, "NAME[0]").
//
// A nested table with a position fails before anything is written. A value
// that cannot be shown (ValueText.h) fails at its record, after the lines
// before it were written; the message names the record (from 1, in the
// dataset's order) and the field. A failed write to `out` is kIOError.
[[nodiscard]] Status WriteCsvDump(const packet::Packet& packet, std::ostream& out);

}  // namespace tambrel::tools
