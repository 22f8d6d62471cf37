// The XML layouts of the engine's real files (TAMBREL_PACKET_SAMPLES, outside
// the repository; built only when the samples suite is configured): base64
// graphics that are the very bytes of the binary form of the same table,
// blobs and memos left out of edited versions, fieldname with attrname,
// round-trip PARAMs, and what converting the binary samples to XML would
// lose.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "packet/BinaryCodec.h"
#include "packet/FieldKinds.h"
#include "packet/Packet.h"
#include "packet/XmlCodec.h"
#include "support/PacketAssertions.h"
#include "support/PacketFixtures.h"
#include "support/TempFolder.h"

namespace tambrel::packet {
namespace {

using namespace std::string_literals;

using testing::DecodedBinary;
using testing::DecodedXml;
using testing::EncodedXml;
using testing::ExpectSameProperties;

const std::string kSamples = TAMBREL_PACKET_SAMPLES;

std::string Sample(std::string_view file) {
  return testing::ReadBytes(kSamples + "/" + std::string(file));
}

size_t FieldIndex(const Packet& packet, std::string_view name) {
  for (size_t i = 0; i < packet.fields.size(); ++i) {
    if (packet.fields[i].name == name) return i;
  }
  ADD_FAILURE() << "no field " << name;
  return 0;
}

size_t Occurrences(std::string_view text, std::string_view what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// The same text with the writer's prolog, which a file of the plain variant
// lacks.
std::string WithTheWritersProlog(const std::string& file) {
  const std::string_view prolog = testing::kXmlProlog;
  return std::string(prolog.substr(0, prolog.find("<DATAPACKET"))) +
         file.substr(file.find("<DATAPACKET"));
}

// The two forms of one table: every stored version holds the same values,
// its base64 graphics the binary form's bytes, and the values left out of
// edited versions are the same cells. Nulls the binary form stores with
// flag 1 are plain nulls in XML.
TEST(XmlEngineSampleTest, CarsGridXmlHoldsWhatItsBinaryFormHolds) {
  const std::string xml_bytes = Sample("cars-grid.xml");
  const Packet xml = DecodedXml(xml_bytes);
  const Packet binary = DecodedBinary(Sample("cars-grid.cds"));
  ASSERT_EQ(xml.fields.size(), binary.fields.size());
  ASSERT_EQ(xml.records.size(), binary.records.size());
  const size_t logo = FieldIndex(xml, "Logo");
  EXPECT_EQ(xml.fields[logo].kind, FieldKind::kGraphic);
  size_t logos = 0, left_out = 0;
  for (size_t r = 0; r < binary.records.size(); ++r) {
    SCOPED_TRACE("record " + std::to_string(r + 1));
    const StoredRecord in_xml = xml.records[r];
    const StoredRecord in_binary = binary.records[r];
    EXPECT_EQ(in_xml.state, in_binary.state);
    for (size_t i = 0; i < binary.fields.size(); ++i) {
      SCOPED_TRACE(binary.fields[i].name);
      if (std::holds_alternative<StoredNull>(in_binary.values[i])) {
        EXPECT_TRUE(std::holds_alternative<std::monostate>(in_xml.values[i]));
      } else {
        EXPECT_EQ(in_xml.values[i], in_binary.values[i]);
      }
    }
    logos += std::holds_alternative<std::string>(in_xml.values[logo]) ? 1 : 0;
    left_out += IsUnchanged(in_xml.values[logo]) ? 1 : 0;
  }
  // Every Logo attribute of the file is a graphic of bytes, and every row
  // without one is an edited version that left its graphic alone.
  EXPECT_EQ(logos, Occurrences(xml_bytes, " Logo=\""));
  EXPECT_EQ(logos + left_out, xml.records.size());
  EXPECT_GT(left_out, 0u);
  // What the dataset shows: each visible record's graphic, followed back.
  const std::vector<uint32_t> replaced = ReplacedVersions(xml);
  for (const size_t r : VisibleRecords(xml)) {
    std::vector<Value> values = xml.records[r].values;
    FillUnchanged(xml, replaced, r, &values);
    EXPECT_TRUE(std::holds_alternative<std::string>(values[logo])) << "record " << r + 1;
  }
}

// Written back, the file is as it was but for the prolog and the date-times
// at midnight, which it wrote as the date alone.
TEST(XmlEngineSampleTest, CarsGridXmlWritesBackWithDateTimesInTheLongForm) {
  const std::string file = Sample("cars-grid.xml");
  std::string expected = WithTheWritersProlog(file);
  const std::string attribute = " OrderDate=\"";
  size_t date_only = 0;
  for (size_t at = expected.find(attribute); at != std::string::npos;
       at = expected.find(attribute, at + 1)) {
    const size_t value = at + attribute.size();
    if (expected.compare(value + 8, 1, "\"") == 0) {
      expected.insert(value + 8, "T00:00:00000");
      ++date_only;
    }
  }
  EXPECT_GT(date_only, 0u);
  EXPECT_EQ(EncodedXml(DecodedXml(file)), expected);
}

TEST(XmlEngineSampleTest, GridProductSumsKeepsFieldnameAndAttrname) {
  const std::string file = Sample("grid-product-sums.xml");
  const Packet packet = DecodedXml(file);
  ASSERT_EQ(packet.fields.size(), 3u);
  const FieldDef& sum = packet.fields[2];
  EXPECT_EQ(sum.name, "SUM OF Quantity");
  EXPECT_EQ(sum.xml_attrname, "SUM_OF_Quantity");
  EXPECT_EQ(sum.kind, FieldKind::kFloat);
  EXPECT_TRUE(sum.xml_extra_attributes.empty());
  ASSERT_EQ(packet.records.size(), 113u);
  // The first row: CustomerID="12" Name="ExpressBars" SUM_OF_Quantity="5".
  EXPECT_EQ(packet.records[0].values, (std::vector<Value>{int64_t{12}, "ExpressBars"s, 5.0}));
  for (const StoredRecord& record : packet.records) {
    EXPECT_TRUE(std::holds_alternative<double>(record.values[2]));
  }
  EXPECT_EQ(EncodedXml(packet), WithTheWritersProlog(file));
}

TEST(XmlEngineSampleTest, EditorsDepartmentsParamIsARoundTripProperty) {
  const std::string file = Sample("editors-departments.xml");
  const Packet packet = DecodedXml(file);
  ASSERT_EQ(packet.fields.size(), 2u);
  const FieldDef& id = packet.fields[0];
  EXPECT_EQ(id.name, "ID");
  EXPECT_TRUE(id.read_only());
  ExpectSameProperties(id.properties, {MakeStringProperty("SUBTYPE", "Autoinc"),
                                       {"PROVFLAGS", 4, 0x8001, "\x07\0\0\0"s}});
  EXPECT_EQ(id.xml_extra_children, "");
  EXPECT_EQ(EncodedXml(packet), WithTheWritersProlog(file));
}

// Binary to XML and back: the field properties (a round-trip PROVFLAGS
// among them), the params of field numbers and the Binary blobs come back
// as the engine wrote them, byte for byte.
TEST(XmlEngineSampleTest, EditorCategoriesGoesThroughXmlAndBackByteForByte) {
  const std::string bytes = Sample("editor-categories.cds");
  const Packet binary = DecodedBinary(bytes);
  EXPECT_TRUE(XmlFormLosses(binary).empty());
  const std::string xml = EncodedXml(binary);
  EXPECT_NE(xml.find(R"(<PARAM Name="PROVFLAGS" Value="7" Type="i4" Roundtrip="True"/>)"),
            std::string::npos);
  EXPECT_NE(xml.find(R"(DEFAULT_ORDER="1")"), std::string::npos);
  const Packet back = DecodedXml(xml);
  ASSERT_EQ(back.fields.size(), binary.fields.size());
  for (size_t i = 0; i < binary.fields.size(); ++i) {
    SCOPED_TRACE(binary.fields[i].name);
    ExpectSameProperties(back.fields[i].properties, binary.fields[i].properties);
  }
  ExpectSameProperties(back.params, binary.params);
  std::string again;
  ASSERT_TRUE(EncodeBinary(back, &again).ok());
  EXPECT_EQ(again, bytes);
}

// Record 22 (RowState 13) has no Programa; its change log triplet is
// "22 20 8": it replaced record 20, whose memo it keeps. Records without
// one that no edit made (2, 3 and 25, RowState 5) are null.
TEST(XmlEngineSampleTest, BartbkMemoLeftOutOfAnEditIsTheReplacedVersions) {
  const Packet packet = DecodedXml(Sample("bartbk-dados.xml"));
  const size_t memo = FieldIndex(packet, "Programa");
  std::vector<size_t> left_out, null;
  for (size_t r = 0; r < packet.records.size(); ++r) {
    const Value value = packet.records[r].values[memo];
    if (IsUnchanged(value)) left_out.push_back(r + 1);
    if (IsNull(value)) null.push_back(r + 1);
  }
  EXPECT_EQ(left_out, (std::vector<size_t>{22}));
  EXPECT_EQ(null, (std::vector<size_t>{2, 3, 25}));
  std::vector<Value> values = packet.records[21].values;
  FillUnchanged(packet, ReplacedVersions(packet), 21, &values);
  ASSERT_TRUE(std::holds_alternative<std::string>(packet.records[19].values[memo]));
  EXPECT_EQ(values[memo], packet.records[19].values[memo]);
}

// XmlFormLosses is empty exactly when binary → XML → binary gives the
// engine's bytes back; and it names what the README says of cars-grid.cds.
TEST(XmlEngineSampleTest, LossesAreListedExactlyWhenTheBytesWouldChange) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(kSamples)) {
    if (entry.path().extension() == ".cds") files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const std::string bytes = Sample(file);
    const Packet binary = DecodedBinary(bytes);
    const std::vector<std::string> losses = XmlFormLosses(binary);
    std::string xml, again;
    bool same = EncodeXml(binary, &xml).ok();
    if (same) {
      Packet back;
      same = DecodeXml(xml, &back).ok && EncodeBinary(back, &again).ok() && again == bytes;
    }
    EXPECT_EQ(losses.empty(), same) << (losses.empty() ? "" : losses.front());
  }
  const std::vector<std::string> cars = XmlFormLosses(DecodedBinary(Sample("cars-grid.cds")));
  const auto mentions = [&](std::string_view what) {
    return std::any_of(cars.begin(), cars.end(), [&](const std::string& line) {
      return line.find(what) != std::string::npos;
    });
  };
  EXPECT_TRUE(mentions("109 nulls stored with null flag 1")) << ::testing::PrintToString(cars);
  EXPECT_TRUE(mentions("attribute bit 0x0010 of 11 fields")) << ::testing::PrintToString(cars);
}

}  // namespace
}  // namespace tambrel::packet
