#include "packet/BinaryCodec.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packet/FieldKinds.h"
#include "packet/Packet.h"
#include "packet/XmlCodec.h"
#include "support/TempFolder.h"

namespace tambrel::packet {
namespace {

using namespace std::string_literals;

std::string SampleBytes(std::string_view file) {
  return testing::ReadBytes(std::string(TAMBREL_PACKET_SAMPLES) + "/" + std::string(file));
}

std::string TestDataBytes(std::string_view path) {
  return testing::ReadBytes(std::string(TAMBREL_TEST_DATA) + "/" + std::string(path));
}

Packet Decoded(const std::string& bytes) {
  Packet packet;
  const DecodeResult result = DecodeBinary(bytes, &packet);
  EXPECT_TRUE(result.ok) << result.Describe();
  return packet;
}

size_t FieldIndex(const Packet& packet, std::string_view name) {
  for (size_t i = 0; i < packet.fields.size(); ++i) {
    if (packet.fields[i].name == name) return i;
  }
  ADD_FAILURE() << "no field " << name;
  return 0;
}

// A parameter name gtest accepts, from a file name.
std::string Identifier(std::string_view text) {
  std::string out;
  for (char c : text) out.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return out;
}

constexpr const char* kBinarySamples[] = {
    "lenusi80-dados.cds",     "lenusi80-empresas.cds",     "lenusi80-premios.cds",
    "lenusi80-Validadas.cds", "luizomartins-Clientes.cds", "srhrodric-Clientes.cds",
    "srhrodric-Vendas.cds",
};

// --- The real files: definitions, visible records, values ------------------

struct FieldExpectation {
  std::string name;
  FieldKind kind;
  uint16_t size;
  uint16_t type_word;
  uint16_t attributes;
  std::optional<int64_t> width;
  std::optional<std::string> subtype;
};

struct SampleExpectation {
  const char* file;
  std::vector<FieldExpectation> fields;
  std::vector<std::string> params;
  size_t stored;
  size_t visible;
};

FieldExpectation Str(std::string name, int64_t width) {
  return {std::move(name), FieldKind::kString, 1, 0x49, 0, width, std::nullopt};
}
FieldExpectation Int32(std::string name) {
  return {std::move(name), FieldKind::kInt32, 4, 0x01, 0, std::nullopt, std::nullopt};
}
FieldExpectation AutoInc(std::string name) {
  return {std::move(name), FieldKind::kInt32, 4, 0x01, kAttrReadOnly, std::nullopt, "Autoinc"};
}
FieldExpectation Plain(std::string name, FieldKind kind, uint16_t size, uint16_t type_word) {
  return {std::move(name), kind, size, type_word, 0, std::nullopt, std::nullopt};
}

std::vector<FieldExpectation> ValidadasFields() {
  std::vector<FieldExpectation> fields = {Int32("Numero")};
  for (int i = 1; i <= 24; ++i) fields.push_back(Str("N" + std::to_string(i), 2));
  return fields;
}

std::vector<SampleExpectation> SampleExpectations() {
  return {
      {"lenusi80-dados.cds",
       {Str("Promotor", 40), Str("Curinga", 10), Plain("Data", FieldKind::kDate, 4, 0x06),
        Str("Local", 60), Str("Hora", 10), Str("Obs1", 70), Str("Obs2", 70),
        Plain("Valor", FieldKind::kFloat, 8, 0x04)},
       {"CHANGE_LOG"},
       1,
       1},
      {"lenusi80-empresas.cds",
       {Int32("Pedra"), Str("Nome1", 15), Str("Nome2", 15)},
       {"CHANGE_LOG"},
       75,
       75},
      {"lenusi80-premios.cds",
       {Str("premio1", 30), Str("premio2", 30), Str("premio3", 30), Str("premio4", 30),
        Str("premio5", 30), Str("premio6", 30), Str("premio7", 30), Str("premio8", 30),
        Str("premio9", 30)},
       {"CHANGE_LOG"},
       1,
       1},
      {"lenusi80-Validadas.cds", ValidadasFields(), {"CHANGE_LOG"}, 9, 9},
      {"luizomartins-Clientes.cds",
       {Str("APELIDO", 30), Str("RazaoSocial", 100),
        Plain("DataCadastro", FieldKind::kDateTime, 8, 0x08), Str("CNPJCPF", 40),
        Str("Endereco", 100), Int32("Numero"), Str("CEP", 9)},
       {},
       0,
       0},
      {"srhrodric-Clientes.cds",
       {AutoInc("Codigo"), Str("Nome", 50), Str("Endereco", 80), Str("Cidade", 40),
        Str("Estado", 2), Str("Fone", 15)},
       {"CHANGE_LOG", "AUTOINCVALUE"},
       18,
       7},
      {"srhrodric-Vendas.cds",
       {AutoInc("CodigoVenda"),
        Int32("Codigo"),
        Plain("DataVenda", FieldKind::kDate, 4, 0x06),
        {"ValorTotal", FieldKind::kMoney, 8, 0x04, 0, std::nullopt, "Money"}},
       {"CHANGE_LOG", "AUTOINCVALUE"},
       9,
       9},
  };
}

TEST(BinaryCodecSamples, DefinitionsAndRecordCounts) {
  for (const SampleExpectation& expected : SampleExpectations()) {
    SCOPED_TRACE(expected.file);
    const Packet packet = Decoded(SampleBytes(expected.file));
    EXPECT_EQ(packet.form, PacketForm::kBinary);
    EXPECT_FALSE(packet.changed);
    ASSERT_EQ(packet.fields.size(), expected.fields.size());
    for (size_t i = 0; i < expected.fields.size(); ++i) {
      const FieldDef& field = packet.fields[i];
      const FieldExpectation& want = expected.fields[i];
      SCOPED_TRACE(want.name);
      EXPECT_EQ(field.name, want.name);
      EXPECT_EQ(field.kind, want.kind);
      EXPECT_EQ(field.size, want.size);
      EXPECT_EQ(field.type_word, want.type_word);
      EXPECT_EQ(field.attributes, want.attributes);
      EXPECT_EQ(FieldWidth(field), want.width);
      EXPECT_EQ(FieldSubtype(field), want.subtype);
    }
    std::vector<std::string> params;
    for (const Property& param : packet.params) params.push_back(param.name);
    EXPECT_EQ(params, expected.params);
    EXPECT_EQ(packet.records.size(), expected.stored);
    EXPECT_EQ(VisibleRecords(packet).size(), expected.visible);
  }
}

struct CellExpectation {
  const char* file;
  size_t row;  // position among the visible records
  const char* field;
  Value value;
};

TEST(BinaryCodecSamples, VisibleValues) {
  const std::vector<CellExpectation> cells = {
      // Windows-1252 text: E7 is ç, E3 is ã.
      {"srhrodric-Clientes.cds", 0, "Codigo", int64_t{1}},
      {"srhrodric-Clientes.cds", 0, "Nome", "Carlos Ma\u00E7aranduba"s},
      {"srhrodric-Clientes.cds", 0, "Estado", "SP"s},  // the superseded version had "PH"
      {"srhrodric-Clientes.cds", 0, "Fone", "(999)999-9999"s},
      {"srhrodric-Clientes.cds", 1, "Nome", "Maria Bernadete"s},
      {"srhrodric-Clientes.cds", 1, "Fone", Value{}},
      {"srhrodric-Clientes.cds", 4, "Codigo", int64_t{5}},
      {"srhrodric-Clientes.cds", 4, "Cidade", "Ribeir\u00E3o Preto"s},
      {"srhrodric-Clientes.cds", 4, "Estado", "MG"s},  // an older version had "Mg"
      {"srhrodric-Clientes.cds", 6, "Codigo", int64_t{7}},
      {"srhrodric-Clientes.cds", 6, "Nome", Value{}},
      {"srhrodric-Clientes.cds", 6, "Estado", "MG"s},
      // 21 26 0B 00 = day 730,657 = 2001-06-21 (730,486 is 2001-01-01, +171);
      // 00 00 00 00 00 80 46 40 = 45.0.
      {"srhrodric-Vendas.cds", 0, "CodigoVenda", int64_t{1}},
      {"srhrodric-Vendas.cds", 0, "Codigo", int64_t{4}},
      {"srhrodric-Vendas.cds", 0, "DataVenda", int64_t{730657}},
      {"srhrodric-Vendas.cds", 0, "ValorTotal", 45.0},
      {"srhrodric-Vendas.cds", 5, "DataVenda", int64_t{730613}},
      {"srhrodric-Vendas.cds", 5, "ValorTotal", 965.0},
      // 01 00: an empty string that is not null.
      {"lenusi80-premios.cds", 0, "premio1", ""s},
      {"lenusi80-premios.cds", 0, "premio9", ""s},
      {"lenusi80-dados.cds", 0, "Promotor", Value{}},
      {"lenusi80-dados.cds", 0, "Data", Value{}},
      {"lenusi80-dados.cds", 0, "Valor", Value{}},
      {"lenusi80-empresas.cds", 0, "Pedra", int64_t{1}},
      {"lenusi80-empresas.cds", 0, "Nome1", Value{}},
      {"lenusi80-empresas.cds", 74, "Pedra", int64_t{75}},
      {"lenusi80-Validadas.cds", 0, "Numero", int64_t{1}},
      {"lenusi80-Validadas.cds", 0, "N1", "01"s},
      {"lenusi80-Validadas.cds", 0, "N24", "75"s},
      {"lenusi80-Validadas.cds", 8, "Numero", int64_t{40}},
      {"lenusi80-Validadas.cds", 8, "N24", "73"s},
  };
  for (const CellExpectation& cell : cells) {
    SCOPED_TRACE(std::string(cell.file) + " row " + std::to_string(cell.row) + " " + cell.field);
    const Packet packet = Decoded(SampleBytes(cell.file));
    const std::vector<size_t> visible = VisibleRecords(packet);
    ASSERT_LT(cell.row, visible.size());
    EXPECT_EQ(packet.records[visible[cell.row]].values[FieldIndex(packet, cell.field)], cell.value);
  }
}

TEST(BinaryCodecSamples, SupersededVersionsAreStoredButNotShown) {
  const Packet packet = Decoded(SampleBytes("srhrodric-Clientes.cds"));
  std::vector<int> states;
  for (const StoredRecord& record : packet.records) states.push_back(record.state);
  EXPECT_EQ(states, (std::vector<int>{0x05, 0x05, 0x0D, 0x0D, 0x0D, 0x05, 0x05, 0x05, 0x05, 0x05,
                                      0x0C, 0x0C, 0x0C, 0x0C, 0x0D, 0x0C, 0x0C, 0x0C}));
  EXPECT_EQ(VisibleRecords(packet), (std::vector<size_t>{10, 11, 12, 13, 15, 16, 17}));
  // The first stored version of row 1, replaced twice since.
  const size_t nome = FieldIndex(packet, "Nome");
  EXPECT_EQ(packet.records[0].values[nome], Value("asfdasdf"s));
  EXPECT_EQ(packet.records[2].values[FieldIndex(packet, "Estado")], Value("PH"s));
  EXPECT_EQ(AutoIncValue(packet), 8);
}

// Walking a file's change log reproduces the states its records carry.
TEST(BinaryCodecSamples, ChangeLogReproducesStoredStates) {
  for (const char* file : kBinarySamples) {
    SCOPED_TRACE(file);
    const Packet packet = Decoded(SampleBytes(file));
    const std::optional<std::vector<uint32_t>> log = ChangeLog(packet);
    if (!log) {
      EXPECT_TRUE(packet.records.empty());
      continue;
    }
    ASSERT_EQ(log->size() % 3, 0u);
    std::vector<int> states(packet.records.size() + 1, 0);
    for (size_t t = 0; t < log->size(); t += 3) {
      const uint32_t r = (*log)[t], p = (*log)[t + 1], kind = (*log)[t + 2];
      ASSERT_LE(r, packet.records.size());
      ASSERT_LE(p, packet.records.size());
      if (kind == 8) {
        states[r] |= 8 | (states[p] & 4);
        states[p] |= 1;
      } else {
        states[r] |= static_cast<int>(kind);
      }
    }
    for (size_t i = 0; i < packet.records.size(); ++i) {
      EXPECT_EQ(packet.records[i].state, states[i + 1]) << "record " << i + 1;
    }
  }
}

class BinarySampleTest : public ::testing::TestWithParam<const char*> {};

TEST_P(BinarySampleTest, ReencodesByteForByte) {
  const std::string bytes = SampleBytes(GetParam());
  const Packet packet = Decoded(bytes);
  std::string out;
  const Status status = EncodeBinary(packet, &out);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(out, bytes);
}

// The same packet rebuilt as the XML form would give it (kinds and property
// values, no binary framing) comes out exactly as the engine wrote it.
TEST_P(BinarySampleTest, RebuiltWithoutFramingEncodesAsTheEngineWroteIt) {
  const std::string bytes = SampleBytes(GetParam());
  const Packet loaded = Decoded(bytes);
  Packet rebuilt;
  rebuilt.form = PacketForm::kXml;
  const auto rebuild = [](const std::vector<Property>& properties) {
    std::vector<Property> out;
    for (const Property& property : properties) {
      if (const auto text = PropertyString(property)) {
        out.push_back(MakeStringProperty(property.name, *text));
      } else if (const auto number = PropertyInt(property)) {
        out.push_back(MakeIntProperty(property.name, *number));
      } else {
        ADD_FAILURE() << "property " << property.name << " is neither text nor a number";
      }
    }
    return out;
  };
  for (const FieldDef& field : loaded.fields) {
    FieldDef copy;
    copy.name = field.name;
    copy.kind = field.kind;
    copy.attributes = field.attributes;
    copy.properties = rebuild(field.properties);
    rebuilt.fields.push_back(copy);
  }
  for (const Property& param : loaded.params) {
    if (param.name == "CHANGE_LOG") {
      SetChangeLog(rebuilt, *ChangeLog(loaded));
    } else {
      rebuilt.params.push_back(rebuild({param}).front());
    }
  }
  rebuilt.records = loaded.records;
  std::string out;
  const Status status = EncodeBinary(rebuilt, &out);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(out, bytes);
}

// Every prefix of a real file is refused cleanly, leaving the packet empty.
TEST_P(BinarySampleTest, EveryTruncationFailsCleanly) {
  const std::string bytes = SampleBytes(GetParam());
  for (size_t length = 0; length < bytes.size(); ++length) {
    Packet packet;
    packet.fields.resize(1);
    packet.records.resize(1);
    const DecodeResult result = DecodeBinary(std::string_view(bytes).substr(0, length), &packet);
    ASSERT_FALSE(result.ok) << "length " << length;
    EXPECT_FALSE(result.reason.empty());
    EXPECT_LE(result.offset, length) << result.Describe();
    EXPECT_TRUE(packet.fields.empty() && packet.params.empty() && packet.records.empty())
        << "length " << length;
  }
}

INSTANTIATE_TEST_SUITE_P(RealFiles, BinarySampleTest, ::testing::ValuesIn(kBinarySamples),
                         [](const auto& file) { return Identifier(file.param); });

// --- 8-bit strings and their 00 bytes ---------------------------------------

TEST(BinaryCodecStrings, TextAroundNulBytesSurvives) {
  const std::string bytes = TestDataBytes("binary/strings-with-nul.cds");
  const Packet packet = Decoded(bytes);
  ASSERT_EQ(packet.records.size(), 4u);
  // 01 00 is the empty string; bytes after a 00 are kept; a zero length is
  // also the empty string.
  EXPECT_EQ(packet.records[0].values[0], Value(""s));
  EXPECT_EQ(packet.records[1].values[0], Value("ab\0cd"s));
  EXPECT_EQ(packet.records[2].values[0], Value("x\0"s));
  EXPECT_EQ(packet.records[3].values[0], Value(""s));
  std::string out;
  ASSERT_TRUE(EncodeBinary(packet, &out).ok());
  // Only the zero-length string changes: it is written in the engine's
  // empty form, 01 00.
  std::string expected = bytes.substr(0, bytes.size() - 1) + "\x01\x00"s;
  EXPECT_EQ(out, expected);
}

TEST(BinaryCodecStrings, OwnSmallPacketDecodes) {
  const Packet packet = Decoded(TestDataBytes("binary/small-valid.cds"));
  ASSERT_EQ(packet.records.size(), 2u);
  EXPECT_EQ(packet.records[0].values, (std::vector<Value>{int64_t{1}, "Ana"s, 2.5}));
  EXPECT_EQ(packet.records[1].values, (std::vector<Value>{int64_t{2}, "Jo\u00E3o"s, Value{}}));
}

// --- Broken files -----------------------------------------------------------

struct BrokenFile {
  const char* defect;  // tests/data/broken/binary-<defect>.cds
  const char* reason;
  size_t offset;
};

TEST(BinaryCodecBroken, NamedDefectsAreReportedWhereTheyAre) {
  const std::vector<BrokenFile> files = {
      {"bad-signature", "bad signature", 0},
      {"truncated-header", "truncated header", 0},
      {"header-word", "unexpected header word", 4},
      {"record-offset-inside-header", "record offset is inside the header", 22},
      {"record-offset-past-end", "record offset runs past the end", 22},
      {"field-count-past-end", "field count runs past the end", 12},
      {"record-count-past-end", "record count runs past the end", 14},
      {"unknown-type-word", "unknown type word 0x000F (size 8)", 68},
      {"property-prefix-size", "unsupported length prefix size", 54},
      {"property-count-past-end", "property count runs past the end", 33},
      {"array-count-past-end", "array count runs past the end", 91},
      {"metadata-short-of-record-offset", "metadata does not end at the record offset", 119},
      {"metadata-past-record-offset", "metadata does not end at the record offset", 119},
      {"null-flag-1", "unknown null flag 1", 120},
      {"null-flag-3", "unknown null flag 3", 138},
      {"unused-null-flag-bits", "unused null flag bits are set", 138},
      {"string-length-past-end", "string length runs past the end", 143},
      {"record-past-end", "record runs past the end", 137},
      {"value-past-end", "value runs past the end", 129},
      {"bytes-after-last-record", "bytes after the last record", 148},
      {"odd-wide-string", "wide text has an odd length", 42},
      {"nested-field-value", "value of a nested field is not supported", 63},
      {"array-field-value", "value of an array field is not supported", 42},
      {"field-name-past-end", "field name runs past the end", 24},
  };
  for (const BrokenFile& file : files) {
    SCOPED_TRACE(file.defect);
    const std::string bytes = TestDataBytes("broken/binary-"s + file.defect + ".cds");
    Packet packet;
    const DecodeResult result = DecodeBinary(bytes, &packet);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, file.reason);
    EXPECT_EQ(result.offset, file.offset);
    EXPECT_TRUE(packet.fields.empty() && packet.records.empty());
  }
}

// The fixtures differ from a valid packet in one defect only: the packet
// they were made from decodes.
TEST(BinaryCodecBroken, FixturesComeFromAValidPacket) {
  const Packet packet = Decoded(TestDataBytes("binary/small-valid.cds"));
  EXPECT_EQ(packet.fields.size(), 3u);
}

// --- Round trip of every kind -----------------------------------------------

struct KindCase {
  const char* label;
  FieldKind kind;
  std::vector<Property> properties;
  std::vector<Value> values;
  BinaryFraming framing;  // expected for a field that came without one
};

std::vector<KindCase> KindCases() {
  const auto width = [](int64_t n) { return MakeIntProperty("WIDTH", n); };
  const auto subtype = [](const char* text) { return MakeStringProperty("SUBTYPE", text); };
  constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
  constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
  return {
      {"Int16", FieldKind::kInt16, {}, {int64_t{-32768}, int64_t{32767}, int64_t{0}}, {2, 0x01}},
      {"Int32", FieldKind::kInt32, {}, {int64_t{INT32_MIN}, int64_t{INT32_MAX}}, {4, 0x01}},
      {"AutoInc", FieldKind::kInt32, {subtype("Autoinc")}, {int64_t{1}}, {4, 0x01}},
      {"Int64", FieldKind::kInt64, {}, {kInt64Min, kInt64Max}, {8, 0x01}},
      {"UInt16", FieldKind::kUInt16, {}, {int64_t{0}, int64_t{65535}}, {2, 0x02}},
      {"UInt32", FieldKind::kUInt32, {}, {int64_t{0}, int64_t{UINT32_MAX}}, {4, 0x02}},
      {"Boolean", FieldKind::kBoolean, {}, {true, false}, {2, 0x03}},
      {"Float", FieldKind::kFloat, {}, {0.1, -1e308, 5e-324, 0.0}, {8, 0x04}},
      {"Money", FieldKind::kMoney, {subtype("Money")}, {45.0, -0.01}, {8, 0x04}},
      {"Fixed",
       FieldKind::kFixed,
       {MakeIntProperty("DECIMALS", 2), width(32)},
       {int64_t{64600}, kInt64Min},
       {8, 0x05}},
      {"Date", FieldKind::kDate, {}, {int64_t{730657}, int64_t{1}}, {4, 0x06}},
      {"Time", FieldKind::kTime, {}, {int64_t{0}, int64_t{86399999}}, {4, 0x07}},
      {"DateTime", FieldKind::kDateTime, {}, {730657.0 * 86400000.0 + 45296789.0}, {8, 0x08}},
      {"String",
       FieldKind::kString,
       {width(30)},
       {""s, "Ma\u00E7\u00E3 \u20AC"s, std::string(255, 'x')},
       {1, 0x49}},
      {"LongString", FieldKind::kString, {width(300)}, {std::string(300, 'y'), ""s}, {2, 0x49}},
      {"WideString",
       FieldKind::kWideString,
       {width(20)},
       {""s, "\u65E5\u672C\u8A9E"s, "\U0001F600 ok"s},
       {2, 0x4A}},
      {"FixedBytes", FieldKind::kBytes, {width(4)}, {"\x00\x01\xFE\xFF"s}, {4, 0x0B}},
      {"VaryingBytes", FieldKind::kBytes, {}, {""s, "\x00\xFF"s}, {2, 0x4B}},
      {"Blob", FieldKind::kBlob, {subtype("Binary")}, {""s, "\x00\x01\x00"s}, {4, 0x4B}},
      {"Memo", FieldKind::kMemo, {subtype("Text")}, {"one\r\ntwo \u00E7"s, ""s}, {4, 0x4B}},
      {"Graphic", FieldKind::kGraphic, {subtype("Graphics")}, {"\x89PNG\r\n"s}, {4, 0x4B}},
      {"WideMemo",
       FieldKind::kWideMemo,
       {subtype("WideText")},
       {"\u03A9 \U0001F600"s, ""s},
       {4, 0x4B}},
      {"NestedTable", FieldKind::kNestedTable, {}, {}, {0, 0x0E}},
      {"NestedRecord", FieldKind::kNestedRecord, {}, {}, {0, 0x0C}},
  };
}

class BinaryKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(BinaryKindTest, RoundTripsWithNullsAndKeepsItsFraming) {
  const KindCase& c = GetParam();
  Packet packet;
  packet.form = PacketForm::kXml;
  FieldDef id;
  id.name = "Id";
  id.kind = FieldKind::kInt32;
  FieldDef field;
  field.name = "Pre\u00E7o";  // a name written in Windows-1252
  field.kind = c.kind;
  field.attributes = kAttrRequired;
  field.properties = c.properties;
  packet.fields = {id, field};
  int64_t n = 0;
  for (const Value& value : c.values) AppendInserted(packet, {0, {++n, value}});
  AppendInserted(packet, {0, {++n, Value{}}});

