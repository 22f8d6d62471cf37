// Every real packet of TAMBREL_PACKET_SAMPLES, one row each: it loads with
// the definitions and records the engine wrote, dumps, writes back byte for
// byte in the binary form, and cleans into a template of its own fields
// with every value it shows kept. A file added to the folder without a row
// here fails the first test, so that no file is passed over.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "cleaning/FormatCatalogue.h"
#include "dataset/FormatSettings.h"
#include "packet/BinaryCodec.h"
#include "packet/BinaryFormat.h"
#include "packet/PacketCodec.h"
#include "platform/SystemFileSystem.h"
#include "review/PacketComparison.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/PacketAssertions.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"
#include "tools/DryRunChecks.h"
#include "tools/PacketDumpCsv.h"

namespace tambrel::tools {
namespace {

using packet::FieldKind;
using packet::Packet;
using packet::PacketForm;
using ::tambrel::testing::PathOf;
using ::tambrel::testing::ReadBytes;
using ::tambrel::testing::TempFolder;
using ::tambrel::testing::WriteBytes;

const std::string kSamples = TAMBREL_PACKET_SAMPLES;

struct SampleRow {
  const char* file;
  PacketForm form;
  size_t fields;     // definitions, the parts of nested fields included
  size_t positions;  // fields the dataset shows
  size_t stored;     // stored records, every version
  size_t visible;    // records the dataset shows
  uint32_t version;  // the binary header's version word; 0 for XML
};

// Counts from the folder's README and from the files' own headers.
const SampleRow kRows[] = {
    {"bartbk-dados.xml", PacketForm::kXml, 3, 3, 34, 4, 0},
    {"cars-grid.cds", PacketForm::kBinary, 11, 11, 97, 21, 1},
    {"cars-grid.xml", PacketForm::kXml, 11, 11, 97, 21, 0},
    {"drtre001-TestTable.xml", PacketForm::kXml, 10, 10, 3, 3, 0},
    {"editor-categories.cds", PacketForm::kBinary, 6, 6, 8, 8, 1},
    {"editor-products.cds", PacketForm::kBinary, 11, 11, 77, 77, 1},
    {"editors-departments.xml", PacketForm::kXml, 2, 2, 6, 6, 0},
    {"grid-product-sums.xml", PacketForm::kXml, 3, 3, 113, 113, 0},
    {"lenusi80-Validadas.cds", PacketForm::kBinary, 25, 25, 9, 9, 1},
    {"lenusi80-dados.cds", PacketForm::kBinary, 8, 8, 1, 1, 1},
    {"lenusi80-empresas.cds", PacketForm::kBinary, 3, 3, 75, 75, 1},
    {"lenusi80-premios.cds", PacketForm::kBinary, 9, 9, 1, 1, 1},
    {"luizomartins-Clientes.cds", PacketForm::kBinary, 7, 7, 0, 0, 1},
    {"srhrodric-Clientes.cds", PacketForm::kBinary, 6, 6, 18, 7, 1},
    {"srhrodric-Vendas.cds", PacketForm::kBinary, 4, 4, 9, 9, 1},
    {"tile-house-price.cds", PacketForm::kBinary, 3, 3, 13675, 13675, 1},
    // A nested record of 5 parts and an array of 4 elements: 6 positions.
    {"turbu-class-skills.cds", PacketForm::kBinary, 15, 6, 0, 0, 2},
    {"turbu-heroes.cds", PacketForm::kBinary, 65, 65, 0, 0, 2},
    // Two arrays, of 4 and 6 elements.
    {"turbu-items.cds", PacketForm::kBinary, 50, 40, 0, 0, 2},
    {"turbu-map-metadata.cds", PacketForm::kBinary, 21, 21, 0, 0, 1},
    {"turbu-map-object-pages.cds", PacketForm::kBinary, 15, 15, 0, 0, 1},
};

std::string PathOfSample(const SampleRow& row) { return kSamples + "/" + row.file; }

Packet Loaded(const SampleRow& row) {
  SystemFileSystem fs;
  Packet packet;
  EXPECT_OK(packet::LoadPacketFile(fs, PathOfSample(row), &packet));
  return packet;
}

std::string Dump(const Packet& packet) {
  std::ostringstream out;
  EXPECT_OK(WriteCsvDump(packet, out));
  return out.str();
}

TEST(EverySampleTest, EveryFileOfTheFolderHasARow) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(PathOf(kSamples))) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".cds") || name.ends_with(".xml")) files.push_back(name);
  }
  std::vector<std::string> rows;
  for (const SampleRow& row : kRows) rows.push_back(row.file);
  std::sort(files.begin(), files.end());
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(files, rows);
}

