/*
 * Checks the text that describes a packet, using packets built in memory, so no file is read.
 * DescribePacket is compared as a whole for a rich packet and an empty one, which fixes wording,
 * order and column widths together. KindName, AttributeWords and PropertySummary, which give the
 * words for single cells and lines, are then tried alone on cases the full listing does not reach.
 * The tests share no state and can run in any order.
 */
#include "tools/PacketInfoText.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/TestPackets.h"

namespace tambrel::tools {
namespace {

using packet::FieldKind;
using packet::Packet;
using ::tambrel::testing::Field;
using ::tambrel::testing::WithDecimals;
using ::tambrel::testing::WithSubtype;
using ::tambrel::testing::WithWidth;

TEST(PacketInfoTextTest, DescribesFieldsCountsAndProperties) {
  Packet packet;
  packet.form = packet::PacketForm::kXml;
  packet.fields = {
      WithSubtype(Field("Id", FieldKind::kInt32, packet::kAttrReadOnly), "Autoinc"),
      WithWidth(Field("Nome", FieldKind::kString, packet::kAttrRequired), 40),
      Field("Secret", FieldKind::kInt32, packet::kAttrHidden),
      WithDecimals(WithWidth(Field("Preço", FieldKind::kFixed), 32), 2),
      Field("Odd", FieldKind::kUnset, 0x0010),
  };
  // The table itself takes position 3, while its children are listed under dotted names and have
  // none.
  packet::FieldDef parts = Field("Parts", FieldKind::kNestedTable, packet::kAttrLink);
  parts.children = {Field("A", FieldKind::kInt16), Field("B", FieldKind::kDate)};
  packet.fields.push_back(parts);
  // Four records are stored but two count as visible, so a mix-up of the two counts would show.
  packet.records = {
      ::tambrel::testing::Record(5, {}),
      ::tambrel::testing::Record(4, {}),
      ::tambrel::testing::Record(12, {}),
      ::tambrel::testing::Record(6, {}),
  };
  // Fifteen values make five triplets. The log is itself a property and is set first, so it heads
  // the list and brings the count to five.
  packet::SetChangeLog(packet, {1, 0, 4, 2, 0, 4, 3, 1, 8, 4, 0, 4, 4, 0, 2});
  packet.params.push_back(packet::MakeIntProperty("AUTOINCVALUE", 5));
  packet.params.push_back(packet::MakeBoolProperty("DISABLE_INSERTS", true));
  packet.params.push_back(packet::MakeIntProperty("LCID", 1046));
  packet.params.push_back(packet::MakeStringProperty("Owner", "Zé"));

  // Each column is as wide as its longest cell plus two spaces: "Parts.A" has 7 characters, so
  // names fill 9. Width is counted in characters, not bytes, or the row of "Preço" would be out of
  // line.
  EXPECT_EQ(DescribePacket(packet),
            "Form: XML\n"
            "Fields: 6 (4 with a position)\n"
            "  Pos  Name     Kind    Size  Decimals  Attributes\n"
            "  0    Id       i4      4     -         readonly autoinc\n"
            "  1    Nome     string  40    -         required\n"
            "  -    Secret   i4      4     -         hidden\n"
            "  2    Preço    fixed   32    2         -\n"
            "  -    Odd      unset   -     -         0x0010\n"
            "  3    Parts    nested  -     -         link\n"
            "  -    Parts.A  i2      2     -         -\n"
            "  -    Parts.B  date    4     -         -\n"
            "Stored records: 4\n"
            "Visible records: 2\n"
            "Dataset properties: 5\n"
            "  CHANGE_LOG: 5 triplets\n"
            "  AUTOINCVALUE: 5\n"
            "  DISABLE_INSERTS: TRUE\n"
            "  LCID: 1046\n"
            "  Owner: \"Zé\"\n");
}

// With no rows, the columns shrink to the width of their headings.
TEST(PacketInfoTextTest, EmptyPacketHasOnlyTheHeaderRow) {
  EXPECT_EQ(DescribePacket(Packet()),
            "Form: binary\n"
            "Fields: 0 (0 with a position)\n"
            "  Pos  Name  Kind  Size  Decimals  Attributes\n"
            "Stored records: 0\n"
            "Visible records: 0\n"
            "Dataset properties: 0\n");
}

// Without WIDTH the size is the binary framing's: as loaded when the field
// has one, else the one the binary writer would give it.
TEST(PacketInfoTextTest, SizeComesFromWidthElseFromTheBinaryFraming) {
  Packet packet;
  packet::FieldDef odd_int = Field("Wide", FieldKind::kInt64);
  odd_int.size = 8;
  odd_int.type_word = 1;
  // Has both a WIDTH of 300 and a framing size of 2; the listing must show 300.
  packet::FieldDef framed_string = WithWidth(Field("S", FieldKind::kString), 300);
  framed_string.size = 2;
  framed_string.type_word = 0x49;
  // The last two fields have neither a width nor a loaded size, so their 8 and 4 are what the
  // binary writer would use.
  packet.fields = {odd_int, framed_string, WithSubtype(Field("Total", FieldKind::kMoney), "Money"),
                   Field("Memo", FieldKind::kMemo)};
  const std::string text = DescribePacket(packet);
  EXPECT_NE(text.find("  0    Wide   i8      8     -"), std::string::npos) << text;
  EXPECT_NE(text.find("  1    S      string  300   -"), std::string::npos) << text;
  EXPECT_NE(text.find("  2    Total  money   8     -"), std::string::npos) << text;
  EXPECT_NE(text.find("  3    Memo   memo    4     -"), std::string::npos) << text;
}

TEST(PacketInfoTextTest, EveryKindHasItsOwnName) {
  std::set<std::string_view> names;
  // Walks the enum by number, so a kind placed outside these two ends would not be checked.
  for (int k = static_cast<int>(FieldKind::kUnset); k <= static_cast<int>(FieldKind::kNestedTable);
       ++k) {
    const std::string_view name = KindName(static_cast<FieldKind>(k));
    EXPECT_NE(name, "unknown") << k;
    // insert reports false for a name already in the set, which is how a duplicate is caught.
    EXPECT_TRUE(names.insert(name).second) << name << " used twice";
  }
  EXPECT_EQ(KindName(FieldKind::kWideString), "string.uni");
  EXPECT_EQ(KindName(FieldKind::kDateTime), "dateTime");
}

// Words come in a fixed order whatever the order of the flags, and bits without a word are left as
// one hexadecimal number: 0x8002 gives "readonly" for 0x0002 and then 0x8000.
TEST(PacketInfoTextTest, AttributeWords) {
  struct Case {
    uint16_t attributes;
    std::string words;
  } cases[] = {
      {0, "-"},
      {packet::kAttrRequired, "required"},
      {packet::kAttrHidden | packet::kAttrReadOnly, "readonly hidden"},
      {0x000F, "required readonly hidden link"},
      {0x8002, "readonly 0x8000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AttributeWords(Field("f", FieldKind::kInt32, c.attributes)), c.words);
  }
}

TEST(PacketInfoTextTest, PropertiesWithoutASimpleValueShowTheirFraming) {
  Packet packet;
  // The length is passed because the data is binary: the list below holds zero bytes, at which a
  // plain literal would be cut short. The byte count shown is the length of the data, while size
  // is the property's own number, so the list has 6 bytes but size 2.
  packet::Property blob{"BLOBBY", 3, 0x000B, std::string("\x01\x02\x03", 3)};
  EXPECT_EQ(PropertySummary(packet, blob), "3 bytes, type 0x000b, size 3");
  packet::Property list{"LIST", 2, 0x0082, std::string("\x01\x00\x00\x00\x07\x00", 6)};
  EXPECT_EQ(PropertySummary(packet, list), "6 bytes, type 0x0082, size 2, array");
}

TEST(PacketInfoTextTest, ChangeLogThatIsNotWholeTripletsSaysSo) {
  Packet packet;
  // Four values are one triplet of three and one left over; the remainder is reported, not
  // dropped.
  packet::SetChangeLog(packet, {1, 0, 4, 2});
  EXPECT_EQ(PropertySummary(packet, packet.params.front()), "1 triplets and 1 stray values");
}

}  // namespace
}  // namespace tambrel::tools