  std::string first;
  Status status = EncodeBinary(packet, &first);
  ASSERT_TRUE(status.ok()) << status.message();
  const Packet back = Decoded(first);
  ASSERT_EQ(back.fields.size(), 2u);
  EXPECT_EQ(back.fields[1].name, field.name);
  EXPECT_EQ(back.fields[1].kind, c.kind);
  EXPECT_EQ((BinaryFraming{back.fields[1].size, back.fields[1].type_word}), c.framing);
  EXPECT_EQ(back.fields[1].attributes, kAttrRequired);
  ASSERT_EQ(back.fields[1].properties.size(), c.properties.size());
  for (size_t i = 0; i < c.properties.size(); ++i) {
    EXPECT_EQ(back.fields[1].properties[i].payload, c.properties[i].payload);
  }
  ASSERT_EQ(back.records.size(), packet.records.size());
  for (size_t r = 0; r < packet.records.size(); ++r) {
    EXPECT_EQ(back.records[r].state, kRowInserted);
    EXPECT_EQ(back.records[r].values, packet.records[r].values) << "record " << r;
  }
  EXPECT_EQ(ChangeLog(back), ChangeLog(packet));
  // What the decoder made of it writes the same bytes again.
  std::string second;
  ASSERT_TRUE(EncodeBinary(back, &second).ok());
  EXPECT_EQ(second, first);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, BinaryKindTest, ::testing::ValuesIn(KindCases()),
                         [](const auto& kind) { return std::string(kind.param.label); });

TEST(BinaryCodecRoundTrip, UnknownPropertiesComeBackUnchanged) {
  Packet packet;
  FieldDef field;
  field.name = "Id";
  field.kind = FieldKind::kInt32;
  field.properties = {
      {"CUSTOM_BYTES", 3, 0x0B, "abc"},
      // An array of varying 8-bit strings: count 2, then "hi" and "".
      {"CUSTOM_LIST", 1, 0xC9, "\x02\x00\x00\x00\x02hi\x00"s},
      {"CUSTOM_EMPTY", 0, 0x0B, ""},
  };
  packet.fields = {field};
  packet.params = {MakeIntProperty("LCID", 1046), {"OTHER", 8, 0x04, std::string(8, '\x7F')}};
  SetChangeLog(packet, {1, 0, 4, 2, 1, 8});
  packet.records = {{kRowSuperseded | kRowInserted, {int64_t{1}}},
                    {kRowModified | kRowInserted, {int64_t{2}}}};
  std::string out;
  ASSERT_TRUE(EncodeBinary(packet, &out).ok());
  const Packet back = Decoded(out);
  ASSERT_EQ(back.fields.size(), 1u);
  ASSERT_EQ(back.fields[0].properties.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back.fields[0].properties[i].name, field.properties[i].name);
    EXPECT_EQ(back.fields[0].properties[i].size, field.properties[i].size);
    EXPECT_EQ(back.fields[0].properties[i].type_word, field.properties[i].type_word);
    EXPECT_EQ(back.fields[0].properties[i].payload, field.properties[i].payload);
  }
  ASSERT_EQ(back.params.size(), 3u);
  EXPECT_EQ(back.params[0].payload, packet.params[0].payload);
  EXPECT_EQ(back.params[1].payload, packet.params[1].payload);
  EXPECT_EQ(ChangeLog(back), (std::vector<uint32_t>{1, 0, 4, 2, 1, 8}));
  EXPECT_EQ(back.records[0].state, kRowSuperseded | kRowInserted);
  EXPECT_EQ(VisibleRecords(back), (std::vector<size_t>{1}));
}

