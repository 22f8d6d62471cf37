// The XML codec over real data packets written by the engine: the files of
// the samples folder (TAMBREL_PACKET_SAMPLES), which lives outside the
// repository. Built only when the samples suite is configured.

#include "packet/XmlCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packet/FieldKinds.h"
#include "packet/Packet.h"
#include "support/StatusAssertions.h"

namespace tambrel::packet {
namespace {

using namespace std::string_literals;

const std::string kSamples = TAMBREL_PACKET_SAMPLES;
constexpr std::string_view kProlog =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>  <DATAPACKET Version="2.0">)";

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << "cannot open " << path;
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

Packet Decode(std::string_view bytes) {
  Packet packet;
  const DecodeResult result = DecodeXml(bytes, &packet);
  EXPECT_DECODED(result);
  return packet;
}

std::string Encode(const Packet& packet) {
  std::string out;
  const Status status = EncodeXml(packet, &out);
  EXPECT_OK(status);
  return out;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    text += kDigits[static_cast<unsigned char>(c) >> 4];
    text += kDigits[static_cast<unsigned char>(c) & 0x0F];
  }
  return text;
}

void ExpectSameProperties(const std::vector<Property>& actual,
                          const std::vector<Property>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE("property " + expected[i].name);
    EXPECT_EQ(actual[i].name, expected[i].name);
    EXPECT_EQ(actual[i].size, expected[i].size);
    EXPECT_EQ(actual[i].type_word, expected[i].type_word);
    EXPECT_EQ(Hex(actual[i].payload), Hex(expected[i].payload));
  }
}

void ExpectSameFields(const std::vector<FieldDef>& actual, const std::vector<FieldDef>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE("field " + expected[i].name);
    EXPECT_EQ(actual[i].name, expected[i].name);
    EXPECT_EQ(actual[i].kind, expected[i].kind);
    EXPECT_EQ(actual[i].size, expected[i].size);
    EXPECT_EQ(actual[i].type_word, expected[i].type_word);
    EXPECT_EQ(actual[i].attributes, expected[i].attributes);
    ExpectSameProperties(actual[i].properties, expected[i].properties);
    EXPECT_EQ(actual[i].xml_extra_attributes, expected[i].xml_extra_attributes);
    EXPECT_EQ(actual[i].xml_extra_children, expected[i].xml_extra_children);
    ExpectSameFields(actual[i].children, expected[i].children);
  }
}

// Values compare as variants; doubles also by sign, so that -0 stays -0.
void ExpectSameValue(const Value& actual, const Value& expected) {
  EXPECT_EQ(actual, expected);
  if (const double* a = std::get_if<double>(&actual);
      a && std::holds_alternative<double>(expected)) {
    EXPECT_EQ(std::signbit(*a), std::signbit(std::get<double>(expected)));
  }
}

void ExpectSamePacket(const Packet& actual, const Packet& expected) {
  ExpectSameFields(actual.fields, expected.fields);
  ExpectSameProperties(actual.params, expected.params);
  ASSERT_EQ(actual.records.size(), expected.records.size());
  for (size_t r = 0; r < actual.records.size(); ++r) {
    SCOPED_TRACE("record " + std::to_string(r + 1));
    EXPECT_EQ(actual.records[r].state, expected.records[r].state);
    ASSERT_EQ(actual.records[r].values.size(), expected.records[r].values.size());
    for (size_t i = 0; i < actual.records[r].values.size(); ++i) {
      ExpectSameValue(actual.records[r].values[i], expected.records[r].values[i]);
    }
  }
}

std::vector<std::string> Names(const std::vector<FieldDef>& fields) {
  std::vector<std::string> names;
  for (const FieldDef& field : fields) names.push_back(field.name);
  return names;
}

