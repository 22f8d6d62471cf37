// Writing the binary form. The reader is BinaryDecoder.cpp; the layout is
// drawn in BinaryCodec.h.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/StopRequest.h"
#include "packet/BinaryCodec.h"
#include "packet/BinaryFormat.h"
#include "packet/BinaryFrames.h"
#include "packet/EncodedPieces.h"
#include "packet/TextEncoding.h"

namespace tambrel::packet {
namespace {

// "not a 16-bit integer", "not an unsigned 32-bit integer", "not an integer".
std::string NotAnIntegerOf(const FieldKindInfo& kind) {
  if (kind.min == kInt64Min) return "not an integer";
  const int bits = kind.max <= kUInt16Max ? 16 : 32;
  return std::string(kind.min < 0 ? "not a " : "not an unsigned ") + std::to_string(bits) +
         "-bit integer";
}

class Encoder {
 public:
  // More than the encoded packet can take: every value at its widest.
  static size_t UpperBoundOfSize(const Packet& packet) {
    // The header and metadata at their largest, and every value at its widest.
    return (1 << 16) + packet.records.WidestFileSize();
  }

  // With `merge_pending_inserts`, records are written as merged (state 0)
  // and the change log is left out.
  Encoder(PieceWriter& writer, bool merge_pending_inserts)
      : writer_(writer), out_(writer.bytes()), merge_pending_inserts_(merge_pending_inserts) {}

  // The header and the metadata, whole in the writer's buffer: the record
  // offset is set once the metadata is written, before any of it is handed
  // on.
  Status WriteHead(const Packet& packet) { return WriteHead(packet, packet.records.size()); }
  // The same for a packet that will have `record_count` records.
  Status WriteHead(const Packet& packet, size_t record_count) {
    if (packet.fields.size() > 0xFFFF) return Invalid("more than 65,535 fields");
    if (record_count > std::numeric_limits<uint32_t>::max()) {
      return Invalid("more than 4,294,967,295 records");
    }
    out_.append(kBinarySignature);
    out_.resize(kHeaderSize, '\0');
    for (const FixedHeaderWord& fixed : kFixedHeaderWords) {
      PutLittleEndian(out_, fixed.offset, fixed.value, 4);
    }
    PutLittleEndian(out_, kFieldCountOffset, packet.fields.size(), 2);
    PutLittleEndian(out_, kRecordCountOffset, record_count, 4);

    framings_.assign(packet.fields.size(), BinaryFraming{});
    for (size_t i = 0; i < packet.fields.size(); ++i) {
      Status status = WriteField(packet.fields[i], &framings_[i]);
      if (!status.ok()) return status;
    }
    Status status = WriteProperties(packet.params, "dataset");
    if (!status.ok()) return status;
    if (out_.size() > kMaxMetadataEnd) {
      metadata_too_large_ = true;
      return Invalid("the field definitions and properties take more than 65,535 bytes");
    }
    PutLittleEndian(out_, kRecordOffsetOffset, out_.size(), 2);
    return Status::Ok();
  }

  // The records, after WriteHead succeeded, handed on a piece at a time
  // between records; then the rest.
  Status WriteRecords(const Packet& packet) {
    StoredRecord record;  // reused, so that a record costs no allocation
    for (size_t r = 0; r < packet.records.size(); ++r) {
      packet.records.Load(r, &record);
      Status status = WriteRecord(packet.fields, framings_, record.state, record.values, r + 1);
      if (!status.ok()) return status;
      if (StopRequested() != 0) return Status::IOError(kStoppedOnRequest);
      status = writer_.AtBoundary();
      if (!status.ok()) return status;
    }
    return writer_.Finish();
  }

  // One more record, numbered `number` (from 1) in messages, handed on with
  // the ones before it once they make a piece.
  Status WriteNextRecord(const Packet& packet, uint8_t state, const std::vector<Value>& values,
                         size_t number) {
    Status status = WriteRecord(packet.fields, framings_, state, values, number);
    return status.ok() ? writer_.AtBoundary() : status;
  }

  bool metadata_too_large() const { return metadata_too_large_; }

 private:
  static Status Invalid(const std::string& message) {
    return Status::InvalidArgument("cannot write the binary form: " + message);
  }