// A boolean stored as any non-zero word reads as true; it is written as 1.
TEST(BinaryCodecRoundTrip, BooleanTrueIsAnyNonZeroWord) {
  Packet packet;
  FieldDef flag;
  flag.name = "Ativo";
  flag.kind = FieldKind::kBoolean;
  packet.fields = {flag};
  packet.records = {{kRowInserted, {true}}};
  std::string out;
  ASSERT_TRUE(EncodeBinary(packet, &out).ok());
  ASSERT_EQ(out.substr(out.size() - 2), "\x01\x00"s);
  out[out.size() - 1] = '\xFF';
  out[out.size() - 2] = '\xFF';
  EXPECT_EQ(Decoded(out).records[0].values[0], Value(true));
}

TEST(BinaryCodecRoundTrip, FixedBytesShorterThanTheFieldArePadded) {
  Packet packet;
  FieldDef bytes;
  bytes.name = "Hash";
  bytes.kind = FieldKind::kBytes;
  bytes.properties = {MakeIntProperty("WIDTH", 4)};
  packet.fields = {bytes};
  packet.records = {{kRowInserted, {"ab"s}}};
  std::string out;
  ASSERT_TRUE(EncodeBinary(packet, &out).ok());
  EXPECT_EQ(Decoded(out).records[0].values[0], Value("ab\0\0"s));
}

