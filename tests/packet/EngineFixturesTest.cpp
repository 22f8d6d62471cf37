// The packets of tests/data/engine/, written by make_engine_fixtures.py in the
// shapes the dataset engine writes: a change log that reorders what the
// dataset shows, Windows-1252 text, empty strings beside nulls, dates,
// date-times and money, a packet without records, and both XML variants.

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packet/BinaryCodec.h"
#include "packet/Calendar.h"
#include "packet/Packet.h"
#include "packet/XmlCodec.h"
#include "support/PacketAssertions.h"
#include "support/PacketFixtures.h"
#include "support/TempFolder.h"

namespace tambrel::packet {
namespace {

using namespace std::string_literals;
using testing::AutoIncField;
using testing::DecodedBinary;
using testing::DecodedXml;
using testing::EncodedBinary;
using testing::EncodedXml;
using testing::ExpectBinaryDefinitionsAndCounts;
using testing::Int32Field;
using testing::PacketExpectation;
using testing::PlainField;
using testing::Stamp;
using testing::StringField;

std::string Fixture(std::string_view file) {
  return testing::ReadBytes(std::string(TAMBREL_TEST_DATA) + "/engine/" + std::string(file));
}

// The values of the records the dataset shows, in its order.
std::vector<std::vector<Value>> VisibleRows(const Packet& packet) {
  std::vector<std::vector<Value>> rows;
  for (const size_t i : VisibleRecords(packet)) rows.push_back(packet.records[i].values);
  return rows;
}

std::vector<int> States(const Packet& packet) {
  std::vector<int> states;
  for (const StoredRecord& record : packet.records) states.push_back(record.state);
  return states;
}

// --- Binary fixtures: definitions and counts ----------------------------------

TEST(EngineFixtures, BinaryDefinitionsAndRecordCounts) {
  const std::vector<PacketExpectation> files = {
      {"change-log.cds",
       {AutoIncField("Codigo"), StringField("Nome", 30), StringField("Cidade", 20)},
       {"CHANGE_LOG", "AUTOINCVALUE"},
       9,
       4},
      {"text-1252.cds",
       {StringField("Descri\u00E7\u00E3o", 40), StringField("Obs", 10)},
       {"CHANGE_LOG"},
       5,
       5},
      {"dates-money.cds",
       {AutoIncField("Numero"),
        PlainField("Dia", FieldKind::kDate, 4, 0x06),
        PlainField("Registro", FieldKind::kDateTime, 8, 0x08),
        {"Total", FieldKind::kMoney, 8, 0x04, 0, std::nullopt, "Money"}},
       {"CHANGE_LOG", "AUTOINCVALUE"},
       4,
       4},
      {"no-records.cds",
       {Int32Field("Codigo"), StringField("Nome", 60),
        PlainField("Cadastro", FieldKind::kDateTime, 8, 0x08)},
       {},
       0,
       0},
  };
  for (const PacketExpectation& expected : files) {
    ExpectBinaryDefinitionsAndCounts(DecodedBinary(Fixture(expected.file)), expected);
  }
}

// --- The change log -----------------------------------------------------------

// Three merged rows (Codigo 1-3), then: insert 4; edit row 1; insert 5;
// delete row 2; edit row 4; insert 6; edit row 4 again; delete row 6.
TEST(EngineFixtures, ChangeLogShowsNewestVersionsAtTheirFirstVersionsPlace) {
  const Packet packet = DecodedBinary(Fixture("change-log.cds"));
  EXPECT_EQ(ChangeLog(packet), (std::vector<uint32_t>{4, 0, 4, 5, 1, 8, 6, 0, 4, 2, 0, 2,
                                                      7, 4, 8, 9, 0, 4, 8, 7, 8, 9, 0, 2}));
  // Superseded 1 (merged) and 5 (inserted, then edited); edited 8 (of a
  // merged row) and 0x0C (of an inserted one); deleted 2 and 6.
  EXPECT_EQ(States(packet), (std::vector<int>{1, 2, 0, 5, 8, 4, 13, 12, 6}));
  EXPECT_EQ(VisibleRecords(packet), (std::vector<size_t>{4, 2, 7, 5}));
  EXPECT_EQ(VisibleRows(packet), (std::vector<std::vector<Value>>{
                                     {int64_t{1}, "Ana Maria"s, "Recife"s},
                                     {int64_t{3}, "Carla"s, "Bel\u00E9m"s},
                                     {int64_t{4}, "Davi Lucas"s, "Caruaru"s},
                                     {int64_t{5}, "Elisa"s, Value{}},
                                 }));
  // What the dataset does not show is still stored, whole.
  EXPECT_EQ(packet.records[0].values, (std::vector<Value>{int64_t{1}, "Ana"s, "Recife"s}));
  EXPECT_EQ(packet.records[1].values, (std::vector<Value>{int64_t{2}, "Bruno"s, "Natal"s}));
  EXPECT_EQ(packet.records[8].values, (std::vector<Value>{int64_t{6}, "F\u00E1bio"s, "Natal"s}));
  EXPECT_EQ(AutoIncValue(packet), 7);
}

// --- Values -------------------------------------------------------------------

// 8-bit text is Windows-1252: E7 E3 are ç ã, 80 is €, and 81 (unassigned)
// comes through as U+0081. 01 00 is an empty string that is not null.
TEST(EngineFixtures, Windows1252TextAndEmptyStringsBesideNulls) {
  const Packet packet = DecodedBinary(Fixture("text-1252.cds"));
  ASSERT_EQ(packet.records.size(), 5u);
  const std::vector<std::vector<Value>> expected = {
      {"Ma\u00E7\u00E3"s, ""s},
      {"P\u00E3o de l\u00F3"s, Value{}},
      {"Caf\u00E9 \u20AC 5"s, "\u0081"s},
      {Value{}, ""s},
      {""s, Value{}},
  };
  for (size_t r = 0; r < expected.size(); ++r) {
    EXPECT_EQ(packet.records[r].state, kRowInserted) << "record " << r + 1;
    EXPECT_EQ(packet.records[r].values, expected[r]) << "record " << r + 1;
  }
}

// Dates are day numbers from 0001-01-01 = 1; date-times are doubles of
// day number * 86,400,000 + milliseconds; money is a plain double.
TEST(EngineFixtures, DatesDateTimesAndMoney) {
  const Packet packet = DecodedBinary(Fixture("dates-money.cds"));
  struct Row {
    int64_t numero;
    std::optional<CivilDate> dia;
    int64_t dia_number;  // the same date counted independently
    std::optional<double> registro;
    double registro_ms;  // the same moment counted independently
    std::optional<double> total;
  };
  const Row rows[] = {
      {1, CivilDate{2001, 6, 21}, 730657, Stamp({2001, 6, 21}, 49507123), 63128814307123.0, 45.0},
      {2, CivilDate{1999, 12, 31}, 730119, Stamp({2000, 2, 29}, 0), 63087465600000.0, 1234.56},
      {3, CivilDate{1, 1, 1}, 1, std::nullopt, 0, -0.01},
      {4, std::nullopt, 0, Stamp({9999, 12, 31}, 86399999), 315537983999999.0, std::nullopt},
  };
  ASSERT_EQ(packet.records.size(), std::size(rows));
  for (size_t r = 0; r < std::size(rows); ++r) {
    SCOPED_TRACE("record " + std::to_string(r + 1));
    const std::vector<Value>& values = packet.records[r].values;
    const Row& want = rows[r];
    EXPECT_EQ(values[0], Value(want.numero));
    if (want.dia) {
      EXPECT_EQ(values[1], Value(DayNumberFromCivil(*want.dia)));
      EXPECT_EQ(values[1], Value(want.dia_number));
    } else {
      EXPECT_TRUE(IsNull(values[1]));
    }
    if (want.registro) {
      EXPECT_EQ(values[2], Value(*want.registro));
      EXPECT_EQ(values[2], Value(want.registro_ms));
    } else {
      EXPECT_TRUE(IsNull(values[2]));
    }
    EXPECT_EQ(values[3], want.total ? Value(*want.total) : Value{});
  }
  EXPECT_EQ(AutoIncValue(packet), 5);
}

// --- Binary fixtures through the codecs ----------------------------------------

constexpr const char* kBinaryFixtures[] = {"change-log.cds", "text-1252.cds", "dates-money.cds",
                                           "no-records.cds"};

class BinaryEngineFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(BinaryEngineFixture, ReencodesByteForByte) {
  testing::ExpectBinaryReencodesByteForByte(Fixture(GetParam()));
}

// Through the XML form the binary framing is gone; what the XML reader makes
// of the kinds and properties frames every field as the engine did.
TEST_P(BinaryEngineFixture, ThroughTheXmlFormAndBackGivesTheSameBytes) {
  const std::string bytes = Fixture(GetParam());
  const Packet from_xml = DecodedXml(EncodedXml(DecodedBinary(bytes)));
  EXPECT_EQ(EncodedBinary(from_xml), bytes);
}

TEST_P(BinaryEngineFixture, EveryTruncationFailsCleanly) {
  testing::ExpectEveryBinaryTruncationFailsCleanly(Fixture(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Files, BinaryEngineFixture, ::testing::ValuesIn(kBinaryFixtures),
                         [](const ::testing::TestParamInfo<const char*>& param_info) {
                           return testing::FileParamName(param_info.param);
                         });

// --- The plain XML variant -----------------------------------------------------

// No encoding declaration and bytes that are not UTF-8: read as Windows-1252.
// Log: insert 1, 2, 3; edit row 1; delete row 2; insert 5.
TEST(EngineFixtures, PlainXmlVariant) {
  const Packet packet = DecodedXml(Fixture("plain-1252.xml"));
  EXPECT_EQ(packet.form, PacketForm::kXml);
  ASSERT_EQ(packet.fields.size(), 3u);
  const FieldDef& id = packet.fields[0];
  EXPECT_EQ(id.name, "Id");
  EXPECT_EQ(id.kind, FieldKind::kInt32);
  EXPECT_EQ(id.attributes, kAttrReadOnly);
  EXPECT_EQ(FieldSubtype(id), "Autoinc");
  EXPECT_EQ(packet.fields[1].name, "Titulo");
  EXPECT_EQ(packet.fields[1].kind, FieldKind::kString);
  EXPECT_EQ(FieldWidth(packet.fields[1]), 30);
  const FieldDef& memo = packet.fields[2];
  EXPECT_EQ(memo.name, "Texto");
  EXPECT_EQ(memo.kind, FieldKind::kMemo);
  EXPECT_EQ(memo.size, 4);
  EXPECT_EQ(memo.type_word, 0x4B);

  EXPECT_EQ(ChangeLog(packet),
            (std::vector<uint32_t>{1, 0, 4, 2, 0, 4, 3, 0, 4, 4, 1, 8, 2, 0, 2, 5, 0, 4}));
  EXPECT_EQ(AutoIncValue(packet), 5);
  EXPECT_EQ(States(packet), (std::vector<int>{5, 6, 4, 12, 4}));
  const std::vector<std::vector<Value>> stored = {
      {int64_t{1}, "Ra\u00E7\u00E3o"s, "linha 1\r\nlinha 2"s},
      {int64_t{2}, "Ol\u00E1"s, Value{}},
      {int64_t{3}, "C:\\jogo\\mapas"s, "\tse (a < b && c > d) \"ok\""s},
      {int64_t{1}, "Ra\u00E7\u00E3o nova"s, "\u201Caspas\u201D \u20AC \u0081\r\nfim"s},
      {int64_t{4}, ""s, Value{}},
  };
  ASSERT_EQ(packet.records.size(), stored.size());
  for (size_t r = 0; r < stored.size(); ++r) {
    EXPECT_EQ(packet.records[r].values, stored[r]) << "record " << r + 1;
  }
  EXPECT_EQ(VisibleRecords(packet), (std::vector<size_t>{3, 2, 4}));
}

TEST(EngineFixtures, PlainXmlVariantIsWrittenAsUtf8AndReadsBackTheSame) {
  const std::string written =
      testing::ExpectXmlWriterRoundTrip(DecodedXml(Fixture("plain-1252.xml")));
  EXPECT_NE(written.find("Titulo=\"Ra\u00E7\u00E3o nova\""), std::string::npos) << written;
  EXPECT_NE(written.find("Texto=\"linha 1&#013;&#010;linha 2\""), std::string::npos) << written;
}

// The binary form holds all of it: every stored version, the change log and
// the Windows-1252 text of the memo.
TEST(EngineFixtures, PlainXmlVariantWritesToTheBinaryFormAndReadsBack) {
  const Packet loaded = DecodedXml(Fixture("plain-1252.xml"));
  Packet back;
  ASSERT_NO_FATAL_FAILURE(testing::ExpectSameThroughTheBinaryForm(loaded, &back));
  EXPECT_EQ(AutoIncValue(back), 5);
}

// --- The UTF-8 XML variant ------------------------------------------------------

TEST(EngineFixtures, Utf8XmlVariant) {
  const std::string bytes = Fixture("utf8-japanese.xml");
  const Packet packet = DecodedXml(bytes);
  ASSERT_EQ(packet.fields.size(), 3u);
  EXPECT_EQ(packet.fields[0].name, "\u756A\u53F7");
  EXPECT_EQ(packet.fields[0].kind, FieldKind::kInt32);
  EXPECT_EQ(packet.fields[1].name, "\u540D\u524D");
  EXPECT_EQ(packet.fields[1].kind, FieldKind::kString);
  EXPECT_EQ(FieldWidth(packet.fields[1]), 20);
  EXPECT_EQ(packet.fields[2].name, "Nota");
  EXPECT_EQ(FieldWidth(packet.fields[2]), 30);
  EXPECT_EQ(ChangeLog(packet), (std::vector<uint32_t>{1, 0, 4, 2, 0, 4, 3, 0, 4}));
  EXPECT_EQ(States(packet), (std::vector<int>{4, 4, 4}));
  EXPECT_EQ(VisibleRows(packet),
            (std::vector<std::vector<Value>>{
                {int64_t{1}, "\u5C71\u7530\u592A\u90CE"s, "\u30C6\u30B9\u30C8\uFF11"s},
                {int64_t{2}, "\u9234\u6728\u82B1\u5B50"s, Value{}},
                {int64_t{3}, "\u4F50\u85E4"s, "\u30DE\u30C3\u30D7 \u6771\u4EAC"s},
            }));
  // The engine's UTF-8 shape is the writer's own.
  EXPECT_EQ(EncodedXml(packet), bytes);
}

// Its field names have no Windows-1252 bytes: the binary form cannot hold them.
TEST(EngineFixtures, Utf8XmlVariantDoesNotFitTheBinaryForm) {
  testing::ExpectBinaryFormRefusesText(DecodedXml(Fixture("utf8-japanese.xml")));
}

}  // namespace
}  // namespace tambrel::packet