  Status WriteName(std::string_view name, const std::string& what) {
    if (!FitsWindows1252(name)) {
      return Invalid(what + " \"" + std::string(name) + "\" has characters Windows-1252 lacks");
    }
    const std::string bytes = Utf8ToWindows1252(name);
    if (bytes.size() > kMaxNameBytes) {
      return Invalid(what + " \"" + std::string(name) + "\" is longer than 255 bytes");
    }
    AppendLittleEndian(out_, bytes.size(), 1);
    out_ += bytes;
    return Status::Ok();
  }

  Status WriteField(const FieldDef& field, BinaryFraming* written) {
    const std::string what = "field \"" + field.name + "\"";
    Status status = WriteName(field.name, "field name");
    if (!status.ok()) return status;
    if (!field.children.empty()) {
      return Invalid(what + ": the definitions of a nested field's parts have no binary form");
    }
    std::optional<BinaryFraming> framing;
    if (field.size == 0 && field.type_word == 0) {
      framing = DefaultFraming(field.kind, FieldWidth(field));
    } else {
      framing = BinaryFraming{field.size, field.type_word};
    }
    if (!framing) return Invalid(what + " has no kind");
    const std::optional<std::string> subtype = FieldSubtype(field);
    if (KindFromFraming(*framing, subtype) != field.kind) {
      return Invalid(what + ": its size, type word and SUBTYPE do not give its kind");
    }
    *written = *framing;
    AppendLittleEndian(out_, framing->size, 2);
    AppendLittleEndian(out_, framing->type_word, 2);
    AppendLittleEndian(out_, field.attributes, 2);
    return WriteProperties(field.properties, what);
  }

  Status WriteProperties(const std::vector<Property>& properties, const std::string& owner) {
    if (properties.size() > 0xFFFF) return Invalid(owner + " has more than 65,535 properties");
    const bool skip_log = merge_pending_inserts_ && owner == "dataset";
    AppendLittleEndian(out_, properties.size() - (skip_log ? 1 : 0), 2);
    for (const Property& property : properties) {
      if (skip_log && property.name == "CHANGE_LOG") continue;
      Status status = WriteName(property.name, owner + " property name");
      if (!status.ok()) return status;
      // The payload must frame exactly as declared, or the file would not
      // read back.
      ByteReader reader(property.payload);
      FrameReader frames(reader);
      FramedValue value;
      if (!frames.Read({property.size, property.type_word}, 0, &value) || reader.left() != 0) {
        return Invalid(owner + " property \"" + property.name +
                       "\": its value does not match its size and type word");
      }
      AppendLittleEndian(out_, property.size, 2);
      AppendLittleEndian(out_, property.type_word, 2);
      out_ += property.payload;
    }
    return Status::Ok();
  }

  Status WriteRecord(const std::vector<FieldDef>& fields,
                     const std::vector<BinaryFraming>& framings, uint8_t state,
                     const std::vector<Value>& values, size_t number) {
    if (values.size() != fields.size()) {
      return Invalid("record " + std::to_string(number) + " has " +
                     std::to_string(values.size()) + " values for " +
                     std::to_string(fields.size()) + " fields");
    }
    out_.push_back(merge_pending_inserts_ ? '\0' : static_cast<char>(state));
    const size_t flags_at = out_.size();
    out_.append(NullFlagBytes(fields.size()), '\0');
    for (size_t i = 0; i < fields.size(); ++i) {
      if (IsNull(values[i])) {
        out_[flags_at + i / 4] = static_cast<char>(
            static_cast<unsigned char>(out_[flags_at + i / 4]) | (kNullFlagNull << (2 * (i % 4))));
        continue;
      }
      Status status = WriteValue(fields[i], framings[i], values[i]);
      if (!status.ok()) {
        return Invalid("record " + std::to_string(number) + ", field \"" + fields[i].name +
                       "\": " + status.message());
      }
    }
    return Status::Ok();
  }

