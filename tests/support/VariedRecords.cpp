/*
 * Builds a packet of repeatable test records from another packet's field definitions. ValuesFor
 * turns a field's kind and width into a list of values, and VariedPacket deals these lists out
 * over the records, so a stored value follows from the record number, the field number, the list
 * and the counts asked for. Nothing is random and no state is kept between calls. An empty list
 * means that the field gets nulls only.
 */
#include "support/VariedRecords.h"

#include "packet/TextEncoding.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "packet/Calendar.h"
#include "packet/FieldKinds.h"

namespace tambrel::testing {
namespace {

using packet::FieldDef;
using packet::FieldKind;
using packet::Value;
using packet::ValueClass;

// Records before this one carry no nulls, so that every value of every list
// below is stored at least once (no list is longer).
constexpr size_t kRecordsWithoutNulls = 24;

int64_t Day(int year, int month, int day) {
  return packet::DayNumberFromCivil(packet::CivilDate{year, month, day});
}

// The bounds of the kind come first, then the candidates strictly between them, so no value is out
// of range or listed twice. For a kind from -32768 to 32767 the list is -32768, 32767, 0, 1, -1,
// 42, -1000.
std::vector<Value> Integers(const packet::FieldKindInfo& info) {
  std::vector<Value> values;
  const int64_t candidates[] = {0,
                                1,
                                -1,
                                42,
                                -1000,
                                32767,
                                -32768,
                                65535,
                                2147483647,
                                -2147483647 - 1,
                                4294967295,
                                1234567890123,
                                -9876543210987};
  values.emplace_back(info.min);
  values.emplace_back(info.max);
  for (const int64_t n : candidates) {
    if (n >= info.min && n <= info.max && n != info.min && n != info.max) values.emplace_back(n);
  }
  return values;
}

std::vector<Value> FixedPoints() {
  // The engine's binary layout for a negative fixed-point value is not
  // known, so the binary writer refuses them: the varied records hold none.
  const int64_t scaled[] = {0, 1, 64600, 12345678, 999999999999999999, 10'000'000'000'000'000, 5};
  return {std::begin(scaled), std::end(scaled)};
}

// Values that a careless conversion would spoil: the sign of -0.0, the 17 digits of
// 0.30000000000000004, the lowest finite double and the smallest subnormal one.
std::vector<Value> Floats() {
  return {0.0,
          -0.0,
          0.1,
          1.0 / 3.0,
          -2.5,
          123456789.12345679,
          0.30000000000000004,
          3.141592653589793,
          6.02214076e23,
          -1.7976931348623157e308,
          1e-300,
          4.9406564584124654e-324,
          -123.456e-7};
}

std::vector<Value> Money() {
  return {0.0, 0.01, -0.01, 1234.5678, 646.0, -99999.99, 922337203685477.5, 19.9};
}

std::vector<Value> Dates() {
  return {Day(1, 1, 1),    Day(9999, 12, 31), Day(2000, 1, 1),  Day(2000, 2, 29),
          Day(1900, 3, 1), Day(1899, 12, 30), Day(2024, 6, 15), Day(1970, 1, 1)};
}

std::vector<Value> Times() {
  // Milliseconds since midnight: 3'723'004 is 01:02:03.004 and 45'296'789 is 12:34:56.789.
  const int64_t ms[] = {0, 86'399'999, 43'200'000, 3'723'004, 45'296'789, 1000, 59'000};
  return {std::begin(ms), std::end(ms)};
}

std::vector<Value> DateTimes() {
  std::vector<Value> values;
  const std::pair<int64_t, int64_t> moments[] = {
      {Day(2000, 1, 1), 0},
      {Day(1, 1, 1), 0},
      {Day(9999, 12, 31), 86'399'999},
      {Day(2024, 2, 29), 45'296'789},
      {Day(1999, 12, 31), 86'399'000},
      {Day(1970, 1, 1), 1},
  };
  for (const auto& [day, ms] : moments) {
    // The date and the time become one count of milliseconds. About 3.65 million days of 86.4
    // million milliseconds make some 3.2e14, well below 2^53, so the double holds it exactly.
    values.emplace_back(static_cast<double>(day * packet::kMillisecondsPerDay + ms));
  }
  return values;
}

// The first `limit` characters of the UTF-8 `text` (all of it when shorter).
std::string FirstCharacters(const std::string& text, int64_t limit) {
  int64_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so only the others count. The cut falls
    // before the first character past the limit: "çãé" with a limit of 2 is cut at byte 4, giving
    // "çã".
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (characters == limit) return text.substr(0, i);
      ++characters;
    }
  }
  return text;
}

// `piece` repeated to exactly `width` characters.
std::string Filled(const std::string& piece, int64_t width) {
  std::string text;
  // Adds pieces until the text is longer than `width` characters. The byte limit also ends the
  // loop, and loses nothing: a UTF-8 character takes at most 4 bytes, so 4 * width bytes hold at
  // least `width` characters. "語ü" to width 5 stops at three pieces and is cut to "語ü語ü語".
  while (FirstCharacters(text, width) == text && text.size() < static_cast<size_t>(width) * 4) {
    text += piece;
  }
  return FirstCharacters(text, width);
}

// Texts for a text field of `width` characters (no limit for memos).
std::vector<Value> Texts(std::optional<int64_t> width, bool multi_line) {
  // A memo has no width; its longest texts go to a few thousand characters.
  const int64_t full = width.value_or(3000);
  std::vector<std::string> texts = {
      "",
      "Nome simples",
      "Árvore, ação, coração: €5 ÿ Š œ ™ «»",
      "日本語のテキスト",
      "Ωμέγα кириллица",
      "jogo 🎮 fim",
      "tab\there; quote \" & <tag> 'x' back\\slash",
      "  padded  ",
      Filled("abcdefghij", full),
      Filled("çãé€", full),
      Filled("語ü", full),
  };
  if (multi_line) {
    texts.push_back("first line\r\nsecond line\r\n\r\nfourth");
    texts.push_back("unix\nbreaks\n");
    texts.push_back(Filled("linha com acentuação\r\n", full));
  }
  std::vector<Value> values;
  for (const std::string& text : texts) {
    values.emplace_back(width ? FirstCharacters(text, *width) : text);
  }
  return values;
}

// Raw bytes: exactly `size` of them for fixed bytes, else of varied lengths.
std::vector<Value> Bytes(std::optional<int64_t> size) {
  auto pattern = [](size_t length, int shift) {
    std::string bytes(length, '\0');
    // 37 is odd, so the bytes run through all 256 values before they repeat, and `shift` moves the
    // start. With a shift of 1 they begin 101, 138, 175.
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 37 + shift * 101) & 0xFF);
    return bytes;
  };
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte.push_back(static_cast<char>(b));
  if (size) {
    const size_t n = static_cast<size_t>(*size);
    return {std::string(n, '\0'), std::string(n, '\xFF'), pattern(n, 1), pattern(n, 2),
            std::string(n, '\r')};
  }
  return {std::string(), std::string(1, '\0'), every_byte, pattern(3000, 3), "\r\n<&>\""};
}

