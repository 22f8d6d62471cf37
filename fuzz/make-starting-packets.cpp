// make-starting-packets: writes small packets that hold a value of every
// field kind (and nulls, and a change log) in both forms into a folder, for
// the fuzzers' starting corpus. The real samples and the templates hold only
// a few kinds, and the templates no records at all, so without these the
// fuzzers would rarely reach the code of most kinds. Also values that only
// one form carries exactly (unpaired surrogates of wide text and NaNs with
// payloads, binary only) and their neighbours that both forms carry.
//
// And a packet of each layout the real files show that the kinds alone do
// not: 8-bit integers, packed-decimal fixed-point of several precisions and
// places, wide strings with 1- and 2-byte length prefixes, fields of kind
// 27, nested records with their parts and records (edited versions that
// leave blobs out, nulls stored with flag 1), arrays (definitions only),
// metadata past 65,535 bytes, round-trip field properties and field-number
// params, and edited versions that leave blobs out in both forms. Each is
// written by the engine where it writes that layout; what only other
// writers write (00 00 after a fixed-point value's digits) is patched into
// the engine's bytes, and the XML the engine's own writer never writes
// (base64 broken into lines, dates alone, SQLdateTime and fixedFMT, PARAM
// children of other Types) is written out literally.
//
//   make-starting-packets FOLDER

#include <bit>
#include <cstdint>
#include <limits>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "packet/BinaryFormat.h"
#include "packet/FieldKinds.h"
#include "packet/PacketCodec.h"
#include "platform/PosixFileSystem.h"

