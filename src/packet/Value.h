#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace tambrel::packet {

// A blob or memo cell that a version made by a modification leaves out
// (binary null flag 2, or an absent attribute in XML, in a record whose
// state has bit 8):
// the edit did not change it, and its value is that of the version it
// replaced (ResolveUnchanged in Packet.h follows the chain back).
struct Unchanged {
  friend bool operator==(Unchanged, Unchanged) = default;
};

// A null that the binary form stores with null flag 1 rather than 2 (the
// engine writes it so for values that were null where they came from). It
// reads as null everywhere; it is kept apart only so that a binary packet
// is written back byte for byte.
struct StoredNull {
  friend bool operator==(StoredNull, StoredNull) = default;
};

// One cell of a stored record. Which alternative a field uses:
//   int64_t      integers, fixed-point (scaled), date (day number), time (ms)
//   double       float, money, date-time
//   bool         boolean
//   std::string  8-bit and wide text and memos (UTF-8), bytes, blobs and
//                graphics (raw bytes), kind-27 values (their bytes as read)
// std::monostate and StoredNull are null; Unchanged is the replaced
// version's value, and is never the value of a record the dataset shows.
using Value = std::variant<std::monostate, int64_t, double, bool, std::string, Unchanged, StoredNull>;

inline bool IsNull(const Value& value) {
  return std::holds_alternative<std::monostate>(value) || std::holds_alternative<StoredNull>(value);
}
inline bool IsUnchanged(const Value& value) { return std::holds_alternative<Unchanged>(value); }
// Neither null nor left out: a value is stored.
inline bool HoldsValue(const Value& value) { return !IsNull(value) && !IsUnchanged(value); }

}  // namespace tambrel::packet
