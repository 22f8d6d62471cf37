#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "packet/Packet.h"

namespace tambrel::packet {

// Fixed-point values in the binary form: 18 bytes a value, as the engine
// writes them (seen in every value of two files):
//
//   0      precision P (the field's WIDTH)
//   1      places S (the field's DECIMALS)
//   2..11  20 decimal digits, two a byte, high nibble first, left-aligned:
//          the first P digits are the number, its last S after the point
//   12     P again (seen in all but one value; that one, a file's last,
//   13     S again  holds 00 00 here; both are read, P and S are written)
//   14..17 00 00 00 00
//
// Example: precision 19, places 4, digits 00 00 00 00 00 00 01 80 00 00 is
// 18.0000. No file shows a negative value, so its sign is not known: a
// digit nibble above 9 is refused on reading, and a negative value on
// writing, rather than guessed.

// The precision and places of a fixed-point field: its WIDTH and DECIMALS
// (0 when absent), each limited to -1..65535 so that no number past an
// int's range passes for a small one.
struct PackedDecimalShape {
  int precision = 0;
  int places = 0;
};
// Nothing when `field` has no WIDTH, which packed decimals need.
std::optional<PackedDecimalShape> PackedDecimalShapeOf(const FieldDef& field);

// Why a field of `precision` and `places` cannot hold packed decimals
// (precision outside 1..20, places above it or above 18), else empty. The
// reader refuses such a definition, as the writer would.
std::string PackedDecimalShapeDefect(int precision, int places);

// Reads `bytes` (a whole value) of a field of `precision` and `places`
// into `*scaled`, the number times 10^places. Returns the reason it cannot,
// else empty: the wrong length, precision or places bytes other than the
// field's, a nibble that is no digit, digits past the precision, trailing
// bytes not 00, or a number past the int64 range.
std::string ReadPackedDecimal(std::string_view bytes, int precision, int places, int64_t* scaled);

// Appends the value `scaled` / 10^places of a field of `precision` and
// `places` to `*out`. Returns the reason it cannot, else empty (nothing
// appended then): a negative value, a precision over 20 or below places,
// or a number with more digits than the precision.
std::string AppendPackedDecimal(int64_t scaled, int precision, int places, std::string* out);

}  // namespace tambrel::packet
