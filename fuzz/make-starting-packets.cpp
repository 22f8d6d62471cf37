// make-starting-packets: writes small packets that hold a value of every
// field kind (and nulls, and a change log) in both forms into a folder, for
// the fuzzers' starting corpus. The real samples and the templates hold only
// a few kinds, and the templates no records at all, so without these the
// fuzzers would rarely reach the code of most kinds. Also values that only
// one form carries exactly (unpaired surrogates of wide text and NaNs with
// payloads, binary only) and their neighbours that both forms carry.
//
//   make-starting-packets FOLDER

#include <bit>
#include <cstdint>
#include <limits>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "packet/FieldKinds.h"
#include "packet/PacketCodec.h"
#include "platform/PosixFileSystem.h"

namespace {

using tambrel::packet::FieldDef;
using tambrel::packet::FieldKind;
using tambrel::packet::Packet;
using tambrel::packet::PacketForm;
using tambrel::packet::StoredRecord;
using tambrel::packet::Value;

FieldDef Field(std::string name, FieldKind kind, std::optional<int64_t> width = std::nullopt,
               const char* subtype = nullptr, std::optional<int64_t> decimals = std::nullopt,
               uint16_t attributes = 0) {
  FieldDef field;
  field.name = std::move(name);
  field.kind = kind;
  field.attributes = attributes;
  if (width) field.properties.push_back(tambrel::packet::MakeIntProperty("WIDTH", *width));
  if (subtype != nullptr) {
    field.properties.push_back(tambrel::packet::MakeStringProperty("SUBTYPE", subtype));
  }
  if (decimals)
    field.properties.push_back(tambrel::packet::MakeIntProperty("DECIMALS", *decimals));
  if (const auto framing = tambrel::packet::DefaultFraming(kind, width)) {
    field.size = framing->size;
    field.type_word = framing->type_word;
  }
  return field;
}

Packet AllKinds() {
  Packet packet;
  packet.fields = {
      Field("I2", FieldKind::kInt16),
      Field("I4", FieldKind::kInt32, std::nullopt, "Autoinc", std::nullopt, 0x0002),
      Field("I8", FieldKind::kInt64),
      Field("U2", FieldKind::kUInt16),
      Field("U4", FieldKind::kUInt32),
      Field("Flag", FieldKind::kBoolean, std::nullopt, nullptr, std::nullopt, 0x0004),
      Field("Real", FieldKind::kFloat),
      Field("Money", FieldKind::kMoney, std::nullopt, "Money"),
      Field("Fixed", FieldKind::kFixed, 32, nullptr, 2),
      Field("Day", FieldKind::kDate),
      Field("Clock", FieldKind::kTime),
      Field("Stamp", FieldKind::kDateTime),
      Field("Text", FieldKind::kString, 20),
      Field("LongText", FieldKind::kString, 300),
      Field("Wide", FieldKind::kWideString, 20),
      Field("Bytes", FieldKind::kBytes, 4),
      Field("Blob", FieldKind::kBlob, std::nullopt, "Binary"),
      Field("Memo", FieldKind::kMemo, std::nullopt, "Text"),
      Field("Picture", FieldKind::kGraphic, std::nullopt, "Graphics"),
      Field("WideMemo", FieldKind::kWideMemo, std::nullopt, "WideText"),
      Field("Hidden", FieldKind::kInt32, std::nullopt, nullptr, std::nullopt, 0x0001),
  };
  const std::vector<Value> full = {
      int64_t{-5},
      int64_t{1},
      int64_t{-9'000'000'000},
      int64_t{65535},
      int64_t{4'000'000'000},
      true,
      3.25,
      12.5,
      int64_t{64600},
      int64_t{730120},
      int64_t{45'296'789},
      730120.0 * 86'400'000 + 45'296'789,
      std::string("Zé & <\"a\">\t"),
      std::string(280, 'x'),
      std::string("日本"),
      std::string("\x01\x02\x03\x04", 4),
      std::string("\x00\xff", 2),
      std::string("line\r\nline"),
      std::string("\x89PNG", 4),
      std::string("ação 日本"),
      int64_t{7},
  };
  std::vector<Value> empty_text = full;
  empty_text[1] = int64_t{2};
  empty_text[5] = false;
  for (const size_t text : {12u, 13u, 14u, 16u, 17u, 18u, 19u}) empty_text[text] = std::string();
  const std::vector<Value> nulls(full.size());
  std::vector<Value> last = nulls;
  last[1] = int64_t{3};
  packet.records = {StoredRecord{0, full}, StoredRecord{0, empty_text}, StoredRecord{0, last}};
  packet.params.push_back(tambrel::packet::MakeIntProperty("AUTOINCVALUE", 4));
  return packet;
}

// Inserts, a modification and a deletion, as the engine logs them.
Packet WithChanges() {
  Packet packet;
  packet.fields = {Field("Id", FieldKind::kInt32), Field("Name", FieldKind::kString, 10)};
  for (int64_t id = 1; id <= 3; ++id) {
    tambrel::packet::AppendInserted(packet,
                                     StoredRecord{0, {id, std::string("n") + std::to_string(id)}});
  }
  // Record 4 replaces record 1; record 3 is deleted.
  packet.records.push_back(StoredRecord{12, {int64_t{1}, std::string("changed")}});
  packet.records.SetState(0, packet.records.State(0) | 1);
  packet.records.SetState(2, packet.records.State(2) | 2);
  std::vector<uint32_t> log = *tambrel::packet::ChangeLog(packet);
  log.insert(log.end(), {4, 1, 8, 3, 0, 2});
  tambrel::packet::SetChangeLog(packet, log);
  packet.params.push_back(tambrel::packet::MakeBoolProperty("DISABLE_INSERTS", false));
  packet.params.push_back(tambrel::packet::MakeIntProperty("LCID", 1046));
  return packet;
}

double Bits(uint64_t bits) { return std::bit_cast<double>(bits); }

// Unpaired surrogates (in memory their three-byte form) at the start, in
// the middle and at the end of wide text, high and low, and NaNs with
// payloads: all the binary form holds, none the XML form.
Packet BinaryOnlyValues() {
  Packet packet;
  packet.fields = {
      Field("Real", FieldKind::kFloat),
      Field("Money", FieldKind::kMoney, std::nullopt, "Money"),
      Field("Stamp", FieldKind::kDateTime),
      Field("Wide", FieldKind::kWideString, 20),
      Field("WideMemo", FieldKind::kWideMemo, std::nullopt, "WideText"),
  };
  const std::string high = "\xED\xA0\x80";  // D800
  const std::string low = "\xED\xBF\xBF";   // DFFF
  packet.records = {
      StoredRecord{0, {Bits(0x7FF0'0000'0000'0001), Bits(0xFFF8'0000'0000'0123),
                       Bits(0x7FF4'0000'0000'0000), high + "ab", low + "ab"}},
      StoredRecord{0, {Bits(0x7FFF'FFFF'FFFF'FFFF), Bits(0xFFF0'0000'0000'0001),
                       Bits(0xFFFF'FFFF'FFFF'FFFF), "a" + high + "b", "a" + low + "b"}},
      StoredRecord{0, {Bits(0x7FF8'0000'0000'0001), Bits(0x7FF8'0000'0000'0000), Value(),
                       "ab" + high, "ab" + low}},
      StoredRecord{0, {Value(), Value(), Value(), low + high, high + "\U0001F600" + low}},
  };
  return packet;
}

// The neighbours of those values that both forms carry: the plain NaNs,
// -0, infinities and the smallest and largest doubles; the characters
// next to the surrogate range, a pair, U+FFFD and U+FFFF.
Packet ExactInBothForms() {
  Packet packet = BinaryOnlyValues();
  packet.fields[2] = Field("Other", FieldKind::kFloat);
  const double inf = std::numeric_limits<double>::infinity();
  packet.records = {
      StoredRecord{0, {Bits(0x7FF8'0000'0000'0000), Bits(0xFFF8'0000'0000'0000), -0.0,
                       std::string("\uD7FF\uE000"), std::string("\U00010000\U0010FFFF")}},
      StoredRecord{0, {inf, -inf, std::numeric_limits<double>::denorm_min(),
                       std::string("a\uFFFD" "b"), std::string("\uFFFF\uFFFE\U0001F600")}},
      StoredRecord{0, {std::numeric_limits<double>::max(), -std::numeric_limits<double>::min(),
                       0.1, std::string(), std::string()}},
  };
  return packet;
}

bool WriteBytes(tambrel::FileSystem& fs, const std::string& name, const std::string& bytes) {
  std::unique_ptr<tambrel::WritableFile> file;
  tambrel::Status status =
      fs.NewWritableFile(name, tambrel::FileSystem::CreateMode::kReplace, &file);
  if (status.ok()) status = file->Append(bytes);
  if (status.ok()) status = file->Close();
  if (!status.ok())
    std::cerr << "make-starting-packets: " << name << ": " << status.message() << '\n';
  return status.ok();
}

bool Write(tambrel::FileSystem& fs, const std::string& name, const Packet& packet,
           PacketForm form) {
  std::string bytes;
  const tambrel::Status status = tambrel::packet::EncodePacket(packet, form, &bytes);
  if (!status.ok()) {
    std::cerr << "make-starting-packets: " << name << ": " << status.message() << '\n';
    return false;
  }
  return WriteBytes(fs, name, bytes);
}

// XML that refers to the characters around the surrogate range, and one
// reference to a surrogate, which the reader refuses.
std::string XmlWithReferences(std::string_view reference) {
  return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>  )"
                     R"(<DATAPACKET Version="2.0"><METADATA><FIELDS>)"
                     R"(<FIELD attrname="Wide" fieldtype="string.uni" WIDTH="20"/>)"
                     R"(<FIELD attrname="Real" fieldtype="r8"/>)"
                     R"(</FIELDS></METADATA><ROWDATA><ROW Wide="&#xD7FF;&#xE000;&#x10000;)") +
         std::string(reference) + R"(" Real="-nan"/><ROW Real="nan"/></ROWDATA></DATAPACKET>)";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make-starting-packets FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  tambrel::PosixFileSystem fs;
  bool ok = true;
  for (const auto& [name, packet] : {std::pair{std::string("all-kinds"), AllKinds()},
                                     std::pair{std::string("changes"), WithChanges()}}) {
    ok &= Write(fs, folder + "/" + name + ".cds", packet, PacketForm::kBinary);
    ok &= Write(fs, folder + "/" + name + ".xml", packet, PacketForm::kXml);
  }
  ok &= Write(fs, folder + "/binary-only-values.cds", BinaryOnlyValues(), PacketForm::kBinary);
  ok &= Write(fs, folder + "/exact-values.cds", ExactInBothForms(), PacketForm::kBinary);
  ok &= Write(fs, folder + "/exact-values.xml", ExactInBothForms(), PacketForm::kXml);
  ok &= WriteBytes(fs, folder + "/references.xml", XmlWithReferences("&#xFFFD;"));
  ok &= WriteBytes(fs, folder + "/surrogate-reference.xml", XmlWithReferences("&#xD800;"));
  return ok ? 0 : 1;
}
