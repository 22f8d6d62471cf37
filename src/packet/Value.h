#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace tambrel::packet {

// One cell of a stored record. Which alternative a field uses:
//   int64_t      integers, fixed-point (scaled), date (day number), time (ms)
//   double       float, money, date-time
//   bool         boolean
//   std::string  8-bit and wide text and memos (UTF-8), bytes, blobs and
//                graphics (raw bytes)
// std::monostate is null.
using Value = std::variant<std::monostate, int64_t, double, bool, std::string>;

inline bool IsNull(const Value& value) { return std::holds_alternative<std::monostate>(value); }

}  // namespace tambrel::packet
