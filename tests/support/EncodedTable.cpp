/*
 * Builds the named cases that exercise the packet writers, and a hash that reduces written bytes
 * to one number. EncodedTable makes a single shape holding many field kinds, has VariedPacket fill
 * it with different amounts of records, and pairs each packet with the form it is to be written
 * in. Cases that need a long change log come from ManyInserts instead. Nothing is encoded here: a
 * caller writes each packet in its form and can pass the bytes to Fnv1a64.
 */
#include "support/EncodedTable.h"

#include <utility>

#include "packet/FieldKinds.h"
#include "support/PacketAssertions.h"
#include "support/TestPackets.h"
#include "support/VariedRecords.h"

namespace tambrel::testing {
namespace {

using packet::FieldKind;
using packet::Packet;
using packet::PacketForm;

// A field of every kind both forms can hold.
Packet EveryKind() {
  Packet shape;
  // Numbers the names from Campo1 to Campo18, one for each kind in the list, so that no two fields
  // share a name.
  int n = 0;
  for (const FieldKind kind :
       {FieldKind::kInt16, FieldKind::kInt32, FieldKind::kInt64, FieldKind::kUInt16,
        FieldKind::kUInt32, FieldKind::kBoolean, FieldKind::kFloat, FieldKind::kMoney,
        FieldKind::kFixed, FieldKind::kDate, FieldKind::kTime, FieldKind::kDateTime,
        FieldKind::kString, FieldKind::kWideString, FieldKind::kBlob, FieldKind::kMemo,
        FieldKind::kGraphic, FieldKind::kWideMemo}) {
    // Fixed-point fields have a precision (WIDTH) in the binary form.
    const bool sized = kind == FieldKind::kString || kind == FieldKind::kWideString;
    const std::optional<int64_t> width = sized                        ? std::optional<int64_t>(40)
                                         : kind == FieldKind::kFixed ? std::optional<int64_t>(19)
                                                                     : std::nullopt;
    packet::FieldDef field = MakeField("Campo" + std::to_string(++n), kind, width);
    // Kinds whose table entry has no subtype keep the field exactly as MakeField built it.
    if (const std::string_view subtype = packet::KindInfo(kind).subtype; !subtype.empty()) {
      field = WithSubtype(std::move(field), subtype);
    }
    shape.fields.push_back(std::move(field));
  }
  shape.fields.push_back(MakeField("Bytes", FieldKind::kBytes, 6));
  return shape;
}

Packet ManyInserts(int count) {
  Packet packet;
  packet.fields.push_back(MakeField("Nivel", FieldKind::kInt32));
  for (int i = 0; i < count; ++i) {
    // Each insert holds one distinct number, from 0 to count - 1, so a lost or reordered record
    // would show in the bytes.
    packet::AppendInserted(packet, packet::StoredRecord{0, {packet::Value(int64_t{i})}});
  }
  return packet;
}

}  // namespace

std::vector<EncodedTableCase> EncodedTable() {
  const Packet shape = EveryKind();
  std::vector<EncodedTableCase> table;
  for (const PacketForm form : {PacketForm::kBinary, PacketForm::kXml}) {
    const std::string suffix = form == PacketForm::kBinary ? " binary" : " XML";
    table.push_back({"every kind, no change log" + suffix, VariedPacket(shape, 60, 0), form});
    table.push_back({"every kind, 20 pending" + suffix, VariedPacket(shape, 60, 20), form});
    table.push_back({"no records" + suffix, VariedPacket(shape, 0, 0), form});
    // A log too long on its own, and one that fits but leaves the metadata
    // too long: both take the engine's header for long metadata.
    table.push_back({"6000 inserts" + suffix, ManyInserts(6000), form});
    table.push_back({"5460 inserts" + suffix, ManyInserts(5460), form});
    table.push_back({"several megabytes" + suffix, VariedPacket(shape, 2000, 3), form});
  }
  // Stands outside the loop, so it exists in one form only: six cases for each of two forms plus
  // this one make 13.
  table.push_back({"no fields binary", Packet(), PacketForm::kBinary});
  return table;
}

uint64_t Fnv1a64(std::string_view bytes) {
  uint64_t hash = 14695981039346656037u;
  for (const char c : bytes) {
    // Without the cast, a byte such as 0xE9 would be sign-extended where char is signed and would
    // flip the upper 56 bits too, giving another hash on those systems.
    hash ^= static_cast<unsigned char>(c);
    // Unsigned overflow wraps modulo 2^64, which the hash relies on. Multiplying after the XOR is
    // what makes this the 1a variant.
    hash *= 1099511628211u;
  }
  return hash;
}

}  // namespace tambrel::testing