std::vector<Value> ValuesFor(const FieldDef& field) {
  const packet::FieldKindInfo& info = packet::KindInfo(field.kind);
  switch (info.value_class) {
    case ValueClass::kInteger:
      return Integers(info);
    case ValueClass::kFixed:
      return FixedPoints();
    case ValueClass::kBoolean:
      return {true, false};
    case ValueClass::kFloat:
      return field.kind == FieldKind::kMoney ? Money() : Floats();
    case ValueClass::kDate:
      return Dates();
    case ValueClass::kTime:
      return Times();
    case ValueClass::kDateTime:
      return DateTimes();
    case ValueClass::kText: {
      if (info.coding != packet::TextCoding::kUtf16Le || info.is_blob) {
        return Texts(info.is_blob ? std::nullopt : packet::FieldWidth(field), info.is_blob);
      }
      const int64_t declared = packet::FieldWidth(field).value_or(0);
      if (declared <= 0) return Texts(std::nullopt, false);
      // A wide string's WIDTH counts bytes: half as many UTF-16 units.
      const int64_t units = std::max<int64_t>(1, declared / 2);
      // Texts counts characters, but a character beyond U+FFFF takes two UTF-16 units, so a second
      // cut by units is needed. With a WIDTH of 12 there are 6 units: "jogo 🎮" passes the first
      // cut with 6 characters, yet needs 7 units.
      std::vector<Value> texts = Texts(units, false);
      for (Value& text : texts) {
        std::string& held = std::get<std::string>(text);
        held = std::string(packet::Utf8PrefixOfUtf16Units(held, static_cast<size_t>(units)));
      }
      return texts;
    }
    case ValueClass::kBytes:
      return Bytes(field.kind == FieldKind::kBytes ? packet::FieldWidth(field) : std::nullopt);
    case ValueClass::kOpaque: {
      // Kind 27: bytes of the field's size, kept as they are.
      const size_t n = field.size > 0 ? field.size : 4;
      return {std::string(n, '\0'), std::string(n, '\xFF'), std::string(n, '\x5A')};
    }
    case ValueClass::kNone:
    case ValueClass::kNested:
      break;
  }
  return {};
}

}  // namespace

packet::Packet VariedPacket(const packet::Packet& shape, size_t count, size_t pending) {
  packet::Packet packet;
  packet.fields = shape.fields;
  std::vector<std::vector<Value>> lists;
  for (const FieldDef& field : packet.fields) lists.push_back(ValuesFor(field));

  for (size_t r = 0; r < count; ++r) {
    packet::StoredRecord record;
    for (size_t f = 0; f < lists.size(); ++f) {
      // An empty list must give null here, or the modulo below would divide by zero. From record
      // 24 on, a third of the cells are null, on a diagonal: record 24 has nulls in fields 0, 3
      // and 6, record 25 in fields 2, 5 and 8.
      const bool null =
          lists[f].empty() || r + 1 == count || (r >= kRecordsWithoutNulls && (r + f) % 3 == 0);
      // Adding `f` makes neighbouring fields with equal lists hold different values in the same
      // record.
      record.values.push_back(null ? Value() : lists[f][(r + f) % lists[f].size()]);
    }
    // Written as a sum because `count - pending` would wrap around when `pending` is the larger;
    // then all records are inserted ones. With a count of 10 and 3 pending, records 7, 8 and 9
    // come here.
    if (r + pending >= count) {
      packet::AppendInserted(packet, std::move(record));
    } else {
      packet.records.push_back(std::move(record));
    }
  }
  return packet;
}

}  // namespace tambrel::testing