  // Failures here carry only the defect; WriteRecord says where.
  Status WriteValue(const FieldDef& field, BinaryFraming framing, const Value& value) {
    const FieldKindInfo& kind = KindInfo(field.kind);
    switch (kind.value_class) {
      case ValueClass::kInteger:
      case ValueClass::kFixed:
      case ValueClass::kDate:
      case ValueClass::kTime: {
        const auto* integer = std::get_if<int64_t>(&value);
        if (integer == nullptr || *integer < kind.min || *integer > kind.max) {
          return Status::InvalidArgument(NotAnIntegerOf(kind));
        }
        return Fixed(framing, static_cast<uint64_t>(*integer));
      }
      case ValueClass::kBoolean:
        if (!std::holds_alternative<bool>(value)) return Status::InvalidArgument("not a boolean");
        return Fixed(framing, std::get<bool>(value) ? kBooleanTrue : 0);
      case ValueClass::kFloat:
      case ValueClass::kDateTime: {
        if (!std::holds_alternative<double>(value)) return Status::InvalidArgument("not a number");
        uint64_t raw;
        const double number = std::get<double>(value);
        std::memcpy(&raw, &number, sizeof raw);
        return Fixed(framing, raw);
      }
      case ValueClass::kNested:
        return Status::InvalidArgument(field.kind == FieldKind::kArray
                                           ? "a value of an array field is not supported"
                                           : "a value of a nested field is not supported");
      case ValueClass::kNone:
        return Status::InvalidArgument("the field has no kind");
      case ValueClass::kText:
      case ValueClass::kBytes:
        break;
    }
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr) return Status::InvalidArgument("not text or bytes");
    if (kind.value_class == ValueClass::kText) {
      // Strings (not memos) store the empty text as one NUL unit.
      const bool wide = kind.coding == TextCoding::kUtf16Le;
      if (text->empty() && !kind.is_blob) {
        return Varying(framing, wide ? kEmptyWideStringStored : kEmptyStringStored);
      }
      // Converted straight into the output, after a length prefix filled in
      // once the length is known.
      const size_t prefix_at = out_.size();
      out_.append(framing.size, '\0');
      if (wide) {
        AppendUtf8AsUtf16Le(*text, &out_);
      } else {
        AppendUtf8AsWindows1252(*text, &out_);
      }
      const size_t length = out_.size() - prefix_at - framing.size;
      if (Status status = FramableLength(framing, length); !status.ok()) return status;
      PutLittleEndian(out_, prefix_at, length, framing.size);
      return Status::Ok();
    }
    if ((framing.type_word & kTypeVarying) != 0) return Varying(framing, *text);
    if (text->size() > framing.size) {
      return Status::InvalidArgument("longer than the field's " + std::to_string(framing.size) +
                                     " bytes");
    }
    out_ += *text;
    out_.append(framing.size - text->size(), kFixedBytesPadding);
    return Status::Ok();
  }

  Status Fixed(BinaryFraming framing, uint64_t raw) {
    AppendLittleEndian(out_, raw, framing.size);
    return Status::Ok();
  }

  static Status FramableLength(BinaryFraming framing, uint64_t length) {
    const uint64_t limit = framing.size >= 4 ? std::numeric_limits<uint32_t>::max()
                                             : (uint64_t{1} << (8 * framing.size)) - 1;
    if (length > limit) {
      return Status::InvalidArgument("takes " + std::to_string(length) +
                                     " bytes, more than its length prefix can frame (" +
                                     std::to_string(limit) + ")");
    }
    return Status::Ok();
  }

  Status Varying(BinaryFraming framing, std::string_view bytes) {
    if (Status status = FramableLength(framing, bytes.size()); !status.ok()) return status;
    AppendLittleEndian(out_, bytes.size(), framing.size);
    out_ += bytes;
    return Status::Ok();
  }

  PieceWriter& writer_;
  std::string& out_;  // the writer's buffer
  bool merge_pending_inserts_;
  std::vector<BinaryFraming> framings_;
  bool metadata_too_large_ = false;
};

// True when the change log records nothing but inserts, so that merging it
// (dropping the log and the "inserted" marks) shows the same records in the
// same order.
bool HoldsOnlyPendingInserts(const Packet& packet) {
  const std::optional<std::vector<uint32_t>> log = ChangeLog(packet);
  if (!log || log->empty() || log->size() % 3 != 0) return false;
  size_t log_entries = 0;
  for (const Property& property : packet.params) {
    if (property.name == "CHANGE_LOG") ++log_entries;
  }
  if (log_entries != 1) return false;
  for (size_t i = 0; i < log->size(); i += 3) {
    if ((*log)[i + 1] != 0 || (*log)[i + 2] != kRowInserted) return false;
  }
  for (size_t r = 0; r < packet.records.size(); ++r) {
    const uint8_t state = packet.records.State(r);
    if (state != 0 && state != kRowInserted) return false;
  }
  return true;
}

}  // namespace

