/*
 * Builds packets in memory whose content follows from the record count alone. A record of the
 * mixed packet gets its own Dice, seeded with the record's index, and all random choices for that
 * record are drawn from it in turn. Values belong to fields by position, so the record loop has to
 * append them in the order of the field list. Adding or removing a draw shifts the later cells of
 * the same record, while the draws for one record never affect another.
 */
#include "PacketGenerator.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "packet/Calendar.h"
#include "packet/FieldKinds.h"

namespace tambrel::bench {
namespace {

using packet::FieldDef;
using packet::FieldKind;
using packet::Value;

// splitmix64: a cheap, well-mixed number for (record, column), so that a
// record's content does not depend on the order the records are made in.
uint64_t Mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15u;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

class Dice {
 public:
  // Sixteen seeds are set aside for a record, so columns 0 to 15 never share one with the next
  // record: record 3, column 2 gives 50, and record 4 starts at 64.
  Dice(size_t record, int column) : state_(Mix(record * 16 + static_cast<uint64_t>(column))) {}
  uint64_t Next() {
    state_ = Mix(state_);
    return state_;
  }
  // 0 .. bound-1
  uint64_t Below(uint64_t bound) { return Next() % bound; }
  bool Percent(int chance) { return Below(100) < static_cast<uint64_t>(chance); }

 private:
  uint64_t state_;
};

FieldDef Field(std::string name, FieldKind kind, std::optional<int64_t> width = std::nullopt,
               const char* subtype = nullptr) {
  FieldDef field;
  field.name = std::move(name);
  field.kind = kind;
  if (width) field.properties.push_back(packet::MakeIntProperty("WIDTH", *width));
  if (subtype != nullptr)
    field.properties.push_back(packet::MakeStringProperty("SUBTYPE", subtype));
  // Without a default framing for this kind and width, size and type_word keep what FieldDef
  // starts with.
  const auto framing = packet::DefaultFraming(kind, width);
  if (framing) {
    field.size = framing->size;
    field.type_word = framing->type_word;
  }
  return field;
}

// Words of mixed Portuguese, English and punctuation; several are non-ASCII
// but all are Windows-1252 characters, so that both forms keep them.
constexpr std::array<std::string_view, 24> kWords = {
    "árvore", "water",  "luz",  "câmera", "fogo",   "ação",  "tile",    "sky",
    "€",      "model",  "peça", "über",   "sombra", "map",   "\"q\"",   "niño",
    "grass",  "stone,", "ouro", "façade", "cinema", "crème", "texture", "ÆØÅ",
};

// Text of about `length` characters (never more) made of words.
std::string Words(Dice& dice, size_t length) {
  std::string text;
  size_t characters = 0;
  while (characters < length) {
    const std::string_view word = kWords[dice.Below(kWords.size())];
    size_t word_characters = 0;
    // UTF-8 continuation bytes (10xxxxxx) are not counted, so "ação" adds 4 although it takes 6
    // bytes.
    for (const char c : word) word_characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    // The 1 is for the separating space and is asked for before the first word too, so a limit of
    // 4 admits "sky" and a limit of 3 does not. The first word that does not fit ends the text; no
    // shorter one is tried.
    if (characters + word_characters + 1 > length) break;
    if (!text.empty()) {
      text.push_back(' ');
      ++characters;
    }
    text.append(word);
    characters += word_characters;
  }
  return text;
}

constexpr int64_t kFirstDay = 730120;  // 2000-01-01

}  // namespace

packet::Packet MakeBenchPacket(size_t records) {
  packet::Packet packet;
  packet.fields = {
      Field("Id", FieldKind::kInt32),
      Field("Name", FieldKind::kString, 40),
      Field("Weight", FieldKind::kFloat),
      Field("Active", FieldKind::kBoolean),
      Field("Created", FieldKind::kDate),
      Field("Updated", FieldKind::kDateTime),
      Field("Serial", FieldKind::kInt64),
      Field("Price", FieldKind::kMoney, std::nullopt, "Money"),
      Field("Description", FieldKind::kString, 120),
      Field("Notes", FieldKind::kMemo, std::nullopt, "Text"),
  };
  packet.records.reserve(records);
  for (size_t r = 0; r < records; ++r) {
    Dice dice(r, 0);
    packet::StoredRecord record;
    record.values.reserve(packet.fields.size());
    record.values.emplace_back(static_cast<int64_t>(r + 1));
    if (dice.Percent(2)) {
      record.values.emplace_back();
    } else {
      std::string name = "Item " + std::to_string(r + 1);
      // At most 27 more characters: "Item ", a 7-digit number, a space and 27 come to 40, the
      // width of Name.
      if (const std::string more = Words(dice, dice.Below(28)); !more.empty()) name += " " + more;
      record.values.emplace_back(std::move(name));
    }
    if (dice.Percent(5)) {
      record.values.emplace_back();
    } else {
      // Steps of 1/1024 from -500 to just over 1453, which a double holds exactly.
      record.values.emplace_back(static_cast<double>(dice.Below(2'000'000)) / 1024.0 - 500.0);
    }
    record.values.emplace_back(dice.Percent(50));
    // Days 730120 to 741119, so from 2000-01-01 to early 2030; Updated falls on the same day.
    const int64_t day = kFirstDay + static_cast<int64_t>(dice.Below(11'000));
    record.values.emplace_back(day);
    if (dice.Percent(5)) {
      record.values.emplace_back();
    } else {
      const int64_t ms = static_cast<int64_t>(dice.Below(packet::kMillisecondsPerDay));
      // About 6.4e13 at the most, well under 2^53, so the double keeps the millisecond exactly.
      record.values.emplace_back(static_cast<double>(day * packet::kMillisecondsPerDay + ms));
    }
    record.values.emplace_back(static_cast<int64_t>(dice.Next()));
    record.values.emplace_back(static_cast<double>(dice.Below(10'000'000)) / 100.0);
    if (dice.Percent(10)) {
      record.values.emplace_back();
    } else {
      record.values.emplace_back(Words(dice, dice.Below(121)));
    }
    if (dice.Percent(30)) {
      record.values.emplace_back();
    } else {
      std::string notes = Words(dice, dice.Below(200));
      if (dice.Percent(20)) notes += "\r\n" + Words(dice, dice.Below(100));
      record.values.emplace_back(std::move(notes));
    }
    packet.records.push_back(std::move(record));
  }
  return packet;
}

packet::Packet MakeFieldlessPacket(size_t records) {
  packet::Packet packet;
  packet.records.resize(records);
  return packet;
}

}  // namespace tambrel::bench