// --- Packets read from XML ---------------------------------------------------

// A real XML file (auto-increment, string, text memo; inserts, modifications
// and deletions) written in the binary form reads back the same.
TEST(BinaryCodecFromXml, RealXmlPacketWritesAndReadsBack) {
  Packet packet;
  const DecodeResult result = DecodeXml(SampleBytes("bartbk-dados.xml"), &packet);
  ASSERT_TRUE(result.ok) << result.Describe();
  std::string out;
  const Status status = EncodeBinary(packet, &out);
  ASSERT_TRUE(status.ok()) << status.message();
  const Packet back = Decoded(out);
  ASSERT_EQ(back.fields.size(), packet.fields.size());
  for (size_t i = 0; i < packet.fields.size(); ++i) {
    EXPECT_EQ(back.fields[i].name, packet.fields[i].name);
    EXPECT_EQ(back.fields[i].kind, packet.fields[i].kind);
  }
  EXPECT_EQ(back.fields[2].kind, FieldKind::kMemo);
  EXPECT_EQ(ChangeLog(back), ChangeLog(packet));
  ASSERT_EQ(back.records.size(), packet.records.size());
  for (size_t r = 0; r < packet.records.size(); ++r) {
    EXPECT_EQ(back.records[r].state, packet.records[r].state) << "record " << r;
    EXPECT_EQ(back.records[r].values, packet.records[r].values) << "record " << r;
  }
  EXPECT_EQ(VisibleRecords(back), VisibleRecords(packet));
}