TEST(EverySampleTest, LoadsWithTheDefinitionsAndRecordsTheEngineWrote) {
  for (const SampleRow& row : kRows) {
    SCOPED_TRACE(row.file);
    const Packet packet = Loaded(row);
    EXPECT_EQ(packet.form, row.form);
    EXPECT_EQ(packet.fields.size(), row.fields);
    EXPECT_EQ(packet::FieldPositions(packet).size(), row.positions);
    EXPECT_EQ(packet.records.size(), row.stored);
    EXPECT_EQ(packet::VisibleRecords(packet).size(), row.visible);
    EXPECT_EQ(packet.binary_version, row.version);
  }
}

// The lines of CSV text: line ends outside quoted cells.
size_t CsvLines(const std::string& csv) {
  size_t lines = 0;
  bool quoted = false;
  for (const char c : csv) {
    if (c == '"') quoted = !quoted;
    if (c == '\n' && !quoted) ++lines;
  }
  return lines;
}

// The dump has a line for each record shown and a header line.
TEST(EverySampleTest, DumpsEveryRecordItShows) {
  for (const SampleRow& row : kRows) {
    SCOPED_TRACE(row.file);
    const Packet packet = Loaded(row);
    EXPECT_EQ(CsvLines(Dump(packet)), row.visible + 1);
  }
}

// Written back from what was read, and written from the values alone (a
// store of its own), a binary file gives its own bytes. The exceptions the
// engine's files show: cars-grid.cds stores a true as 01 00 where
// editor-products.cds holds FF FF, which the writer writes; and one
// fixed-point value of editor-products.cds holds 00 after its digits where
// every other holds the precision and places.
TEST(EverySampleTest, BinaryFilesWriteBackByteForByte) {
  for (const SampleRow& row : kRows) {
    if (row.form != PacketForm::kBinary) continue;
    SCOPED_TRACE(row.file);
    const std::string bytes = ReadBytes(PathOfSample(row));
    const Packet packet = Loaded(row);
    std::string out;
    ASSERT_OK(packet::EncodeBinary(packet, &out));
    EXPECT_TRUE(out == bytes);

    Packet own = packet;
    own.records = packet::RecordStore();
    for (size_t r = 0; r < packet.records.size(); ++r) own.records.push_back(packet.records[r]);
    ASSERT_OK(packet::EncodeBinary(own, &out));
    ASSERT_EQ(out.size(), bytes.size());
    size_t differing = 0;
    for (size_t i = 0; i < bytes.size(); ++i) differing += out[i] != bytes[i] ? 1 : 0;
    if (std::string(row.file) == "editor-products.cds") {
      // The 13 04 of the last record's UnitPrice.
      EXPECT_EQ(differing, 2u);
    } else if (std::string(row.file) == "cars-grid.cds") {
      // Both bytes of every stored true.
      size_t trues = 0;
      for (size_t r = 0; r < packet.records.size(); ++r) {
        for (const packet::Value& value : packet.records[r].values) {
          trues += value == packet::Value(true) ? 1 : 0;
        }
      }
      EXPECT_GT(trues, 0u);
      EXPECT_EQ(differing, 2 * trues);
    } else {
      EXPECT_EQ(differing, 0u);
    }
  }
}