namespace {

using tambrel::packet::FieldDef;
using tambrel::packet::FieldKind;
using tambrel::packet::Packet;
using tambrel::packet::PacketForm;
using tambrel::packet::Property;
using tambrel::packet::StoredNull;
using tambrel::packet::StoredRecord;
using tambrel::packet::Unchanged;
using tambrel::packet::Value;

FieldDef Field(std::string name, FieldKind kind, std::optional<int64_t> width = std::nullopt,
               const char* subtype = nullptr, std::optional<int64_t> decimals = std::nullopt,
               uint16_t attributes = 0) {
  FieldDef field;
  field.name = std::move(name);
  field.kind = kind;
  field.attributes = attributes;
  if (width) field.properties.push_back(tambrel::packet::MakeIntProperty("WIDTH", *width));
  if (subtype != nullptr) {
    field.properties.push_back(tambrel::packet::MakeStringProperty("SUBTYPE", subtype));
  }
  if (decimals)
    field.properties.push_back(tambrel::packet::MakeIntProperty("DECIMALS", *decimals));
  if (const auto framing = tambrel::packet::DefaultFraming(kind, width)) {
    field.size = framing->size;
    field.type_word = framing->type_word;
  }
  return field;
}

Packet AllKinds() {
  Packet packet;
  packet.fields = {
      Field("I2", FieldKind::kInt16),
      Field("I4", FieldKind::kInt32, std::nullopt, "Autoinc", std::nullopt, 0x0002),
      Field("I8", FieldKind::kInt64),
      Field("U2", FieldKind::kUInt16),
      Field("U4", FieldKind::kUInt32),
      Field("Flag", FieldKind::kBoolean, std::nullopt, nullptr, std::nullopt, 0x0004),
      Field("Real", FieldKind::kFloat),
      Field("Money", FieldKind::kMoney, std::nullopt, "Money"),
      Field("Fixed", FieldKind::kFixed, 20, nullptr, 2),
      Field("Day", FieldKind::kDate),
      Field("Clock", FieldKind::kTime),
      Field("Stamp", FieldKind::kDateTime),
      Field("Text", FieldKind::kString, 20),
      Field("LongText", FieldKind::kString, 300),
      Field("Wide", FieldKind::kWideString, 20),
      Field("Bytes", FieldKind::kBytes, 4),
      Field("Blob", FieldKind::kBlob, std::nullopt, "Binary"),
      Field("Memo", FieldKind::kMemo, std::nullopt, "Text"),
      Field("Picture", FieldKind::kGraphic, std::nullopt, "Graphics"),
      Field("WideMemo", FieldKind::kWideMemo, std::nullopt, "WideText"),
      Field("Hidden", FieldKind::kInt32, std::nullopt, nullptr, std::nullopt, 0x0001),
  };
  const std::vector<Value> full = {
      int64_t{-5},
      int64_t{1},
      int64_t{-9'000'000'000},
      int64_t{65535},
      int64_t{4'000'000'000},
      true,
      3.25,
      12.5,
      int64_t{64600},
      int64_t{730120},
      int64_t{45'296'789},
      730120.0 * 86'400'000 + 45'296'789,
      std::string("Zé & <\"a\">\t"),
      std::string(280, 'x'),
      std::string("日本"),
      std::string("\x01\x02\x03\x04", 4),
      std::string("\x00\xff", 2),
      std::string("line\r\nline"),
      std::string("\x89PNG", 4),
      std::string("ação 日本"),
      int64_t{7},
  };
  std::vector<Value> empty_text = full;
  empty_text[1] = int64_t{2};
  empty_text[5] = false;
  for (const size_t text : {12u, 13u, 14u, 16u, 17u, 18u, 19u}) empty_text[text] = std::string();
  const std::vector<Value> nulls(full.size());
  std::vector<Value> last = nulls;
  last[1] = int64_t{3};
  packet.records = {StoredRecord{0, full}, StoredRecord{0, empty_text}, StoredRecord{0, last}};
  packet.params.push_back(tambrel::packet::MakeIntProperty("AUTOINCVALUE", 4));
  return packet;
}

// Inserts, a modification and a deletion, as the engine logs them.
Packet WithChanges() {
  Packet packet;
  packet.fields = {Field("Id", FieldKind::kInt32), Field("Name", FieldKind::kString, 10)};
  for (int64_t id = 1; id <= 3; ++id) {
    tambrel::packet::AppendInserted(packet,
                                     StoredRecord{0, {id, std::string("n") + std::to_string(id)}});
  }
  // Record 4 replaces record 1; record 3 is deleted.
  packet.records.push_back(StoredRecord{12, {int64_t{1}, std::string("changed")}});
  packet.records.SetState(0, packet.records.State(0) | 1);
  packet.records.SetState(2, packet.records.State(2) | 2);
  std::vector<uint32_t> log = *tambrel::packet::ChangeLog(packet);
  log.insert(log.end(), {4, 1, 8, 3, 0, 2});
  tambrel::packet::SetChangeLog(packet, log);
  packet.params.push_back(tambrel::packet::MakeBoolProperty("DISABLE_INSERTS", false));
  packet.params.push_back(tambrel::packet::MakeIntProperty("LCID", 1046));
  return packet;
}

double Bits(uint64_t bits) { return std::bit_cast<double>(bits); }

// Unpaired surrogates (in memory their three-byte form) at the start, in
// the middle and at the end of wide text, high and low, and NaNs with
// payloads: all the binary form holds, none the XML form.
Packet BinaryOnlyValues() {
  Packet packet;
  packet.fields = {
      Field("Real", FieldKind::kFloat),
      Field("Money", FieldKind::kMoney, std::nullopt, "Money"),
      Field("Stamp", FieldKind::kDateTime),
      Field("Wide", FieldKind::kWideString, 20),
      Field("WideMemo", FieldKind::kWideMemo, std::nullopt, "WideText"),
  };
  const std::string high = "\xED\xA0\x80";  // D800
  const std::string low = "\xED\xBF\xBF";   // DFFF
  packet.records = {
      StoredRecord{0, {Bits(0x7FF0'0000'0000'0001), Bits(0xFFF8'0000'0000'0123),
                       Bits(0x7FF4'0000'0000'0000), high + "ab", low + "ab"}},
      StoredRecord{0, {Bits(0x7FFF'FFFF'FFFF'FFFF), Bits(0xFFF0'0000'0000'0001),
                       Bits(0xFFFF'FFFF'FFFF'FFFF), "a" + high + "b", "a" + low + "b"}},
      StoredRecord{0, {Bits(0x7FF8'0000'0000'0001), Bits(0x7FF8'0000'0000'0000), Value(),
                       "ab" + high, "ab" + low}},
      StoredRecord{0, {Value(), Value(), Value(), low + high, high + "\U0001F600" + low}},
  };
  return packet;
}

// The neighbours of those values that both forms carry: the plain NaNs,
// -0, infinities and the smallest and largest doubles; the characters
// next to the surrogate range, a pair, U+FFFD and U+FFFF.
Packet ExactInBothForms() {
  Packet packet = BinaryOnlyValues();
  packet.fields[2] = Field("Other", FieldKind::kFloat);
  const double inf = std::numeric_limits<double>::infinity();
  packet.records = {
      StoredRecord{0, {Bits(0x7FF8'0000'0000'0000), Bits(0xFFF8'0000'0000'0000), -0.0,
                       std::string("\uD7FF\uE000"), std::string("\U00010000\U0010FFFF")}},
      StoredRecord{0, {inf, -inf, std::numeric_limits<double>::denorm_min(),
                       std::string("a\uFFFD" "b"), std::string("\uFFFF\uFFFE\U0001F600")}},
      StoredRecord{0, {std::numeric_limits<double>::max(), -std::numeric_limits<double>::min(),
                       0.1, std::string(), std::string()}},
  };
  return packet;
}

// A field that is a part of the nested record or array at `parent`.
FieldDef Within(size_t parent, FieldDef field) {
  field.part_of = parent;
  return field;
}

// A nested record of `parts` direct parts, or an array of `size`, framed as
// the engine's files frame them (type words 0x010C and 0x030D).
FieldDef Nested(std::string name, FieldKind kind, uint16_t size) {
  FieldDef field = Field(std::move(name), kind);
  field.size = size;
  return field;
}

std::string LittleEndian(uint64_t value, size_t width) {
  std::string bytes;
  tambrel::packet::AppendLittleEndian(bytes, value, width);
  return bytes;
}

// A field-number list (DEFAULT_ORDER, PRIMARY_KEY, UNIQUE_KEY) of elements
// `element_size` bytes wide, as the binary form holds it.
Property NumberList(std::string name, uint16_t element_size, const std::vector<uint32_t>& numbers) {
  Property property{std::move(name),
                    element_size,
                    tambrel::packet::kCodeUnsigned | tambrel::packet::kTypeArray,
                    {}};
  property.payload = LittleEndian(numbers.size(), 4);
  for (const uint32_t number : numbers) property.payload += LittleEndian(number, element_size);
  return property;
}

// Walks the change log from its first triplet as the engine does, so that
// the states of every stored record match it.
void ApplyChangeLog(Packet& packet) {
  const std::vector<uint32_t> log =
      tambrel::packet::ChangeLog(packet).value_or(std::vector<uint32_t>{});
  std::vector<uint8_t> states(packet.records.size(), 0);
  for (size_t t = 0; t + 3 <= log.size(); t += 3) {
    const uint32_t record = log[t] - 1, before = log[t + 1], kind = log[t + 2];
    if (kind == 4) states[record] |= 4;
    if (kind == 8) {
      states[record] |= static_cast<uint8_t>(8 | (states[before - 1] & 4));
      states[before - 1] |= 1;
    }
    if (kind == 2) states[record] |= 2;
  }
  for (size_t r = 0; r < states.size(); ++r) packet.records.SetState(r, states[r]);
}

// Appends `values` as a new version of stored record `replaced` (from 1),
// logged as a modification.
void AppendModified(Packet& packet, uint32_t replaced, std::vector<Value> values) {
  packet.records.Append(0, values);
  std::vector<uint32_t> log = tambrel::packet::ChangeLog(packet).value_or(std::vector<uint32_t>{});
  log.insert(log.end(), {static_cast<uint32_t>(packet.records.size()), replaced, 8});
  tambrel::packet::SetChangeLog(packet, log);
}

void LogDeleted(Packet& packet, uint32_t record) {
  std::vector<uint32_t> log = tambrel::packet::ChangeLog(packet).value_or(std::vector<uint32_t>{});
  log.insert(log.end(), {record, 0, 2});
  tambrel::packet::SetChangeLog(packet, log);
}

// 8-bit integers at both ends of their ranges, nulls of both flags.
Packet SmallIntegers() {
  Packet packet;
  packet.fields = {
      Field("I1", FieldKind::kInt8),
      Field("U1", FieldKind::kUInt8),
      Field("Level", FieldKind::kInt8, std::nullopt, nullptr, std::nullopt, 0x0004),
      Field("Count", FieldKind::kUInt16),
  };
  packet.records = {
      StoredRecord{0, {int64_t{-128}, int64_t{0}, int64_t{1}, int64_t{65535}}},
      StoredRecord{0, {int64_t{127}, int64_t{255}, int64_t{-1}, int64_t{0}}},
      StoredRecord{0, {int64_t{0}, int64_t{128}, int64_t{0}, Value()}},
      StoredRecord{0, {StoredNull{}, Value(), int64_t{-127}, StoredNull{}}},
  };
  return packet;
}

// Packed-decimal fixed-point: the precision and places seen (19, 4), the
// widest precision with no and with the most places, one digit, all digits
// after the point; values at 0, at the precision's last digit and at the
// int64 range's end.
Packet PackedFixed() {
  Packet packet;
  packet.fields = {
      Field("Price", FieldKind::kFixed, 19, nullptr, 4),
      Field("Whole", FieldKind::kFixed, 20, nullptr, 0),
      Field("Tiny", FieldKind::kFixed, 20, nullptr, 18),
      Field("Digit", FieldKind::kFixed, 1, nullptr, 0),
      Field("Fraction", FieldKind::kFixed, 5, nullptr, 5),
      Field("Amount", FieldKind::kFixed, 18, nullptr, 2),
      Field("Rate", FieldKind::kFixed, 10, nullptr, 3),
  };
  const int64_t max = std::numeric_limits<int64_t>::max();
  packet.records = {
      StoredRecord{0,
                   {int64_t{180000}, int64_t{0}, int64_t{1}, int64_t{9}, int64_t{99999},
                    int64_t{999'999'999'999'999'999}, int64_t{1'234'567}}},
      StoredRecord{0,
                   {max, max, max, int64_t{0}, int64_t{1}, int64_t{64600}, int64_t{9'999'999'999}}},
      StoredRecord{0,
                   {int64_t{0}, int64_t{12345678901234567}, Value(), StoredNull{}, int64_t{0},
                    int64_t{1}, int64_t{0}}},
      StoredRecord{0,
                   {StoredNull{}, Value(), int64_t{500'000'000'000'000'000}, int64_t{5}, Value(),
                    StoredNull{}, int64_t{1000}}},
  };
  return packet;
}

// The fixed-point layout earlier versions of this program wrote (8-byte
// integers scaled by DECIMALS), which the reader still takes, negative
// values included.
Packet FixedAsInt64() {
  Packet packet;
  packet.fields = {Field("Old", FieldKind::kFixed, 32, nullptr, 2), Field("Id", FieldKind::kInt32)};
  packet.fields[0].size = 8;
  packet.records = {
      StoredRecord{0, {int64_t{-12345}, int64_t{1}}},
      StoredRecord{0, {std::numeric_limits<int64_t>::min(), int64_t{2}}},
      StoredRecord{0, {Value(), int64_t{3}}},
  };
  return packet;
}

// Wide strings of a 1-byte prefix (WIDTH 40, and 254 filled to its last
// byte) and a 2-byte one (WIDTH 510).
Packet WideStrings() {
  Packet packet;
  packet.fields = {
      Field("Short", FieldKind::kWideString, 40),
      Field("Full", FieldKind::kWideString, 254),
      Field("Long", FieldKind::kWideString, 510),
      Field("Name", FieldKind::kString, 20),
  };
  std::string full;
  for (int i = 0; i < 127; ++i) full += "ж";
  std::string long_text;
  for (int i = 0; i < 127; ++i) long_text += "\U0001F600";
  packet.records = {
      StoredRecord{0, {std::string("日本語"), full, std::string(255, 'x'), std::string("a")}},
      StoredRecord{0, {std::string(), std::string("é"), long_text, std::string()}},
      StoredRecord{0, {StoredNull{}, Value(), std::string("\U0001F600"), StoredNull{}}},
  };
  return packet;
}

// Fields of kind 27 (named like the colour components of the one packet
// that has them): 4 bytes kept as read.
Packet Kind27() {
  Packet packet;
  packet.fields = {Field("Id", FieldKind::kInt32)};
  for (const char* name : {"colorR", "colorG", "colorB", "colorA"}) {
    packet.fields.push_back(Field(name, FieldKind::kKind27));
  }
  packet.records = {
      StoredRecord{
          0,
          {int64_t{1}, std::string("\x00\x00\x80\x3f", 4), std::string("\x00\x00\x00\x00", 4),
           std::string("\xff\xff\xff\xff", 4), std::string("\x01\x02\x03\x04", 4)}},
      StoredRecord{
          0, {int64_t{2}, Value(), StoredNull{}, std::string("\x00\x80\xff\x7f", 4), Value()}},
  };
  return packet;
}

// A nested record of two strings, another holding a string and a nested
// record of its own, then a memo and a graphic: inserts, edits that leave
// the blobs out (and one that stores a null blob with flag 1), a delete.
Packet NestedRecords() {
  Packet packet;
  packet.fields = {
      Field("Id", FieldKind::kInt32),                                 // 0
      Nested("Name", FieldKind::kNestedRecord, 2),                    // 1
      Within(1, Field("First", FieldKind::kString, 20)),              // 2
      Within(1, Field("Last", FieldKind::kString, 20)),               // 3
      Nested("Address", FieldKind::kNestedRecord, 2),                 // 4
      Within(4, Field("Street", FieldKind::kString, 30)),             // 5
      Within(4, Nested("City", FieldKind::kNestedRecord, 2)),         // 6
      Within(6, Field("Zip", FieldKind::kString, 10)),                // 7
      Within(6, Field("Town", FieldKind::kWideString, 40)),           // 8
      Field("Notes", FieldKind::kMemo, std::nullopt, "Text"),         // 9
      Field("Photo", FieldKind::kGraphic, std::nullopt, "Graphics"),  // 10
      Field("Score", FieldKind::kInt8),                               // 11
  };
  const auto text = [](const char* value) { return Value(std::string(value)); };
  const Value png = std::string("\x89PNG\r\n\x1a\n\x00\x01", 10);
  tambrel::packet::AppendInsertedValues(
      packet, {int64_t{1}, Value(), text("Ana"), text("Silva"), Value(), text("Rua A, 1"), Value(),
               text("1000-001"), text("Lisboa"), text("first note"), png, int64_t{5}});
  tambrel::packet::AppendInsertedValues(
      packet,
      {int64_t{2}, StoredNull{}, StoredNull{}, text("Costa"), Value(), StoredNull{}, StoredNull{},
       StoredNull{}, text("Porto"), StoredNull{}, StoredNull{}, StoredNull{}});
  tambrel::packet::AppendInsertedValues(
      packet, {int64_t{3}, Value(), text(""), text(""), Value(), text(""), Value(), Value(),
               text(""), text(""), Value(std::string()), int64_t{-128}});
  // Record 4 edits record 1 and leaves both blobs out; record 5 edits that
  // and leaves the photo out; record 6 edits record 2 and stores its photo
  // as null with flag 1.
  AppendModified(packet, 1,
                 {int64_t{1}, Value(), text("Ana"), text("Silva Santos"), Value(), text("Rua A, 1"),
                  Value(), text("1000-001"), text("Lisboa"), Unchanged{}, Unchanged{}, int64_t{6}});
  AppendModified(
      packet, 4,
      {int64_t{1}, Value(), text("Ana"), text("Silva Santos"), Value(), text("Rua B, 2"), Value(),
       text("1000-002"), text("Lisboa"), text("second note"), Unchanged{}, int64_t{7}});
  AppendModified(packet, 2,
                 {int64_t{2}, Value(), text("Rui"), text("Costa"), Value(), StoredNull{}, Value(),
                  StoredNull{}, text("Porto"), Unchanged{}, StoredNull{}, int64_t{0}});
  LogDeleted(packet, 3);
  ApplyChangeLog(packet);
  return packet;
}

// Arrays followed by their elements, one of them inside a nested record,
// as the game editor's packets define them; no records (the layout of an
// array's values is not known).
Packet ArrayDefinitions() {
  Packet packet;
  packet.fields = {
      Field("Id", FieldKind::kInt32),       // 0
      Nested("tag", FieldKind::kArray, 4),  // 1
  };
  for (int i = 0; i < 4; ++i) {
    packet.fields.push_back(Within(1, Field("tag[" + std::to_string(i) + "]", FieldKind::kInt32)));
  }
  packet.fields.push_back(Nested("name", FieldKind::kArray, 10));  // 6
  for (int i = 0; i < 6; ++i) {
    packet.fields.push_back(
        Within(6, Field("name[" + std::to_string(i) + "]", FieldKind::kWideString, 64)));
  }
  const size_t skillset = packet.fields.size();  // 13
  packet.fields.push_back(Nested("skillset", FieldKind::kNestedRecord, 3));
  packet.fields.push_back(Within(skillset, Field("skill", FieldKind::kInt16)));
  packet.fields.push_back(Within(skillset, Field("unique", FieldKind::kBoolean)));
  const size_t num = packet.fields.size();
  packet.fields.push_back(Within(skillset, Nested("num", FieldKind::kArray, 4)));
  for (int i = 0; i < 4; ++i) {
    packet.fields.push_back(
        Within(num, Field("num[" + std::to_string(i) + "]", FieldKind::kUInt8)));
  }
  packet.fields.push_back(Field("Memo", FieldKind::kMemo, std::nullopt, "Text"));
  packet.params.push_back(NumberList("DEFAULT_ORDER", 2, {}));
  return packet;
}

// More inserts than a 16-bit record offset can reach past the change log
// (5,461 of them fill 65,532 bytes): the engine then writes the word 1 at
// byte 18 and a record offset of 0. A few edits and a delete at the end.
Packet LongMetadata() {
  Packet packet;
  packet.fields = {Field("N", FieldKind::kInt8), Field("U", FieldKind::kUInt8)};
  constexpr int kInserts = 5500;
  for (int i = 0; i < kInserts; ++i) {
    tambrel::packet::AppendInsertedValues(
        packet, {int64_t{i % 256 - 128}, i % 7 == 0 ? Value() : Value(int64_t{i % 256})});
  }
  AppendModified(packet, 1, {int64_t{100}, int64_t{1}});
  AppendModified(packet, kInserts + 1, {int64_t{101}, StoredNull{}});
  LogDeleted(packet, 2);
  ApplyChangeLog(packet);
  return packet;
}

// Round-trip field properties (type bit 0x8000) of the three PARAM Types
// and of one framing no Type is known for, field-number params with
// 4-byte and 2-byte elements, names that are no XML names (the XML form
// writes fieldname and attrname), attribute bit 0x0010.
Packet KeysAndParams() {
  Packet packet;
  FieldDef id = Field("ID", FieldKind::kInt32, std::nullopt, "Autoinc", std::nullopt, 0x0002);
  id.properties.push_back(Property{"PROVFLAGS", 4, 0x8001, LittleEndian(7, 4)});
  id.properties.push_back(Property{"SERVER_CALC", 2, 0x8003, LittleEndian(1, 2)});
  FieldDef name = Field("NAME", FieldKind::kString, 100, nullptr, std::nullopt, 0x0010);
  name.properties.push_back(
      Property{"ORIGIN", 2, 0x8049, LittleEndian(10, 2) + std::string("DEPT.NAME\0", 10)});
  FieldDef sum = Field("SUM OF Quantity", FieldKind::kFloat);
  // An attrname of its own in XML; read from binary it takes "Qty_net".
  FieldDef net = Field("Qty net", FieldKind::kInt32);
  net.xml_attrname = "QtyNet";
  packet.fields = {id, name, sum, net};
  packet.records = {
      StoredRecord{0, {int64_t{1}, std::string("R&D"), 5.0, int64_t{4}}},
      StoredRecord{0, {int64_t{2}, std::string("QA"), Value(), int64_t{-1}}},
  };
  packet.params = {
      NumberList("DEFAULT_ORDER", 4, {0x4002}),
      NumberList("PRIMARY_KEY", 4, {1}),
      NumberList("UNIQUE_KEY", 2, {1, 2}),
      tambrel::packet::MakeIntProperty("AUTOINCVALUE", 3),
      tambrel::packet::MakeIntProperty("LCID", 1046),
  };
  return packet;
}

// A round-trip property of a framing no PARAM Type is known for (a
// double), which the XML form leaves out: binary only.
Packet UnknownRoundTripProperty() {
  Packet packet = KeysAndParams();
  packet.fields[2].properties.push_back(
      Property{"SCALE", 8, 0x8004, LittleEndian(0x3FF0'0000'0000'0000, 8)});
  return packet;
}

// Every blob kind, edited: the versions made by edits leave out what the
// edit did not change (null flag 2 in binary, an absent attribute in XML).
Packet EditedBlobs() {
  Packet packet;
  packet.fields = {
      Field("Id", FieldKind::kInt32),
      Field("Memo", FieldKind::kMemo, std::nullopt, "Text"),
      Field("Picture", FieldKind::kGraphic, std::nullopt, "Graphics"),
      Field("Blob", FieldKind::kBlob, std::nullopt, "Binary"),
      Field("WideMemo", FieldKind::kWideMemo, std::nullopt, "WideText"),
      Field("Name", FieldKind::kString, 10),
  };
  const auto bytes = [](std::string_view value) { return Value(std::string(value)); };
  tambrel::packet::AppendInsertedValues(
      packet, {int64_t{1}, bytes("memo one"), bytes(std::string_view("\x89PNG\0\xff", 6)),
               bytes(std::string_view("\x00\x01\x02", 3)), bytes("ação"), bytes("one")});
  tambrel::packet::AppendInsertedValues(
      packet, {int64_t{2}, Value(), bytes(""), Value(), bytes(""), bytes("two")});
  AppendModified(packet, 1,
                 {int64_t{1}, Unchanged{}, Unchanged{}, bytes("new"), Unchanged{}, bytes("one b")});
  AppendModified(packet, 3,
                 {int64_t{1}, Unchanged{}, Unchanged{}, Unchanged{}, Unchanged{}, bytes("one c")});
  AppendModified(packet, 2,
                 {int64_t{2}, bytes("memo two"), Unchanged{}, Unchanged{}, Unchanged{}, Value()});
  LogDeleted(packet, 5);
  ApplyChangeLog(packet);
  return packet;
}

bool WriteBytes(tambrel::FileSystem& fs, const std::string& name, const std::string& bytes) {
  std::unique_ptr<tambrel::WritableFile> file;
  tambrel::Status status =
      fs.NewWritableFile(name, tambrel::FileSystem::CreateMode::kReplace, &file);
  if (status.ok()) status = file->Append(bytes);
  if (status.ok()) status = file->Close();
  if (!status.ok())
    std::cerr << "make-starting-packets: " << name << ": " << status.message() << '\n';
  return status.ok();
}

bool Write(tambrel::FileSystem& fs, const std::string& name, const Packet& packet,
           PacketForm form) {
  std::string bytes;
  const tambrel::Status status = tambrel::packet::EncodePacket(packet, form, &bytes);
  if (!status.ok()) {
    std::cerr << "make-starting-packets: " << name << ": " << status.message() << '\n';
    return false;
  }
  return WriteBytes(fs, name, bytes);
}

// XML that refers to the characters around the surrogate range, and one
// reference to a surrogate, which the reader refuses.
std::string XmlWithReferences(std::string_view reference) {
  return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>  )"
                     R"(<DATAPACKET Version="2.0"><METADATA><FIELDS>)"
                     R"(<FIELD attrname="Wide" fieldtype="string.uni" WIDTH="20"/>)"
                     R"(<FIELD attrname="Real" fieldtype="r8"/>)"
                     R"(</FIELDS></METADATA><ROWDATA><ROW Wide="&#xD7FF;&#xE000;&#x10000;)") +
         std::string(reference) + R"(" Real="-nan"/><ROW Real="nan"/></ROWDATA></DATAPACKET>)";
}

constexpr std::string_view kXmlHead =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>  <DATAPACKET Version="2.0">)";

// Blobs in base64, as the engine's XML holds them: padded and not, empty,
// broken into lines (raw and as references), of every blob SUBTYPE that
// holds bytes.
std::string XmlBase64Blobs() {
  return std::string(kXmlHead) +
         R"(<METADATA><FIELDS><FIELD attrname="Id" fieldtype="i4"/>)"
         R"(<FIELD attrname="Data" fieldtype="bin.hex" SUBTYPE="Binary"/>)"
         R"(<FIELD attrname="Logo" fieldtype="bin.hex" SUBTYPE="Graphics" WIDTH="1"/>)"
         R"(<FIELD attrname="Object" fieldtype="bin.hex" SUBTYPE="Ole"/>)"
         R"(<FIELD attrname="Notes" fieldtype="bin.hex" SUBTYPE="Text"/>)"
         R"(<FIELD attrname="Raw" fieldtype="bin.hex" WIDTH="4"/></FIELDS></METADATA><ROWDATA>)"
         R"(<ROW Id="1" Data="AAH/" Logo="iVBORw0KGgo=" Object="TQ==" Notes="plain text")"
         R"( Raw="0001FEFF"/>)"
         R"(<ROW Id="2" Data="" Logo="TWFu&#013;&#010;TWE=" Object="TW Fu" Notes=""/>)"
         "<ROW Id=\"3\" Data=\"AAAA\nBBBB\r\nCCCC\" Logo=\"/+/+\tAA==\"/>"
         R"(</ROWDATA></DATAPACKET>)";
}

// Fields named with characters XML names cannot hold: the FIELD gives the
// name as fieldname and the ROW attribute as attrname.
std::string XmlFieldnames() {
  return std::string(kXmlHead) +
         R"(<METADATA><FIELDS><FIELD attrname="CustomerID" fieldtype="i4"/>)"
         R"(<FIELD fieldname="SUM OF Quantity" attrname="SUM_OF_Quantity" fieldtype="r8"/>)"
         R"x(<FIELD fieldname="Preço (R$)" attrname="Preco_R" fieldtype="fixed")x"
         R"( DECIMALS="2" WIDTH="19"/>)"
         R"(</FIELDS><PARAMS AUTOINCVALUE="99999" LCID="0"/></METADATA><ROWDATA>)"
         R"(<ROW CustomerID="12" SUM_OF_Quantity="5" Preco_R="10.50"/>)"
         R"(<ROW Preco_R="0.00" CustomerID="13"/></ROWDATA></DATAPACKET>)";
}

// PARAM children of every known Type, one of a Type no binary framing is
// known for (kept as written), and the field-number params.
std::string XmlParamChildren() {
  return std::string(kXmlHead) +
         R"(<METADATA><FIELDS>)"
         R"(<FIELD attrname="ID" fieldtype="i4" readonly="true" SUBTYPE="Autoinc">)"
         R"(<PARAM Name="PROVFLAGS" Value="7" Type="i4" Roundtrip="True"/>)"
         R"(<PARAM Name="SERVER_CALC" Value="TRUE" Type="boolean" Roundtrip="True"/></FIELD>)"
         R"(<FIELD attrname="NAME" fieldtype="string" WIDTH="100">)"
         R"(<PARAM Name="ORIGIN" Value="DEPT.NAME" Type="string" Roundtrip="True"/>)"
         R"(<PARAM Name="SCALE" Value="1.5" Type="r8" Roundtrip="True"/></FIELD></FIELDS>)"
         R"(<PARAMS DEFAULT_ORDER="16386" PRIMARY_KEY="1" UNIQUE_KEY="1 2" AUTOINCVALUE="3"/>)"
         R"(</METADATA><ROWDATA><ROW ID="1" NAME="R&amp;D"/><ROW ID="2" NAME="QA"/></ROWDATA>)"
         R"(</DATAPACKET>)";
}

// The fieldtypes read as the kinds of others, and date-times of a date
// alone (midnight), beside the long form.
std::string XmlFormattedTypes() {
  return std::string(kXmlHead) +
         R"(<METADATA><FIELDS>)"
         R"(<FIELD attrname="Stamp" fieldtype="SQLdateTime" SUBTYPE="Formatted"/>)"
         R"(<FIELD attrname="Plain" fieldtype="dateTime"/>)"
         R"(<FIELD attrname="Total" fieldtype="fixedFMT" DECIMALS="2" WIDTH="32"/>)"
         R"(<FIELD attrname="Amount" fieldtype="fixed" DECIMALS="4" WIDTH="19"/></FIELDS>)"
         R"(</METADATA><ROWDATA>)"
         R"(<ROW Stamp="20240715" Plain="20240715" Total="646.00" Amount="18.0000"/>)"
         R"(<ROW Stamp="20240715T12:34:56789" Plain="00010101" Total="-1.50" Amount="0.0000"/>)"
         R"(<ROW Plain="99991231T23:59:59999"/></ROWDATA></DATAPACKET>)";
}

// Edited versions whose unchanged blob and memo attributes are absent (as
// in the engine's files), and one whose memo is present and empty.
std::string XmlModifiedRows() {
  return std::string(kXmlHead) +
         R"(<METADATA><FIELDS>)"
         R"(<FIELD attrname="Id" fieldtype="i4" readonly="true" SUBTYPE="Autoinc"/>)"
         R"(<FIELD attrname="Name" fieldtype="string" WIDTH="20"/>)"
         R"(<FIELD attrname="Notes" fieldtype="bin.hex" SUBTYPE="Text"/>)"
         R"(<FIELD attrname="Logo" fieldtype="bin.hex" SUBTYPE="Graphics"/></FIELDS>)"
         R"(<PARAMS CHANGE_LOG="1 0 4 2 0 4 3 1 8 4 3 8 5 2 8 4 0 2" AUTOINCVALUE="3"/>)"
         R"(</METADATA><ROWDATA>)"
         R"(<ROW RowState="5" Id="1" Name="one" Notes="first" Logo="AAE="/>)"
         R"(<ROW RowState="5" Id="2" Name="two" Notes="second&#013;&#010;line"/>)"
         R"(<ROW RowState="13" Id="1" Name="one b"/>)"
         R"(<ROW RowState="14" Id="1" Name="one c" Logo="AAI="/>)"
         R"(<ROW RowState="12" Id="2" Name="two b" Notes=""/></ROWDATA></DATAPACKET>)";
}

// The engine's bytes of a packet of one packed fixed-point field, with 00
// 00 where the precision and places are repeated after its last value's
// digits (seen once, in the last value of a real file).
std::optional<std::string> PackedFixedZeroTail() {
  Packet packet;
  packet.fields = {Field("Price", FieldKind::kFixed, 19, nullptr, 4)};
  packet.records = {StoredRecord{0, {int64_t{180000}}}, StoredRecord{0, {int64_t{64600}}}};
  std::string bytes;
  if (!tambrel::packet::EncodePacket(packet, PacketForm::kBinary, &bytes).ok()) return std::nullopt;
  const size_t tail = bytes.size() - tambrel::packet::kPackedFixedValueBytes + 12;
  bytes[tail] = '\0';
  bytes[tail + 1] = '\0';
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make-starting-packets FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  tambrel::PosixFileSystem fs;
  bool ok = true;
  for (const auto& [name, packet] : {std::pair{std::string("all-kinds"), AllKinds()},
                                     std::pair{std::string("changes"), WithChanges()}}) {
    ok &= Write(fs, folder + "/" + name + ".cds", packet, PacketForm::kBinary);
    ok &= Write(fs, folder + "/" + name + ".xml", packet, PacketForm::kXml);
  }
  ok &= Write(fs, folder + "/binary-only-values.cds", BinaryOnlyValues(), PacketForm::kBinary);
  ok &= Write(fs, folder + "/exact-values.cds", ExactInBothForms(), PacketForm::kBinary);
  ok &= Write(fs, folder + "/exact-values.xml", ExactInBothForms(), PacketForm::kXml);
  ok &= WriteBytes(fs, folder + "/references.xml", XmlWithReferences("&#xFFFD;"));
  ok &= WriteBytes(fs, folder + "/surrogate-reference.xml", XmlWithReferences("&#xD800;"));

  // The layouts of the engine's files, in both forms where XML has them.
  for (const auto& [name, packet] : {std::pair{std::string("small-integers"), SmallIntegers()},
                                     std::pair{std::string("packed-fixed"), PackedFixed()},
                                     std::pair{std::string("fixed-int64"), FixedAsInt64()},
                                     std::pair{std::string("wide-strings"), WideStrings()},
                                     std::pair{std::string("keys-and-params"), KeysAndParams()},
                                     std::pair{std::string("edited-blobs"), EditedBlobs()}}) {
    ok &= Write(fs, folder + "/" + name + ".cds", packet, PacketForm::kBinary);
    ok &= Write(fs, folder + "/" + name + ".xml", packet, PacketForm::kXml);
  }
  // Binary only: the XML form cannot declare these (kind 27, the parts of
  // nested records and arrays), leaves the round-trip property out, or
  // would exceed the XML fuzzer's input size.
  ok &= Write(fs, folder + "/kind-27.cds", Kind27(), PacketForm::kBinary);
  ok &= Write(fs, folder + "/nested-records.cds", NestedRecords(), PacketForm::kBinary);
  ok &= Write(fs, folder + "/array-definitions.cds", ArrayDefinitions(), PacketForm::kBinary);
  ok &= Write(fs, folder + "/long-metadata.cds", LongMetadata(), PacketForm::kBinary);
  ok &=
      Write(fs, folder + "/round-trip-double.cds", UnknownRoundTripProperty(), PacketForm::kBinary);
  if (const std::optional<std::string> zero_tail = PackedFixedZeroTail()) {
    ok &= WriteBytes(fs, folder + "/packed-fixed-zero-tail.cds", *zero_tail);
  } else {
    std::cerr << "make-starting-packets: packed-fixed-zero-tail.cds: not written\n";
    ok = false;
  }
  // XML the engine's writer does not write in this shape.
  ok &= WriteBytes(fs, folder + "/literal-base64.xml", XmlBase64Blobs());
  ok &= WriteBytes(fs, folder + "/literal-fieldname.xml", XmlFieldnames());
  ok &= WriteBytes(fs, folder + "/literal-param-children.xml", XmlParamChildren());
  ok &= WriteBytes(fs, folder + "/literal-formatted-types.xml", XmlFormattedTypes());
  ok &= WriteBytes(fs, folder + "/literal-modified-rows.xml", XmlModifiedRows());
  return ok ? 0 : 1;
}
