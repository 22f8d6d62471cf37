// The binary codec over real data packets written by the engine: the files
// of the samples folder (TAMBREL_PACKET_SAMPLES), which lives outside the
// repository. Built only when the samples suite is configured.

#include "packet/BinaryCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packet/Calendar.h"
#include "packet/FieldKinds.h"
#include "packet/Packet.h"
#include "packet/XmlCodec.h"
#include "support/PacketAssertions.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"

namespace tambrel::packet {
namespace {

using namespace std::string_literals;
using testing::AutoIncField;
using testing::DecodedBinary;
using testing::ExpectBinaryDefinitionsAndCounts;
using testing::FieldExpectation;
using testing::Int32Field;
using testing::PacketExpectation;
using testing::PlainField;
using testing::StringField;

// The folder is a string literal set by the build, joined here with a slash, so `file` is a bare
// file name.
std::string SampleBytes(std::string_view file) {
  return testing::ReadBytes(std::string(TAMBREL_PACKET_SAMPLES) + "/" + std::string(file));
}

// The first field whose name matches exactly, case included. A missing name fails the test without
// stopping it, and the caller goes on with column 0.
size_t FieldIndex(const Packet& packet, std::string_view name) {
  for (size_t i = 0; i < packet.fields.size(); ++i) {
    if (packet.fields[i].name == name) return i;
  }
  ADD_FAILURE() << "no field " << name;
  return 0;
}

// Drives both the change log test and each BinarySampleTest case. SampleExpectations names the
// same seven files in a list of its own, so a new sample has to be entered in both.
constexpr const char* kBinarySamples[] = {
    "lenusi80-dados.cds",     "lenusi80-empresas.cds",     "lenusi80-premios.cds",
    "lenusi80-Validadas.cds", "luizomartins-Clientes.cds", "srhrodric-Clientes.cds",
    "srhrodric-Vendas.cds",
};

// --- The real files: definitions, visible records, values -------------------

std::vector<FieldExpectation> ValidadasFields() {
  // 25 fields in all: Numero, then N1 to N24, each a string of width 2, such as the "01" and "75"
  // that VisibleValues looks for.
  std::vector<FieldExpectation> fields = {Int32Field("Numero")};
  for (int i = 1; i <= 24; ++i) fields.push_back(StringField("N" + std::to_string(i), 2));
  return fields;
}

// For each file its fields in order, the names of its packet parameters, then two counts: records
// stored and records visible. They differ only in srhrodric-Clientes.cds, with 18 stored and 7
// visible, because superseded versions stay in the file.
std::vector<PacketExpectation> SampleExpectations() {
  return {
      {"lenusi80-dados.cds",
       {StringField("Promotor", 40), StringField("Curinga", 10),
        PlainField("Data", FieldKind::kDate, 4, 0x06), StringField("Local", 60),
        StringField("Hora", 10), StringField("Obs1", 70), StringField("Obs2", 70),
        PlainField("Valor", FieldKind::kFloat, 8, 0x04)},
       {"CHANGE_LOG"},
       1,
       1},
      {"lenusi80-empresas.cds",
       {Int32Field("Pedra"), StringField("Nome1", 15), StringField("Nome2", 15)},
       {"CHANGE_LOG"},
       75,
       75},
      {"lenusi80-premios.cds",
       {StringField("premio1", 30), StringField("premio2", 30), StringField("premio3", 30),
        StringField("premio4", 30), StringField("premio5", 30), StringField("premio6", 30),
        StringField("premio7", 30), StringField("premio8", 30), StringField("premio9", 30)},
       {"CHANGE_LOG"},
       1,
       1},
      {"lenusi80-Validadas.cds", ValidadasFields(), {"CHANGE_LOG"}, 9, 9},
      {"luizomartins-Clientes.cds",
       {StringField("APELIDO", 30), StringField("RazaoSocial", 100),
        PlainField("DataCadastro", FieldKind::kDateTime, 8, 0x08), StringField("CNPJCPF", 40),
        StringField("Endereco", 100), Int32Field("Numero"), StringField("CEP", 9)},
       {},
       0,
       0},
      {"srhrodric-Clientes.cds",
       {AutoIncField("Codigo"), StringField("Nome", 50), StringField("Endereco", 80),
        StringField("Cidade", 40), StringField("Estado", 2), StringField("Fone", 15)},
       {"CHANGE_LOG", "AUTOINCVALUE"},
       18,
       7},
      {"srhrodric-Vendas.cds",
       {AutoIncField("CodigoVenda"),
        Int32Field("Codigo"),
        PlainField("DataVenda", FieldKind::kDate, 4, 0x06),
        {"ValorTotal", FieldKind::kMoney, 8, 0x04, 0, std::nullopt, "Money"}},
       {"CHANGE_LOG", "AUTOINCVALUE"},
       9,
       9},
  };
}

TEST(BinaryCodecSamples, DefinitionsAndRecordCounts) {
  for (const PacketExpectation& expected : SampleExpectations()) {
    // Decodes the file afresh and leaves the comparison of fields, parameters and both counts to
    // the shared helper.
    ExpectBinaryDefinitionsAndCounts(DecodedBinary(SampleBytes(expected.file)), expected);
  }
}

// One value to look up in one file. The row counts visible records only, so it is no index into
// the packet's stored records.
struct CellExpectation {
  const char* file;
  size_t row;  // position among the visible records
  const char* field;
  // Holds an integer, a double or a string as the field's kind calls for. Value{} stands for null,
  // which is not equal to an empty string.
  Value value;
};

// Decodes the file again for each cell, so the cells do not depend on one another or on their
// order.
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
    const Packet packet = DecodedBinary(SampleBytes(cell.file));
    const std::vector<size_t> visible = VisibleRecords(packet);
    // Fatal, because the next line indexes `visible` with this row.
    ASSERT_LT(cell.row, visible.size());
    // Two steps lead to the record: the row picks an entry of `visible`, and that entry is the
    // index among the stored records. Row 0 of srhrodric-Clientes.cds is thus records[10], not
    // records[0].
    EXPECT_EQ(packet.records[visible[cell.row]].values[FieldIndex(packet, cell.field)], cell.value);
  }
}

