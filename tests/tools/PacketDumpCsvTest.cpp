/*
 * Checks how a packet held in memory becomes CSV text: a header of field names, then one
 * CRLF-ended line for each visible record. Each test fills `fields` first and then `records`,
 * whose values must stand in the same order, with a null in the place of a field that gets no
 * column. Tests that expect success go through `Dump`, which also checks the status. Tests that
 * expect failure call `WriteCsvDump` themselves, to see both the status and how much was written
 * before the stop. No files are used and no state is shared between tests.
 */
#include "tools/PacketDumpCsv.h"

#include <bit>
#include <cstdint>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/StatusAssertions.h"
#include "support/TestPackets.h"

namespace tambrel::tools {
namespace {

using packet::FieldKind;
using packet::Packet;
using packet::Value;
using ::tambrel::testing::Field;
using ::tambrel::testing::Record;
using ::tambrel::testing::WithDecimals;
using ::tambrel::testing::WithWidth;

// Dates are day numbers in which 2000-01-01 is 730120. Adding 8766 days for the 24 years to 2024
// and 196 more to 15 July gives 739082.
constexpr int64_t kDay20240715 = 739082;

// The check does not end the function on failure, so the text written so far is still returned and
// compared. A fatal `ASSERT` could not be used here, because it returns without a value.
std::string Dump(const Packet& packet) {
  std::ostringstream out;
  const Status status = WriteCsvDump(packet, out);
  EXPECT_OK(status);
  return out.str();
}

TEST(PacketDumpCsvTest, WritesVisibleRecordsOfPositionedFieldsAsCsv) {
  Packet packet;
  // `Secret` is hidden and `Nothing` has an unset kind. Neither gets a column, yet both keep a
  // slot in every record below, and dropping those slots would shift the later values.
  packet.fields = {
      Field("Id", FieldKind::kInt32),
      WithWidth(Field("Nome", FieldKind::kString), 40),
      Field("Secret", FieldKind::kInt32, packet::kAttrHidden),
      Field("Nothing", FieldKind::kUnset),
      WithDecimals(Field("Preço", FieldKind::kFixed), 2),
      Field("Dia", FieldKind::kDate),
      Field("Ativo", FieldKind::kBoolean),
  };
  // Row 1 was inserted, then modified (record 3 replaces record 1); row 2 was
  // inserted; row 3 inserted then deleted. The view shows record 3 at row 1's
  // place, then record 2.
  packet.records = {
      Record(5, {int64_t{1}, std::string("old"), int64_t{9}, Value(), int64_t{100}, kDay20240715,
                 true}),
      Record(4, {int64_t{2}, std::string("Zé, \"o\" Rei"), int64_t{9}, Value(), int64_t{-5},
                 Value(), false}),
      Record(12, {int64_t{1}, std::string("new\r\nline"), int64_t{9}, Value(), Value(),
                  kDay20240715, Value()}),
      Record(6, {int64_t{3}, std::string("gone"), int64_t{9}, Value(), int64_t{0}, Value(), true}),
  };
  // The log is read in threes: a record number, the record it replaces or 0, and what happened,
  // where 4 is an insert, 8 a change and 2 a delete. So `3, 1, 8` puts record 3 in the place of
  // record 1, and `4, 0, 2` takes record 4 out again.
  packet::SetChangeLog(packet, {1, 0, 4, 2, 0, 4, 3, 1, 8, 4, 0, 4, 4, 0, 2});

  // The fixed value -5 with 2 decimals prints as `-0.05`. Commas, quotes and line breaks cause
  // quoting, quotes inside are doubled, and a null is an empty cell without quotes.
  EXPECT_EQ(Dump(packet),
            "Id,Nome,Preço,Dia,Ativo\r\n"
            "1,\"new\r\nline\",,2024-07-15,\r\n"
            "2,\"Zé, \"\"o\"\" Rei\",-0.05,,FALSE\r\n");
}

TEST(PacketDumpCsvTest, NoRecordsGivesTheHeaderLineOnly) {
  Packet packet;
  // The header follows the same quoting rule as the values, so a comma in a field name does not
  // split the column.
  packet.fields = {Field("a,b", FieldKind::kInt32), Field("c", FieldKind::kMemo)};
  EXPECT_EQ(Dump(packet), "\"a,b\",c\r\n");
}

// Every cell of a one-column dump is its own line, a null one included.
TEST(PacketDumpCsvTest, SingleColumnKeepsNullRowsAsLines) {
  Packet packet;
  packet.fields = {Field("Note", FieldKind::kString)};
  packet.records = {Record(0, {std::string("a")}), Record(0, {Value()}),
                    Record(0, {std::string("")})};
  // A null and an empty string both print as `""` here, since a bare empty line could be skipped
  // by a reader. The dump does not tell the two apart.
  EXPECT_EQ(Dump(packet), "Note\r\na\r\n\"\"\r\n\"\"\r\n");
}

TEST(PacketDumpCsvTest, NestedFieldWithAPositionFailsBeforeWritingAnything) {
  Packet packet;
  packet::FieldDef parts = Field("Parts", FieldKind::kNestedTable);
  parts.children = {Field("A", FieldKind::kInt32)};
  packet.fields = {Field("Id", FieldKind::kInt32), parts};
  packet.records = {Record(0, {int64_t{1}, Value()})};
  std::ostringstream out;
  const Status status = WriteCsvDump(packet, out);
  EXPECT_EQ(status.code(), Status::Code::kInvalidArgument);
  EXPECT_NE(status.message().find("Parts is a nested table, whose values cannot be dumped"),
            std::string::npos)
      << status.message();
  // Not even the header is out, so the fields have to be checked before the first write.
  EXPECT_EQ(out.str(), "");
}

// A nested record and an array of the binary form are dumped as their
// parts, named after them; the parts have no positions of their own.
TEST(PacketDumpCsvTest, NestedRecordsAndArraysShowTheirParts) {
  Packet packet;
  packet::FieldDef name = Field("Nome", FieldKind::kNestedRecord);
  name.size = 2;
  name.type_word = 0x010C;
  packet::FieldDef first = Field("Primeiro", FieldKind::kString);
  // `part_of` is the index, counted from 0, of the enclosing field in `packet.fields`: `Nome` is
  // at 1 and the array `num` at 4. Adding or moving a field in the list means changing these
  // numbers too.
  first.part_of = 1;
  packet::FieldDef last = Field("Ultimo", FieldKind::kString);
  last.part_of = 1;
  packet::FieldDef list = Field("num", FieldKind::kArray);
  list.type_word = 0x030D;
  packet::FieldDef element = Field("num[0]", FieldKind::kInt32);
  element.part_of = 4;
  packet.fields = {Field("Id", FieldKind::kInt32), name, first, last, list, element};
  packet.records = {Record(0, {int64_t{1}, Value(), std::string("Ana"), Value(), Value(), int64_t{5}})};
  // A part of a record gets its parent's name in front, `Nome.Primeiro`, while the array element
  // is already called `num[0]` and is printed as it is. The containers hold null in the record and
  // give no column.
  EXPECT_EQ(Dump(packet), "Id,Nome.Primeiro,Nome.Ultimo,num[0]\r\n1,Ana,,5\r\n");
}

// A hidden nested field has no position, so it does not stop the dump.
TEST(PacketDumpCsvTest, HiddenNestedFieldIsLeftOut) {
  Packet packet;
  packet.fields = {Field("Id", FieldKind::kInt32),
                   Field("Parts", FieldKind::kNestedTable, packet::kAttrHidden)};
  packet.records = {Record(0, {int64_t{7}, Value()})};
  EXPECT_EQ(Dump(packet), "Id\r\n7\r\n");
}

TEST(PacketDumpCsvTest, BadValueStopsAtItsRecordAfterTheLinesBefore) {
  Packet packet;
  packet.fields = {Field("Id", FieldKind::kInt32), Field("When", FieldKind::kTime)};
  // Times are milliseconds since midnight, so 1000 prints as `00:00:01.000`. The largest valid one
  // is 86399999; 86400000 is a full day and is refused.
  packet.records = {Record(0, {int64_t{1}, int64_t{1000}}),
                    Record(0, {int64_t{2}, int64_t{86'400'000}}),
                    Record(0, {int64_t{3}, int64_t{0}})};
  std::ostringstream out;
  const Status status = WriteCsvDump(packet, out);
  EXPECT_EQ(status.code(), Status::Code::kInvalidArgument);
  EXPECT_NE(status.message().find("record 2, field When: time out of range"), std::string::npos)
      << status.message();
  // The output ends with the last whole line: no `2,` is left from the bad record, and the valid
  // third record is not reached.
  EXPECT_EQ(out.str(), "Id,When\r\n1,00:00:01.000\r\n");
}

TEST(PacketDumpCsvTest, RecordWithTooFewValuesFails) {
  Packet packet;
  packet.fields = {Field("Id", FieldKind::kInt32), Field("Name", FieldKind::kString)};
  // The record has one value for two fields. The absent one is an error that names its field, not
  // a null.
  packet.records = {Record(0, {int64_t{1}})};
  std::ostringstream out;
  const Status status = WriteCsvDump(packet, out);
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.message().find("record 1, field Name"), std::string::npos) << status.message();
}

TEST(PacketDumpCsvTest, LargeDumpIsWrittenWhole) {
  Packet packet;
  packet.fields = {Field("N", FieldKind::kInt32), Field("Text", FieldKind::kString)};
  std::string expected = "N,Text\r\n";
  // The expected text is built beside the records, so a line lost, repeated or cut anywhere among
  // the 20000 makes the comparison fail. Each text contains a comma, so quoting is exercised on
  // every line, as in `0,"value, 0"`.
  for (int64_t i = 0; i < 20000; ++i) {
    packet.records.push_back(Record(0, {i, std::string("value, ") + std::to_string(i)}));
    expected += std::to_string(i) + ",\"value, " + std::to_string(i) + "\"\r\n";
  }
  EXPECT_EQ(Dump(packet), expected);
}

TEST(PacketDumpCsvTest, FailedStreamIsAnIoError) {
  Packet packet;
  packet.fields = {Field("N", FieldKind::kInt32)};
  packet.records = {Record(0, {int64_t{1}})};
  std::ostringstream out;
  // The stream fails every write from the start, and the packet itself is valid, so the error can
  // only come from checking the stream.
  out.setstate(std::ios::badbit);
  EXPECT_EQ(WriteCsvDump(packet, out).code(), Status::Code::kIOError);
}


// Values the dump cannot show as they are (a NaN's payload, a lone
// surrogate of wide text) show so that no two differing values dump alike.
TEST(PacketDumpCsvTest, NaNPayloadsAndLoneSurrogatesAreVisible) {
  Packet packet;
  packet.fields = {Field("Peso", FieldKind::kFloat), Field("Nome", FieldKind::kWideString)};
  // This is the NaN with only the quiet bit set and no payload, and it prints as plain `nan`. The
  // signalling one prints its bits as well, so the two stay distinct.
  const double plain_nan = std::bit_cast<double>(uint64_t{0x7FF8'0000'0000'0000});
  const double signalling = std::bit_cast<double>(uint64_t{0x7FF0'0000'0000'0001});
  packet.records = {
      Record(0, {plain_nan, std::string("a\uFFFD")}),
      Record(0, {signalling, std::string("a\xED\xA0\x80")}),
  };
  EXPECT_EQ(Dump(packet),
            "Peso,Nome\r\n"
            "nan,a\uFFFD\r\n"
            "nan (bits 7ff0000000000001),a\\uD800\r\n");
}

}  // namespace
}  // namespace tambrel::tools