// Its first field is named with full-width letters, which Windows-1252 lacks.
TEST(BinaryCodecFromXml, NameOutsideWindows1252IsRefused) {
  Packet packet;
  const DecodeResult result = DecodeXml(SampleBytes("drtre001-TestTable.xml"), &packet);
  ASSERT_TRUE(result.ok) << result.Describe();
  std::string out;
  const Status status = EncodeBinary(packet, &out);
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.message().find("Windows-1252"), std::string::npos) << status.message();
  EXPECT_TRUE(out.empty());
}

// --- What the encoder refuses -----------------------------------------------

Packet RefusalBase() {
  Packet packet;
  FieldDef id;
  id.name = "Id";
  id.kind = FieldKind::kInt32;
  FieldDef name;
  name.name = "Nome";
  name.kind = FieldKind::kString;
  name.properties = {MakeIntProperty("WIDTH", 20)};
  packet.fields = {id, name};
  packet.records = {{kRowInserted, {int64_t{1}, "Ana"s}}};
  return packet;
}

FieldDef FieldOf(std::string name, FieldKind kind) {
  FieldDef field;
  field.name = std::move(name);
  field.kind = kind;
  return field;
}

// Gives the base packet's record a value for the field just added.
void SetExtraCell(Packet& packet, const Value& value) {
  std::vector<Value>& values = packet.records[0].values;
  values.resize(values.size() + 1);
  values.back() = value;
}