// Pins down how one file with a long history is stored: all 18 versions are decoded in file order,
// while VisibleRecords picks out the 7 that count.
TEST(BinaryCodecSamples, SupersededVersionsAreStoredButNotShown) {
  const Packet packet = DecodedBinary(SampleBytes("srhrodric-Clientes.cds"));
  ASSERT_EQ(packet.records.size(), 18u);
  std::vector<int> states;
  for (const StoredRecord& record : packet.records) states.push_back(record.state);
  // The states are sums of bits: 0x05 is 4 + 1, 0x0C is 8 + 4 and 0x0D is 8 + 4 + 1. Bit 1 marks a
  // version that has been replaced, and the eleven records carrying it are the ones left out of
  // the visible list below.
  EXPECT_EQ(states, (std::vector<int>{0x05, 0x05, 0x0D, 0x0D, 0x0D, 0x05, 0x05, 0x05, 0x05, 0x05,
                                      0x0C, 0x0C, 0x0C, 0x0C, 0x0D, 0x0C, 0x0C, 0x0C}));
  EXPECT_EQ(VisibleRecords(packet), (std::vector<size_t>{10, 11, 12, 13, 15, 16, 17}));
  // The first stored version of row 1, replaced twice since.
  const size_t nome = FieldIndex(packet, "Nome");
  EXPECT_EQ(packet.records[0].values[nome], Value("asfdasdf"s));
  EXPECT_EQ(packet.records[2].values[FieldIndex(packet, "Estado")], Value("PH"s));
  // One more than 7, the Codigo of the last visible row.
  EXPECT_EQ(AutoIncValue(packet), 8);
}

// Walking a file's change log reproduces the states its records carry.
TEST(BinaryCodecSamples, ChangeLogReproducesStoredStates) {
  // The log is a flat list of triples: a record, the record it came from, and the kind of change.
  // Starting from states of 0, each triple sets bits, and the sums must equal the states decoded
  // from the file.
  for (const char* file : kBinarySamples) {
    SCOPED_TRACE(file);
    const Packet packet = DecodedBinary(SampleBytes(file));
    const std::optional<std::vector<uint32_t>> log = ChangeLog(packet);
    // A packet without a change log passes only if it holds no records, as with
    // luizomartins-Clientes.cds.
    if (!log) {
      EXPECT_TRUE(packet.records.empty());
      continue;
    }
    ASSERT_EQ(log->size() % 3, 0u);
    // Record numbers in the log start at 1, so there is one slot more than there are records. Slot
    // 0 takes the place of "no record", which the range checks below let through.
    std::vector<int> states(packet.records.size() + 1, 0);
    for (size_t t = 0; t < log->size(); t += 3) {
      const uint32_t r = (*log)[t], p = (*log)[t + 1], kind = (*log)[t + 2];
      ASSERT_LE(r, packet.records.size());
      ASSERT_LE(p, packet.records.size());
      // A modification: the new version r gets bit 8 and inherits bit 4 from p, and p gets bit 1
      // as replaced. If states[1] is 4, the triple 3, 1, 8 makes states[3] 12 and states[1] 5; a
      // later 11, 3, 8 makes states[11] 12 and states[3] 13. The triples must be taken in order,
      // since p's own bits have to be there before they are inherited.
      if (kind == 8) {
        states[r] |= 8 | (states[p] & 4);
        states[p] |= 1;
      } else {
        // For other kinds the number is itself the bit to set, and p is left alone.
        states[r] |= static_cast<int>(kind);
      }
    }
    for (size_t i = 0; i < packet.records.size(); ++i) {
      // The shift by one turns the index from 0 into the log's numbering from 1.
      EXPECT_EQ(packet.records[i].state, states[i + 1]) << "record " << i + 1;
    }
  }
}

