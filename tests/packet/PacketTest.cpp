/*
 * Checks the packet model apart from the codecs: which stored records are visible, how an
 * insertion is logged, which fields get a position, and how properties are framed and read. The
 * change log ties these together, since it is itself a property of the packet, is extended by
 * insertions and decides the view. Readers of properties return an empty optional when a property
 * is absent or its framing does not fit, so callers can tell that from a real value.
 */
#include "packet/Packet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "packet/FieldKinds.h"

namespace tambrel::packet {
namespace {

using namespace std::string_literals;

// Builds a packet with one integer field and one record per state, with ids counting up from 1.
// The log is stored just when one is given, because a packet without a log and one with an empty
// log are different cases.
Packet WithStates(const std::vector<uint8_t>& states, std::optional<std::vector<uint32_t>> log) {
  Packet packet;
  packet.fields.resize(1);
  packet.fields[0].name = "Id";
  packet.fields[0].kind = FieldKind::kInt32;
  int64_t id = 0;
  for (uint8_t state : states) packet.records.push_back({state, {++id}});
  if (log) SetChangeLog(packet, *log);
  return packet;
}

// --- The view ---------------------------------------------------------------

struct ViewCase {
  const char* label;
  std::vector<uint8_t> states;
  std::optional<std::vector<uint32_t>> log;
  // Indexes into the records, counted from 0, in the order shown; the log counts records from 1.
  std::vector<size_t> visible;
};

TEST(PacketView, ShowsNewestVersionsAtTheirRowsFirstPlace) {
  // A log triplet holds a record number, the number of the record it replaces (0 for none) and the
  // operation: 4 insert, 8 modify, 2 delete. In the case of merged rows, {4, 2, 8} says that
  // record 4 replaces record 2, so index 3 appears where index 1 stood: {0, 3, 2}. Without a log
  // the state bits decide, 1 for superseded and 2 for deleted, which hides states 1, 2 and 6.
  const std::vector<ViewCase> cases = {
      {"no change log: stored order", {4, 4, 4}, std::nullopt, {0, 1, 2}},
      {"no change log: superseded and deleted hidden", {4, 2, 0, 1, 6}, std::nullopt, {0, 2}},
      {"empty packet", {}, std::vector<uint32_t>{}, {}},
      // Row A is stored 1, modified to 3, then to 5; row B stored 2, modified
      // to 4. The newest versions 5 and 4 stand where A and B first stood.
      {"modified rows keep their first place",
       {5, 5, 0x0D, 0x0C, 0x0C},
       std::vector<uint32_t>{1, 0, 4, 2, 0, 4, 3, 1, 8, 4, 2, 8, 5, 3, 8},
       {4, 3}},
      {"deleted row hidden",
       {4, 6, 4},
       std::vector<uint32_t>{1, 0, 4, 2, 0, 4, 3, 0, 4, 2, 0, 2},
       {0, 2}},
      {"modified then deleted",
       {5, 4, 0x0E},
       std::vector<uint32_t>{1, 0, 4, 2, 0, 4, 3, 1, 8, 3, 0, 2},
       {1}},
      // Records loaded before the last merge have state 0 and no triplets.
      {"merged rows then a modification", {0, 1, 0, 8}, std::vector<uint32_t>{4, 2, 8}, {0, 3, 2}},
      {"references outside the records are ignored",
       {0, 0},
       std::vector<uint32_t>{5, 1, 8, 0, 0, 4, 2, 9, 8},
       {0, 1}},
      {"a cycle in the log does not hang",
       {0, 0, 0},
       std::vector<uint32_t>{1, 2, 8, 2, 1, 8},
       {0, 1, 2}},
      {"a trailing partial triplet is ignored", {0, 0}, std::vector<uint32_t>{2, 1, 8, 1}, {0, 1}},
  };
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(VisibleRecords(WithStates(c.states, c.log)), c.visible);
  }
}

// --- Inserting --------------------------------------------------------------

TEST(PacketInsert, AppendsAnInsertedVersionAndItsTriplet) {
  Packet packet = WithStates({4}, std::vector<uint32_t>{1, 0, 4});
  // A second property after the log, so that the check of its place below means something.
  packet.params.push_back(MakeIntProperty("AUTOINCVALUE", 2));
  // The state passed in is deliberately not that of an insertion: AppendInserted must override it
  // with kRowInserted.
  AppendInserted(packet, {kRowModified, {int64_t{2}}});
  ASSERT_EQ(packet.records.size(), 2u);
  EXPECT_EQ(packet.records[1].state, kRowInserted);
  // The new triplet names record 2, counted from 1, with no predecessor and operation 4.
  EXPECT_EQ(ChangeLog(packet), (std::vector<uint32_t>{1, 0, 4, 2, 0, 4}));
  EXPECT_TRUE(packet.changed);
  EXPECT_EQ(VisibleRecords(packet), (std::vector<size_t>{0, 1}));
  // The change log keeps its place among the properties.
  ASSERT_EQ(packet.params.size(), 2u);
  EXPECT_EQ(packet.params[0].name, "CHANGE_LOG");
}

TEST(PacketInsert, CreatesTheChangeLogAndFillsMissingCellsWithNull) {
  // Two merged records and no log: the new log must name just the inserted record 3, as merged
  // records have no triplets.
  Packet packet = WithStates({0, 0}, std::nullopt);
  packet.fields.push_back({});
  packet.fields[1].name = "Nome";
  packet.fields[1].kind = FieldKind::kString;
  // One value for two fields; the missing cell must be filled so that the record is as long as the
  // field list.
  AppendInserted(packet, {0, {int64_t{3}}});
  ASSERT_EQ(packet.records.size(), 3u);
  EXPECT_EQ(packet.records[2].values, (std::vector<Value>{int64_t{3}, Value{}}));
  EXPECT_EQ(ChangeLog(packet), (std::vector<uint32_t>{3, 0, 4}));
  const Property* log = FindProperty(packet.params, "CHANGE_LOG");
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log->size, 4);
  // Bit 0x80 marks an array and 0x02 an unsigned integer, so this is a list of unsigned integers,
  // 4 bytes wide by the size above.
  EXPECT_EQ(log->type_word, 0x82);
}