struct Refusal {
  const char* label;
  std::function<void(Packet&)> change;
  const char* message_part;
};

TEST(BinaryCodecRefusals, UnframeablePacketsAreRefusedWithNothingWritten) {
  const std::vector<Refusal> refusals = {
      {"name over 255 bytes", [](Packet& p) { p.fields[0].name = std::string(256, 'a'); },
       "longer than 255 bytes"},
      {"name outside Windows-1252", [](Packet& p) { p.fields[0].name = "\u540D\u524D"; },
       "Windows-1252 lacks"},
      {"property name outside Windows-1252",
       [](Packet& p) { p.params.push_back(MakeIntProperty("\u03A9", 1)); }, "Windows-1252 lacks"},
      {"metadata over 65,535 bytes",
       [](Packet& p) {
         for (int i = 0; i < 300; ++i) {
           p.fields.push_back(
               FieldOf(std::to_string(i) + std::string(250, 'f'), FieldKind::kInt32));
         }
         p.records.clear();
       },
       "more than 65,535 bytes"},
      {"string over its prefix", [](Packet& p) { p.records[0].values[1] = std::string(256, 'x'); },
       "more than its length prefix can frame (255)"},
      {"integer in a string field", [](Packet& p) { p.records[0].values[1] = int64_t{5}; },
       "not text or bytes"},
      {"text in an integer field", [](Packet& p) { p.records[0].values[0] = "1"s; },
       "not a 32-bit integer"},
      {"integer out of range", [](Packet& p) { p.records[0].values[0] = int64_t{1} << 40; },
       "not a 32-bit integer"},
      {"number in an integer field", [](Packet& p) { p.records[0].values[0] = 1.0; },
       "not a 32-bit integer"},
      {"value of a nested field",
       [](Packet& p) {
         p.fields.push_back(FieldOf("Itens", FieldKind::kNestedTable));
         SetExtraCell(p, "x"s);
       },
       "nested field is not supported"},
      {"value of an array field",
       [](Packet& p) {
         FieldDef list = FieldOf("Lista", FieldKind::kArray);
         list.size = 4;
         list.type_word = 0x81;
         p.fields.push_back(list);
         SetExtraCell(p, int64_t{1});
       },
       "array field is not supported"},
      {"too few values", [](Packet& p) { p.records[0].values.pop_back(); },
       "record 1 has 1 values for 2 fields"},
      {"property not framed as declared",
       [](Packet& p) { p.fields[1].properties[0].payload = "\x14"; },
       "does not match its size and type word"},
      {"framing that gives another kind",
       [](Packet& p) { p.fields.push_back(FieldOf("Memo", FieldKind::kMemo)); },
       "do not give its kind"},
      {"nested field with parts",
       [](Packet& p) {
         FieldDef nested = FieldOf("Itens", FieldKind::kNestedTable);
         nested.children = {FieldOf("Sub", FieldKind::kInt32)};
         p.fields.push_back(nested);
         SetExtraCell(p, Value{});
       },
       "nested field's parts"},
      {"field without a kind",
       [](Packet& p) { p.fields.push_back(FieldOf("X", FieldKind::kUnset)); }, "has no kind"},
      {"fixed bytes too long",
       [](Packet& p) {
         FieldDef bytes = FieldOf("Hash", FieldKind::kBytes);
         bytes.properties = {MakeIntProperty("WIDTH", 2)};
         p.fields.push_back(bytes);
         SetExtraCell(p, "abc"s);
       },
       "longer than the field's 2 bytes"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.label);
    Packet packet = RefusalBase();
    std::string out;
    ASSERT_TRUE(EncodeBinary(packet, &out).ok());  // the base packet is fine
    refusal.change(packet);
    out = "left over";
    const Status status = EncodeBinary(packet, &out);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.code(), Status::Code::kInvalidArgument);
    EXPECT_NE(status.message().find(refusal.message_part), std::string::npos) << status.message();
    EXPECT_TRUE(out.empty());
  }
}