Status EncodeBinary(const Packet& packet, PieceSink& sink, size_t piece_bytes) {
  // The record offset is 16 bits wide, and a change log counts 12 bytes of
  // metadata per inserted record: a clean of more than about 5,000 records
  // could not be written at all. When the log holds only inserts, write the
  // records merged instead: every program reads the same records from it.
  // A log that alone is past the limit is known to fail without writing it
  // first, which for a large clean means megabytes; the merged run meets
  // any other defect of the metadata just as the first run would have.
  // Either way the choice is made on the metadata alone, before any record
  // is written or anything handed on.
  const Property* log = FindProperty(packet.params, "CHANGE_LOG");
  bool merge =
      log != nullptr && log->payload.size() > kMaxMetadataEnd && HoldsOnlyPendingInserts(packet);
  PieceWriter writer(sink, piece_bytes, Encoder::UpperBoundOfSize(packet));
  auto encoder = std::make_unique<Encoder>(writer, merge);
  Status status = encoder->WriteHead(packet);
  if (!merge && encoder->metadata_too_large() && HoldsOnlyPendingInserts(packet)) {
    writer.Restart();
    encoder = std::make_unique<Encoder>(writer, true);
    status = encoder->WriteHead(packet);
  }
  if (!status.ok()) return status;
  return encoder->WriteRecords(packet);
}

bool ChangeLogPastMetadata(const Packet& packet) {
  const Property* log = FindProperty(packet.params, "CHANGE_LOG");
  return log != nullptr && log->payload.size() > kMaxMetadataEnd;
}

bool LogForcesMergedForm(const Packet& packet) {
  return ChangeLogPastMetadata(packet) && HoldsOnlyPendingInserts(packet);
}

struct MergedRecordStream::Parts {
  Parts(PieceSink& sink, size_t piece_bytes, size_t whole_size_hint)
      : writer(sink, piece_bytes, whole_size_hint), encoder(writer, true) {}
  PieceWriter writer;
  Encoder encoder;
};

MergedRecordStream::MergedRecordStream(PieceSink& sink, size_t piece_bytes)
    : sink_(sink), piece_bytes_(piece_bytes) {}

MergedRecordStream::~MergedRecordStream() = default;

Status MergedRecordStream::Start(const Packet& packet, size_t total_records) {
  packet_ = &packet;
  total_ = total_records;
  // Room for the whole packet, guessed from the records held at their
  // widest: a sink that keeps the first piece (a file in memory) then
  // gathers the rest without moving it.
  const size_t held = std::max<size_t>(packet.records.size(), 1);
  const double guess = Encoder::UpperBoundOfSize(packet) +
                       static_cast<double>(packet.records.WidestFileSize()) / held *
                           static_cast<double>(total_records > held ? total_records - held : 0);
  const size_t hint = guess < static_cast<double>(std::numeric_limits<size_t>::max() / 4)
                          ? static_cast<size_t>(guess)
                          : 0;
  parts_ = std::make_unique<Parts>(sink_, piece_bytes_, hint);
  Status status = parts_->encoder.WriteHead(packet, total_records);
  StoredRecord record;
  for (size_t r = 0; status.ok() && r < packet.records.size(); ++r) {
    packet.records.Load(r, &record);
    status = Add(record.state, record.values);
  }
  return status;
}

Status MergedRecordStream::Add(uint8_t state, const std::vector<Value>& values) {
  if (parts_ == nullptr) return Status::InvalidArgument("cannot write the binary form: not started");
  ++written_;
  if (written_ > total_) {
    return Status::InvalidArgument("cannot write the binary form: more than the " +
                                   std::to_string(total_) + " records announced");
  }
  return parts_->encoder.WriteNextRecord(*packet_, state, values, written_);
}

Status MergedRecordStream::Finish() {
  if (parts_ == nullptr) return Status::InvalidArgument("cannot write the binary form: not started");
  if (written_ != total_) {
    return Status::InvalidArgument("cannot write the binary form: " + std::to_string(written_) +
                                   " records of the " + std::to_string(total_) + " announced");
  }
  return parts_->writer.Finish();
}

Status EncodeBinary(const Packet& packet, std::string* out) {
  out->clear();
  // One piece, the whole packet in the buffer reserved for it: in memory
  // there is nothing to gain from handing it out sooner.
  StringSink sink;
  Status status = EncodeBinary(packet, sink, std::numeric_limits<size_t>::max());
  if (status.ok()) *out = std::move(sink.bytes());
  return status;
}

}  // namespace tambrel::packet