// The parameter is a file name from kBinarySamples, so each test below runs once for each file and
// reports under that file's name.
class BinarySampleTest : public ::testing::TestWithParam<const char*> {};

TEST_P(BinarySampleTest, ReencodesByteForByte) {
  testing::ExpectBinaryReencodesByteForByte(SampleBytes(GetParam()));
}

// The same packet rebuilt as the XML form would give it (kinds and property
// values, no binary framing) comes out exactly as the engine wrote it.
TEST_P(BinarySampleTest, RebuiltWithoutFramingEncodesAsTheEngineWroteIt) {
  const std::string bytes = SampleBytes(GetParam());
  const Packet loaded = DecodedBinary(bytes);
  Packet rebuilt;
  // Marks the packet as not coming from a binary file. EncodeBinary is called directly below, so
  // the output is binary all the same.
  rebuilt.form = PacketForm::kXml;
  // Makes each property anew from its value alone, trying text first and then a number. A property
  // that is neither fails the test, since its loss would otherwise show only as a difference in
  // bytes.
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
  // Only name, kind, attributes and properties are carried over; whatever else a decoded field
  // holds stays at its default, so the encoder has to work it out.
  for (const FieldDef& field : loaded.fields) {
    FieldDef copy;
    copy.name = field.name;
    copy.kind = field.kind;
    copy.attributes = field.attributes;
    copy.properties = rebuild(field.properties);
    rebuilt.fields.push_back(copy);
  }
  for (const Property& param : loaded.params) {
    // The change log is a list of numbers, which `rebuild` does not take, so it goes through
    // ChangeLog and SetChangeLog instead.
    if (param.name == "CHANGE_LOG") {
      SetChangeLog(rebuilt, *ChangeLog(loaded));
    } else {
      rebuilt.params.push_back(rebuild({param}).front());
    }
  }
  // Superseded versions and the state of each record come along, because the file holds them too
  // and the bytes could not match without them.
  rebuilt.records = loaded.records;
  std::string out;
  const Status status = EncodeBinary(rebuilt, &out);
  ASSERT_OK(status);
  EXPECT_EQ(out, bytes);
}

// Every prefix of a real file is refused cleanly, leaving the packet empty.
TEST_P(BinarySampleTest, EveryTruncationFailsCleanly) {
  testing::ExpectEveryBinaryTruncationFailsCleanly(SampleBytes(GetParam()));
}

// Test names in GoogleTest may hold only letters, digits and underscores, so the file names, with
// their dashes and dots, need a name function.
INSTANTIATE_TEST_SUITE_P(RealFiles, BinarySampleTest, ::testing::ValuesIn(kBinarySamples),
                         [](const auto& file) { return testing::FileParamName(file.param); });

// --- Packets read from XML --------------------------------------------------

// A real XML file (auto-increment, string, text memo; inserts, modifications
// and deletions) written in the binary form reads back the same.
TEST(BinaryCodecFromXml, RealXmlPacketWritesAndReadsBack) {
  Packet packet;
  ASSERT_DECODED(DecodeXml(SampleBytes("bartbk-dados.xml"), &packet));
  Packet back;
  // A fatal failure inside the helper ends only the helper; the wrapper ends this test as well,
  // before `back` is looked into.
  ASSERT_NO_FATAL_FAILURE(testing::ExpectSameThroughTheBinaryForm(packet, &back));
  // Fatal, so that fields[2] below exists.
  ASSERT_EQ(back.fields.size(), 3u);
  EXPECT_EQ(back.fields[2].kind, FieldKind::kMemo);
}

// Its first field is named with full-width letters, which Windows-1252 lacks.
TEST(BinaryCodecFromXml, NameOutsideWindows1252IsRefused) {
  Packet packet;
  ASSERT_DECODED(DecodeXml(SampleBytes("drtre001-TestTable.xml"), &packet));
  testing::ExpectBinaryFormRefusesText(packet);
}

// --- Day numbers as stored --------------------------------------------------

TEST(CalendarTest, MatchesTheDateStoredInARealBinaryPacket) {
  // The first record of this sample sells on 2001-06-21; its DataVenda value
  // is the int32 at byte 0x12A.
  const std::string bytes = SampleBytes("srhrodric-Vendas.cds");
  // The value takes the four bytes from 0x12A to 0x12D, so the file must have at least 0x12E.
  ASSERT_GE(bytes.size(), 0x12Eu);
  int64_t stored = 0;
  // The lowest byte is stored first, so the loop starts from the highest. The bytes 21 26 0B 00
  // give 0, then 11, then 11 * 256 + 38 = 2854, then 2854 * 256 + 33 = 730657. Without the cast, a
  // byte above 0x7F would count as negative where char is signed.
  for (int i = 3; i >= 0; --i) stored = stored * 256 + static_cast<unsigned char>(bytes[0x12A + i]);
  EXPECT_EQ(stored, DayNumberFromCivil({2001, 6, 21}));
}

}  // namespace
}  // namespace tambrel::packet
