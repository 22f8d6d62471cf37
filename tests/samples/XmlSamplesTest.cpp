// The XML codec over real data packets written by the engine: the files of
// the samples folder (TAMBREL_PACKET_SAMPLES), which lives outside the
// repository. Built only when the samples suite is configured.

#include "packet/XmlCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packet/FieldKinds.h"
#include "packet/Packet.h"
#include "support/PacketAssertions.h"
#include "support/TempFolder.h"

namespace tambrel::packet {
namespace {

using namespace std::string_literals;

using testing::DecodedXml;
using testing::EncodedXml;
using testing::FieldNames;
using testing::ReadBytes;

const std::string kSamples = TAMBREL_PACKET_SAMPLES;

// The checks cover text outside ASCII in both places it occurs here, field names and string
// values. The s suffix on the expected literals builds a std::string, the type in which a Value
// holds text.
TEST(XmlSampleTest, UnicodeVariantWithJapaneseText) {
  const std::string bytes = ReadBytes(kSamples + "/drtre001-TestTable.xml");
  const Packet packet = DecodedXml(bytes);
  EXPECT_EQ(packet.form, PacketForm::kXml);
  EXPECT_FALSE(packet.changed);
  // ASSERT and not EXPECT, because the lines below index into fields and would read out of range
  // if the list were shorter.
  ASSERT_EQ(FieldNames(packet.fields),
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
  // One triplet for each stored record. The log counts records from 1 while VisibleRecords gives
  // indexes from 0, so log record 1 is index 0 in the next check.
  EXPECT_EQ(ChangeLog(packet), (std::vector<uint32_t>{1, 0, 4, 2, 0, 4, 3, 0, 4}));
  EXPECT_EQ(VisibleRecords(packet), (std::vector<size_t>{0, 1, 2}));
  // The file is in the very shape the writer uses.
  EXPECT_EQ(EncodedXml(packet), bytes);
}

// Unlike the sample above, this one has more stored records than visible ones, so it exercises how
// the change log, the stored versions and the visible rows fit together.
TEST(XmlSampleTest, PlainVariantWithWindows1252BytesAndAChangeLog) {
  const Packet packet = DecodedXml(ReadBytes(kSamples + "/bartbk-dados.xml"));
  ASSERT_EQ(FieldNames(packet.fields), (std::vector<std::string>{"Id", "Descricao", "Programa"}));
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
  // The log is optional, and the lines below dereference it, so the test must stop here if it is
  // absent.
  ASSERT_TRUE(log.has_value());
  // A log entry is three numbers, so 38 entries make 114. The log has four entries more than the
  // 34 stored records because the deletions add entries but no record.
  EXPECT_EQ(log->size(), 38u * 3);  // 34 inserts and modifications, 4 deletions
  EXPECT_EQ(std::vector<uint32_t>(log->begin(), log->begin() + 6),
            (std::vector<uint32_t>{1, 0, 4, 2, 0, 4}));
  // One above the highest visible Id, which is 8.
  EXPECT_EQ(AutoIncValue(packet), 9);

  // Record 2 has no memo: an absent attribute is a null.
  EXPECT_TRUE(IsNull(packet.records[1].values[2]));
  EXPECT_EQ(packet.records[1].state, 5);

  // Record 6 holds a C program: entities and CR, LF, TAB and backslash
  // references come through.
  const std::string program = std::get<std::string>(packet.records[5].values[2]);
  // Only the beginning is compared. substr(0, n) shortens itself to the text there is, so a memo
  // cut short fails the comparison and does not throw.
  const std::string start =
      "#include <stdio.h>\r\n#include<stdlib.h>\r\n\r\ntypedef struct {\r\n\tint matricula";
  EXPECT_EQ(program.substr(0, start.size()), start);
  // The doubled backslash stands for a single one: the memo must hold a backslash followed by the
  // letter n, as in C source, and not a line break.
  EXPECT_NE(program.find("printf (\"Dados do aluno %d: \\n\", i+1);"), std::string::npos);
  EXPECT_NE(program.find("&aluno[i].matricula"), std::string::npos);

  // The raw bytes 93 FA ... E7 E3 ... 94 are Windows-1252.
  bool found = false;
  // Every memo is searched, since the phrase is not tied to a record number; get_if passes over
  // the null ones, such as record 2. The curly quotes matter: bytes 93 and 94 are quotes in
  // Windows-1252 but control characters in Latin-1, so a decoder that took the text for Latin-1
  // would get the accented letters right and still fail here.
  for (const StoredRecord& record : packet.records) {
    if (const auto* text = std::get_if<std::string>(&record.values[2])) {
      found = found || text->find("printf(“última execução”);") != std::string::npos;
    }
  }
  EXPECT_TRUE(found);

  // VisibleRecords gives indexes into records, not Ids, so each one is looked up. The 34 stored
  // versions come down to four rows.
  std::vector<int64_t> visible_ids;
  for (const size_t i : VisibleRecords(packet)) {
    visible_ids.push_back(std::get<int64_t>(packet.records[i].values[0]));
  }
  EXPECT_EQ(visible_ids, (std::vector<int64_t>{5, 6, 7, 8}));
}

TEST(XmlSampleTest, PlainVariantRoundTripsThroughTheWriter) {
  const Packet loaded = DecodedXml(ReadBytes(kSamples + "/bartbk-dados.xml"));
  const std::string written = testing::ExpectXmlWriterRoundTrip(loaded);
  EXPECT_NE(written.find("“última execução”"), std::string::npos);
  // The writer must escape the angle brackets and write CR and LF as three-digit decimal
  // references. Raw line breaks in an XML attribute would be read back as spaces.
  EXPECT_NE(written.find("#include &lt;stdio.h&gt;&#013;&#010;"), std::string::npos);
}

}  // namespace
}  // namespace tambrel::packet