// A change log of many inserts outgrows the 16-bit record offset; when it
// holds nothing else, the packet is written merged and shows the same
// records. Any other change log that outgrows it is refused.
TEST(BinaryCodecLargeLogs, ManyInsertsAreWrittenMerged) {
  Packet packet;
  FieldDef field;
  field.name = "Nivel";
  field.kind = FieldKind::kInt32;
  packet.fields.push_back(field);
  constexpr int kRecords = 6000;
  for (int i = 0; i < kRecords; ++i) {
    StoredRecord record;
    record.values = {Value(int64_t{i})};
    AppendInserted(packet, std::move(record));
  }
  std::string bytes;
  ASSERT_TRUE(EncodeBinary(packet, &bytes).ok());
  Packet loaded;
  ASSERT_TRUE(DecodeBinary(bytes, &loaded).ok);
  EXPECT_FALSE(ChangeLog(loaded).has_value());
  ASSERT_EQ(VisibleRecords(loaded).size(), static_cast<size_t>(kRecords));
  for (int i = 0; i < kRecords; i += 997) {
    EXPECT_EQ(loaded.records[static_cast<size_t>(i)].state, 0);
    EXPECT_EQ(std::get<int64_t>(loaded.records[static_cast<size_t>(i)].values[0]), i);
  }

  // A modification in the log: merging would change what shows, so refuse.
  std::vector<uint32_t> log = *ChangeLog(packet);
  log.insert(log.end(), {2, 1, 8});
  SetChangeLog(packet, log);
  EXPECT_FALSE(EncodeBinary(packet, &bytes).ok());
  EXPECT_TRUE(bytes.empty());
}

TEST(BinaryCodecLargeLogs, InsertsExtendTheLogInPlace) {
  Packet packet;
  packet.fields.emplace_back();
  packet.fields.back().name = "A";
  packet.fields.back().kind = FieldKind::kInt32;
  for (int i = 0; i < 3; ++i) AppendInserted(packet, StoredRecord{});
  EXPECT_EQ(ChangeLog(packet), (std::vector<uint32_t>{1, 0, 4, 2, 0, 4, 3, 0, 4}));
  EXPECT_EQ(packet.params.size(), 1u);
  EXPECT_TRUE(packet.changed);
}

}  // namespace
}  // namespace tambrel::packet