// --- Positions --------------------------------------------------------------

TEST(PacketPositions, SkipUnsetAndHiddenFields) {
  Packet packet;
  const std::vector<std::pair<FieldKind, uint16_t>> fields = {
      {FieldKind::kInt32, 0},
      {FieldKind::kUnset, 0},
      {FieldKind::kString, kAttrHidden},
      {FieldKind::kDate, kAttrReadOnly | kAttrRequired},
      {FieldKind::kNestedTable, 0},
  };
  for (const auto& [kind, attributes] : fields) {
    FieldDef field;
    field.kind = kind;
    field.attributes = attributes;
    packet.fields.push_back(field);
  }
  // Positions are indexes into packet.fields and do not close up over the skipped fields 1 and 2.
  // Read-only and required fields keep their position.
  EXPECT_EQ(FieldPositions(packet), (std::vector<size_t>{0, 3, 4}));
}

// --- Properties -------------------------------------------------------------

struct IntPropertyCase {
  const char* name;
  int64_t value;
  uint16_t size;
  uint16_t type_word;
  // The value's bytes, lowest first: 1046 is 0x0416 and is stored as 16 04 00 00.
  std::string payload;
};

TEST(PacketProperties, IntegersTakeTheFramingOfTheirName) {
  // A name without a framing of its own gets a signed integer of 4 bytes, or 8 when the value
  // needs them, as 1 << 40 does. WIDTH is unsigned with 2 bytes, so neither 70000 nor -1 fits it.
  const std::vector<IntPropertyCase> cases = {
      {"WIDTH", 20, 2, 0x02, "\x14\x00"s},
      {"DECIMALS", 2, 2, 0x02, "\x02\x00"s},
      {"AUTOINCVALUE", 10, 4, 0x01, "\x0A\x00\x00\x00"s},
      {"LCID", 1046, 4, 0x01, "\x16\x04\x00\x00"s},
      {"DISABLE_INSERTS", 1, 2, 0x03, "\x01\x00"s},
      {"OTHER", -2, 4, 0x01, "\xFE\xFF\xFF\xFF"s},
      {"OTHER", int64_t{1} << 40, 8, 0x01, "\x00\x00\x00\x00\x00\x01\x00\x00"s},
      // Values the known framing cannot hold fall back to a signed integer.
      {"WIDTH", 70000, 4, 0x01, "\x70\x11\x01\x00"s},
      {"WIDTH", -1, 4, 0x01, "\xFF\xFF\xFF\xFF"s},
  };
  for (const IntPropertyCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
    const Property property = MakeIntProperty(c.name, c.value);
    EXPECT_EQ(property.name, c.name);
    EXPECT_EQ(property.size, c.size);
    EXPECT_EQ(property.type_word, c.type_word);
    EXPECT_EQ(property.payload, c.payload);
    // Type word 0x03 is a boolean and reads back as 0 or 1; the other framings must give back the
    // exact value.
    EXPECT_EQ(PropertyInt(property), c.type_word == 0x03 ? (c.value != 0 ? 1 : 0) : c.value);
  }
}

TEST(PacketProperties, TextIsWindows1252WithATrailingNul) {
  // As SUBTYPE is stored in real files: length 8, "Autoinc", 00.
  const Property autoinc = MakeStringProperty("SUBTYPE", "Autoinc");
  // For text the size is the width of the length prefix, not the length of the text.
  EXPECT_EQ(autoinc.size, 2);
  EXPECT_EQ(autoinc.type_word, 0x49);
  // The literal is split because a hex escape takes in the hex digits that follow it: the A of
  // Autoinc would become part of the 00 escape.
  EXPECT_EQ(autoinc.payload,
            "\x08\x00"s
            "Autoinc\x00"s);
  EXPECT_EQ(PropertyString(autoinc), "Autoinc");

  // U+00E7 becomes the single byte E7, while U+65E5 has no Windows-1252 byte and is replaced by a
  // question mark, so the text read back differs. The length 4 counts the trailing 00.
  const Property accented = MakeStringProperty("NOTE", "a\u00E7\u65E5");
  EXPECT_EQ(accented.payload,
            "\x04\x00"
            "a\xE7?\x00"s);
  EXPECT_EQ(PropertyString(accented), "a\u00E7?");
  EXPECT_EQ(PropertyInt(accented), std::nullopt);
}