TEST(XmlSampleTest, UnicodeVariantWithJapaneseText) {
  const std::string bytes = ReadFile(kSamples + "/drtre001-TestTable.xml");
  const Packet packet = Decode(bytes);
  EXPECT_EQ(packet.form, PacketForm::kXml);
  EXPECT_FALSE(packet.changed);
  ASSERT_EQ(Names(packet.fields),
            (std::vector<std::string>{"Ｎｏ", "Field1", "Field2", "Field3", "Field4", "Field5",
                                      "Field6", "Field7", "Field8", "Field9"}));
  EXPECT_EQ(packet.fields[0].kind, FieldKind::kInt32);
  EXPECT_EQ(packet.fields[1].kind, FieldKind::kString);
  EXPECT_EQ(FieldWidth(packet.fields[1]), 20);
  ASSERT_EQ(packet.records.size(), 3u);
  for (const StoredRecord& record : packet.records) EXPECT_EQ(record.state, kRowInserted);
  EXPECT_EQ(packet.records[0].values[0], Value(int64_t{1}));
  EXPECT_EQ(packet.records[0].values[1], Value("テスト１"s));
  EXPECT_EQ(packet.records[1].values[9], Value("９"s));
  EXPECT_EQ(packet.records[2].values[0], Value(int64_t{3}));
  EXPECT_EQ(packet.records[2].values[9], Value("フィールド９"s));
  EXPECT_EQ(ChangeLog(packet), (std::vector<uint32_t>{1, 0, 4, 2, 0, 4, 3, 0, 4}));
  EXPECT_EQ(VisibleRecords(packet), (std::vector<size_t>{0, 1, 2}));
  // The file is in the very shape the writer uses.
  EXPECT_EQ(Encode(packet), bytes);
}

TEST(XmlSampleTest, PlainVariantWithWindows1252BytesAndAChangeLog) {
  const Packet packet = Decode(ReadFile(kSamples + "/bartbk-dados.xml"));
  ASSERT_EQ(Names(packet.fields), (std::vector<std::string>{"Id", "Descricao", "Programa"}));
  const FieldDef& id = packet.fields[0];
  EXPECT_EQ(id.kind, FieldKind::kInt32);
  EXPECT_TRUE(id.read_only());
  EXPECT_EQ(FieldSubtype(id), "Autoinc");
  EXPECT_EQ(packet.fields[1].kind, FieldKind::kString);
  EXPECT_EQ(FieldWidth(packet.fields[1]), 20);
  const FieldDef& memo = packet.fields[2];
  EXPECT_EQ(memo.kind, FieldKind::kMemo);
  EXPECT_EQ(memo.size, 4);
  EXPECT_EQ(memo.type_word, 0x4B);

  ASSERT_EQ(packet.records.size(), 34u);
  const std::optional<std::vector<uint32_t>> log = ChangeLog(packet);
  ASSERT_TRUE(log.has_value());
  EXPECT_EQ(log->size(), 38u * 3);  // 34 inserts and modifications, 4 deletions
  EXPECT_EQ(std::vector<uint32_t>(log->begin(), log->begin() + 6),
            (std::vector<uint32_t>{1, 0, 4, 2, 0, 4}));
  EXPECT_EQ(AutoIncValue(packet), 9);

  // Record 2 has no memo: an absent attribute is a null.
  EXPECT_TRUE(IsNull(packet.records[1].values[2]));
  EXPECT_EQ(packet.records[1].state, 5);

  // Record 6 holds a C program: entities and CR, LF, TAB and backslash
  // references come through.
  const std::string& program = std::get<std::string>(packet.records[5].values[2]);
  const std::string start =
      "#include <stdio.h>\r\n#include<stdlib.h>\r\n\r\ntypedef struct {\r\n\tint matricula";
  EXPECT_EQ(program.substr(0, start.size()), start);
  EXPECT_NE(program.find("printf (\"Dados do aluno %d: \\n\", i+1);"), std::string::npos);
  EXPECT_NE(program.find("&aluno[i].matricula"), std::string::npos);

  // The raw bytes 93 FA ... E7 E3 ... 94 are Windows-1252.
  bool found = false;
  for (const StoredRecord& record : packet.records) {
    if (const auto* text = std::get_if<std::string>(&record.values[2])) {
      found = found || text->find("printf(“última execução”);") != std::string::npos;
    }
  }
  EXPECT_TRUE(found);

  std::vector<int64_t> visible_ids;
  for (const size_t i : VisibleRecords(packet)) {
    visible_ids.push_back(std::get<int64_t>(packet.records[i].values[0]));
  }
  EXPECT_EQ(visible_ids, (std::vector<int64_t>{5, 6, 7, 8}));
}

TEST(XmlSampleTest, PlainVariantRoundTripsThroughTheWriter) {
  const Packet loaded = Decode(ReadFile(kSamples + "/bartbk-dados.xml"));
  const std::string written = Encode(loaded);
  EXPECT_EQ(written.substr(0, kProlog.size()), kProlog);
  EXPECT_NE(written.find("“última execução”"), std::string::npos);
  EXPECT_NE(written.find("#include &lt;stdio.h&gt;&#013;&#010;"), std::string::npos);
  const Packet reread = Decode(written);
  ExpectSamePacket(reread, loaded);
  EXPECT_EQ(Encode(reread), written);
}

}  // namespace
}  // namespace tambrel::packet