// Cleaned into a template of its own fields (every field writable, no
// records, in the file's own form), a file keeps every value it shows: the
// dump of the cleaned file is the dump of the file, blobs of edited rows
// included. A dry run foretells the clean exactly.
TEST(EverySampleTest, CleansIntoATemplateOfItsOwnFieldsKeepingEveryValue) {
  SystemFileSystem fs;
  const dataset::TextForms forms{dataset::FormatSettings()};
  constexpr int kFormat = 0;  // whose template the own-shape one stands in for
  for (const SampleRow& row : kRows) {
    SCOPED_TRACE(row.file);
    const Packet sample = Loaded(row);
    Packet shape;
    shape.form = sample.form;
    shape.fields = sample.fields;
    shape.binary_version = sample.binary_version;
    for (packet::FieldDef& field : shape.fields) {
      field.attributes &= static_cast<uint16_t>(~packet::kAttrReadOnly);
    }
    TempFolder program;
    std::filesystem::create_directories(PathOf(program.Join("Data")));
    std::string bytes;
    ASSERT_OK(packet::EncodePacket(shape, sample.form, &bytes));
    WriteBytes(program.Join("Data/" + std::string(cleaning::FindFormat(kFormat)->template_file)),
               bytes);
    ::tambrel::testing::FaultInjectingFileSystem own_template(fs);
    own_template.SetExecutablePath(program.Join("tambrel-clean"));

    TempFolder folder;
    const std::string copy = folder.Join(row.file);
    WriteBytes(copy, ReadBytes(PathOfSample(row)));
    const review::CleanReview review =
        testing::ExpectDryRunForetellsClean(own_template, forms, folder, kFormat, copy);
    ASSERT_TRUE(review.cleaned()) << review.run.message << " (" << review.run.outcome.failed_step
                                  << ": " << review.run.outcome.reason << ")";
    Packet cleaned;
    ASSERT_OK(packet::LoadPacketFile(fs, copy, &cleaned));
    EXPECT_EQ(cleaned.form, row.form);
    EXPECT_EQ(packet::VisibleRecords(cleaned).size(), row.visible);
    EXPECT_TRUE(Dump(cleaned) == Dump(sample));
  }
}


// The engine's binary and XML forms of one table show the same values,
// the blobs its edits left out included: diff finds no value that differs.
TEST(EverySampleTest, TheTwoFormsOfTheCarTableShowTheSameValues) {
  const Packet binary = Loaded(kRows[1]);
  const Packet xml = Loaded(kRows[2]);
  ASSERT_EQ(std::string(kRows[1].file), "cars-grid.cds");
  ASSERT_EQ(std::string(kRows[2].file), "cars-grid.xml");
  const review::PacketComparison comparison = review::ComparePackets(binary, xml);
  EXPECT_EQ(comparison.changed_values(), 0u);
  EXPECT_TRUE(comparison.equal());
  EXPECT_TRUE(Dump(binary) == Dump(xml));

  // Against the same rows stored whole, one version each, the binary form
  // still shows no difference: diff sees the logos its edits left out.
  Packet whole;
  whole.fields = binary.fields;
  const std::vector<uint32_t> replaced = packet::ReplacedVersions(binary);
  for (const size_t r : packet::VisibleRecords(binary)) {
    packet::StoredRecord record = binary.records[r];
    packet::FillUnchanged(binary, replaced, r, &record.values);
    whole.records.Append(0, record.values);
  }
  const review::PacketComparison against_whole = review::ComparePackets(binary, whole);
  EXPECT_EQ(against_whole.changed_values(), 0u);
  EXPECT_TRUE(against_whole.equal());
}

// --- The layouts each file shows --------------------------------------------

size_t CountFields(const Packet& packet, FieldKind kind) {
  return static_cast<size_t>(std::count_if(packet.fields.begin(), packet.fields.end(),
                                           [&](const packet::FieldDef& f) { return f.kind == kind; }));
}