TEST(PacketProperties, ReadingChecksTheFraming) {
  // The type word decides the sign: FF FF is -1 under 0x01 but 65535 under 0x02. A framing that
  // cannot give an exact int64 yields no value instead of a cut one.
  const std::vector<std::pair<Property, std::optional<int64_t>>> ints = {
      {{"P", 2, 0x01, "\xFF\xFF"s}, -1},
      {{"P", 2, 0x02, "\xFF\xFF"s}, 65535},
      {{"P", 1, 0x01, "\x80"s}, -128},
      {{"P", 8, 0x02, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s}, std::nullopt},  // over int64
      {{"P", 4, 0x01, "\x01\x00"s}, std::nullopt},                          // short payload
      {{"P", 3, 0x01, "\x01\x00\x00"s}, std::nullopt},                      // odd width
      {{"P", 4, 0x81, "\x00\x00\x00\x00"s}, std::nullopt},                  // an array
      {{"P", 8, 0x04, std::string(8, '\0')}, std::nullopt},                 // a float
  };
  for (const auto& [property, value] : ints) {
    SCOPED_TRACE(property.payload.size());
    EXPECT_EQ(PropertyInt(property), value);
  }
  // Wide text ends at its first 00 00 unit.
  EXPECT_EQ(PropertyString({"P", 2, 0x4A,
                            "\x06\x00"
                            "A\x00\x00\x00"
                            "B\x00"s}),
            "A");
  // A length prefix that disagrees with the payload.
  EXPECT_EQ(PropertyString({"P", 2, 0x49,
                            "\x05\x00"
                            "ab"s}),
            std::nullopt);
  EXPECT_EQ(PropertyBool({"P", 2, 0x03, "\x00\x00"s}), false);
  // A boolean can also be read from an integer property, where a non-zero value such as 7 counts
  // as true.
  EXPECT_EQ(PropertyBool({"P", 4, 0x01, "\x07\x00\x00\x00"s}), true);
}

TEST(PacketProperties, KnownPropertiesOfFieldsAndDataset) {
  FieldDef field;
  // WIDTH is not the first property here, so the readers must find properties by name, not by
  // place.
  field.properties = {MakeIntProperty("DECIMALS", 2), MakeIntProperty("WIDTH", 32),
                      MakeStringProperty("SUBTYPE", "Money")};
  EXPECT_EQ(FieldWidth(field), 32);
  EXPECT_EQ(FieldDecimals(field), 2);
  EXPECT_EQ(FieldSubtype(field), "Money");
  EXPECT_EQ(FieldWidth(FieldDef{}), std::nullopt);
  EXPECT_EQ(FieldSubtype(FieldDef{}), std::nullopt);

  Packet packet;
  // A missing DISABLE_INSERTS means false, whereas a missing AUTOINCVALUE or CHANGE_LOG gives no
  // value.
  EXPECT_FALSE(InsertsDisabled(packet));
  EXPECT_EQ(AutoIncValue(packet), std::nullopt);
  EXPECT_EQ(ChangeLog(packet), std::nullopt);
  packet.params = {MakeIntProperty("AUTOINCVALUE", 8), MakeBoolProperty("DISABLE_INSERTS", true)};
  EXPECT_EQ(AutoIncValue(packet), 8);
  EXPECT_TRUE(InsertsDisabled(packet));
  EXPECT_EQ(packet.params[1].payload, "\x01\x00"s);
  packet.params[1] = MakeBoolProperty("DISABLE_INSERTS", false);
  EXPECT_FALSE(InsertsDisabled(packet));
}

TEST(PacketProperties, ChangeLogIsACountedListOfU32) {
  Packet packet;
  SetChangeLog(packet, {1, 0, 4});
  ASSERT_EQ(packet.params.size(), 1u);
  EXPECT_EQ(packet.params[0].payload,
            "\x03\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x04\x00\x00\x00"s);
  // Setting the log again replaces the property in place, and an empty list keeps it there with a
  // count of 0, which reads as an empty log and not as a missing one.
  SetChangeLog(packet, {});
  ASSERT_EQ(packet.params.size(), 1u);
  EXPECT_EQ(ChangeLog(packet), std::vector<uint32_t>{});
  // A count that disagrees with the entries is no change log.
  packet.params[0].payload = "\x02\x00\x00\x00\x01\x00\x00\x00"s;
  // The payload claims two entries but holds one.
  EXPECT_EQ(ChangeLog(packet), std::nullopt);
}

}  // namespace
}  // namespace tambrel::packet
