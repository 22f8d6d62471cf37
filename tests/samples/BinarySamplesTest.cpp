// The binary codec over real data packets written by the engine: the files
// of the samples folder (TAMBREL_PACKET_SAMPLES), which lives outside the
// repository. Built only when the samples suite is configured.

#include "packet/BinaryCodec.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packet/Calendar.h"
#include "packet/FieldKinds.h"
#include "packet/Packet.h"
#include "packet/XmlCodec.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"

namespace tambrel::packet {
namespace {

using namespace std::string_literals;

std::string SampleBytes(std::string_view file) {
  return testing::ReadBytes(std::string(TAMBREL_PACKET_SAMPLES) + "/" + std::string(file));
}

Packet Decoded(const std::string& bytes) {
  Packet packet;
  const DecodeResult result = DecodeBinary(bytes, &packet);
  EXPECT_DECODED(result);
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

// --- The real files: definitions, visible records, values -------------------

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
  ASSERT_EQ(packet.records.size(), 18u);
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
  ASSERT_OK(status);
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
  ASSERT_OK(status);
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

// --- Packets read from XML --------------------------------------------------

// A real XML file (auto-increment, string, text memo; inserts, modifications
// and deletions) written in the binary form reads back the same.
TEST(BinaryCodecFromXml, RealXmlPacketWritesAndReadsBack) {
  Packet packet;
  const DecodeResult result = DecodeXml(SampleBytes("bartbk-dados.xml"), &packet);
  ASSERT_DECODED(result);
  std::string out;
  const Status status = EncodeBinary(packet, &out);
  ASSERT_OK(status);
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
  ASSERT_DECODED(result);
  std::string out;
  const Status status = EncodeBinary(packet, &out);
  EXPECT_FALSE(status.ok());
  EXPECT_NE(status.message().find("Windows-1252"), std::string::npos) << status.message();
  EXPECT_TRUE(out.empty());
}

// --- Day numbers as stored --------------------------------------------------

TEST(CalendarTest, MatchesTheDateStoredInARealBinaryPacket) {
  // The first record of this sample sells on 2001-06-21; its DataVenda value
  // is the int32 at byte 0x12A.
  std::ifstream file(std::string(TAMBREL_PACKET_SAMPLES) + "/srhrodric-Vendas.cds",
                     std::ios::binary);
  ASSERT_TRUE(file) << "sample missing";
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 0x12Eu);
  int64_t stored = 0;
  for (int i = 3; i >= 0; --i) stored = stored * 256 + static_cast<unsigned char>(bytes[0x12A + i]);
  EXPECT_EQ(stored, DayNumberFromCivil({2001, 6, 21}));
}

}  // namespace
}  // namespace tambrel::packet