const packet::FieldDef* FieldNamed(const Packet& packet, std::string_view name) {
  for (const packet::FieldDef& field : packet.fields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

// Cells of every stored record that hold `kind` of absence.
template <typename Absence>
size_t CountCells(const Packet& packet) {
  size_t count = 0;
  for (size_t r = 0; r < packet.records.size(); ++r) {
    for (const packet::Value& value : packet.records[r].values) {
      count += std::holds_alternative<Absence>(value) ? 1 : 0;
    }
  }
  return count;
}

// A field's values in the records shown, what they left out filled in.
std::vector<packet::Value> ShownValues(const Packet& packet, std::string_view name) {
  const packet::FieldDef* field = FieldNamed(packet, name);
  EXPECT_NE(field, nullptr) << name;
  if (field == nullptr) return {};
  const size_t index = static_cast<size_t>(field - packet.fields.data());
  const std::vector<uint32_t> replaced = packet::ReplacedVersions(packet);
  std::vector<packet::Value> values;
  for (const size_t r : packet::VisibleRecords(packet)) {
    packet::StoredRecord record = packet.records[r];
    packet::FillUnchanged(packet, replaced, r, &record.values);
    values.push_back(record.values[index]);
  }
  return values;
}

struct LayoutRow {
  const char* file;
  const char* layout;
  std::function<void(const Packet&, const std::string& bytes)> check;
};

TEST(EverySampleTest, EachLayoutReadsAsTheFileHoldsIt) {
  using packet::Value;
  const LayoutRow rows[] = {
      {"cars-grid.cds", "null flag 1 in 109 places",
       [](const Packet& p, const std::string&) { EXPECT_EQ(CountCells<packet::StoredNull>(p), 109u); }},
      {"cars-grid.cds", "a blob left out of edited versions shows the replaced one's",
       [](const Packet& p, const std::string&) {
         EXPECT_GT(CountCells<packet::Unchanged>(p), 0u);
         const std::vector<Value> logos = ShownValues(p, "Logo");
         ASSERT_EQ(logos.size(), 21u);
         for (const Value& logo : logos) {
           ASSERT_TRUE(std::holds_alternative<std::string>(logo));
           EXPECT_GT(std::get<std::string>(logo).size(), 1000u);
         }
       }},
      {"cars-grid.cds", "attribute bit 0x0010 on every field",
       [](const Packet& p, const std::string&) {
         for (const packet::FieldDef& field : p.fields) EXPECT_EQ(field.attributes & 0x0010, 0x0010);
       }},
      {"editor-products.cds", "packed-decimal fixed-point, WIDTH 19, DECIMALS 4",
       [](const Packet& p, const std::string&) {
         const packet::FieldDef* price = FieldNamed(p, "UnitPrice");
         ASSERT_NE(price, nullptr);
         EXPECT_EQ(price->kind, FieldKind::kFixed);
         EXPECT_EQ((packet::BinaryFraming{price->size, price->type_word}), (packet::BinaryFraming{12, 5}));
         const std::vector<Value> prices = ShownValues(p, "UnitPrice");
         EXPECT_EQ(prices[0], Value(int64_t{180000}));  // Chai, 18.0000
         EXPECT_EQ(prices[1], Value(int64_t{190000}));  // Chang, 19.0000
       }},
      {"editor-products.cds", "wide strings with a 1-byte prefix; WIDTH counts bytes",
       [](const Packet& p, const std::string&) {
         const packet::FieldDef* name = FieldNamed(p, "ProductName");
         ASSERT_NE(name, nullptr);
         EXPECT_EQ((packet::BinaryFraming{name->size, name->type_word}), (packet::BinaryFraming{1, 0x4A}));
         EXPECT_EQ(ShownValues(p, "ProductName")[0], Value(std::string("Chai")));
         // EAN13 of WIDTH 24 holds 12 characters, 24 bytes.
         EXPECT_EQ(packet::FieldWidth(*FieldNamed(p, "EAN13")), 24);
         EXPECT_EQ(ShownValues(p, "EAN13")[0], Value(std::string("070684900001")));
       }},
      {"editor-categories.cds", "field properties with type bit 0x8000; 4-byte key arrays",
       [](const Packet& p, const std::string&) {
         const packet::Property* flags =
             packet::FindProperty(FieldNamed(p, "CategoryName")->properties, "PROVFLAGS");
         ASSERT_NE(flags, nullptr);
         EXPECT_EQ(flags->type_word, 0x8001);
         for (const char* key : {"DEFAULT_ORDER", "PRIMARY_KEY", "UNIQUE_KEY"}) {
           const packet::Property* param = packet::FindProperty(p.params, key);
           ASSERT_NE(param, nullptr) << key;
           EXPECT_EQ((packet::BinaryFraming{param->size, param->type_word}), (packet::BinaryFraming{4, 0x82}));
         }
       }},
      {"tile-house-price.cds", "metadata past 65,535 bytes: word 1 at byte 18, offset 0",
       [](const Packet& p, const std::string& bytes) {
         EXPECT_EQ(packet::ReadLittleEndian(std::string_view(bytes).substr(18, 4)), 1u);
         EXPECT_EQ(packet::ReadLittleEndian(std::string_view(bytes).substr(22, 2)), 0u);
         EXPECT_EQ(packet::ChangeLog(p)->size(), 41'025u);
       }},
      {"turbu-heroes.cds", "12 fields of base kind 27; 8-, 16-, 32- and 64-bit integers",
       [](const Packet& p, const std::string&) {
         EXPECT_EQ(CountFields(p, FieldKind::kKind27), 12u);
         for (const FieldKind kind : {FieldKind::kInt8, FieldKind::kUInt8, FieldKind::kUInt16,
                                      FieldKind::kInt32, FieldKind::kInt64}) {
           EXPECT_GT(CountFields(p, kind), 0u) << packet::KindName(kind);
         }
       }},
      {"turbu-heroes.cds", "wide strings with 1- and 2-byte prefixes",
       [](const Packet& p, const std::string&) {
         std::set<uint16_t> sizes;
         for (const packet::FieldDef& field : p.fields) {
           if (field.kind == FieldKind::kWideString) sizes.insert(field.size);
         }
         EXPECT_EQ(sizes, (std::set<uint16_t>{1, 2}));
       }},
      {"turbu-items.cds", "arrays followed by their elements",
       [](const Packet& p, const std::string&) {
         for (const auto& [name, elements] : {std::pair{"tag", 4u}, std::pair{"stat", 6u}}) {
           const packet::FieldDef* array = FieldNamed(p, name);
           ASSERT_NE(array, nullptr);
           EXPECT_EQ(array->type_word, 0x030D);
           const size_t index = static_cast<size_t>(array - p.fields.data());
           size_t parts = 0;
           for (const packet::FieldDef& field : p.fields) parts += field.part_of == index ? 1 : 0;
           EXPECT_EQ(parts, elements) << name;
         }
       }},
      {"turbu-class-skills.cds", "a nested record of 5 parts; an empty 2-byte key array",
       [](const Packet& p, const std::string&) {
         const packet::FieldDef* method = FieldNamed(p, "method");
         ASSERT_NE(method, nullptr);
         EXPECT_EQ(method->kind, FieldKind::kNestedRecord);
         const size_t index = static_cast<size_t>(method - p.fields.data());
         for (size_t i = 1; i <= 5; ++i) EXPECT_EQ(p.fields[index + i].part_of, index);
         const packet::Property* order = packet::FindProperty(p.params, "DEFAULT_ORDER");
         ASSERT_NE(order, nullptr);
         EXPECT_EQ((packet::BinaryFraming{order->size, order->type_word}), (packet::BinaryFraming{2, 0x82}));
       }},
      {"turbu-map-metadata.cds", "8-bit integers and a required field",
       [](const Packet& p, const std::string&) {
         EXPECT_GT(CountFields(p, FieldKind::kInt8), 0u);
         EXPECT_GT(CountFields(p, FieldKind::kUInt8), 0u);
         EXPECT_TRUE(std::any_of(p.fields.begin(), p.fields.end(),
                                 [](const packet::FieldDef& f) { return f.required(); }));
       }},
      {"turbu-map-object-pages.cds", "a wide-text memo",
       [](const Packet& p, const std::string&) { EXPECT_EQ(CountFields(p, FieldKind::kWideMemo), 1u); }},
  };
  for (const LayoutRow& row : rows) {
    SCOPED_TRACE(std::string(row.file) + ": " + row.layout);
    const SampleRow* sample = nullptr;
    for (const SampleRow& candidate : kRows) {
      if (std::string_view(candidate.file) == row.file) sample = &candidate;
    }
    ASSERT_NE(sample, nullptr);
    row.check(Loaded(*sample), ReadBytes(PathOfSample(*sample)));
  }
}

}  // namespace
}  // namespace tambrel::tools
