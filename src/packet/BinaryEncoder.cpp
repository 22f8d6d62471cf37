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
#include "packet/PackedDecimal.h"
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
  // More than the encoded packet likely takes: every value at its widest.
  static size_t UpperBoundOfSize(const Packet& packet) {
    size_t metadata = 1 << 16;
    for (const Property& property : packet.params) metadata += property.payload.size();
    return metadata + packet.records.WidestFileSize();
  }

  explicit Encoder(PieceWriter& writer, WrittenRecordTap* tap = nullptr)
      : writer_(writer), out_(writer.bytes()), tap_(tap) {}

  // The header and the metadata, whole in the writer's buffer: the record
  // offset is set once the metadata is written, before any of it is handed
  // on.
  Status WriteHead(const Packet& packet) {
    return WriteHead(packet, packet.params, packet.records.size());
  }
  // A change log written straight into the metadata, with no payload of
  // its own: the property at `index` of the dataset properties (whose
  // payload is empty) gets the entries `logged`, then a triplet
  // (number, 0, 4) for each number from `first` to `last`.
  struct GeneratedLog {
    size_t index = 0;
    const std::vector<uint32_t>* logged = nullptr;
    size_t first = 0, last = 0;
  };

  // The same for a packet that will have `record_count` records and the
  // dataset properties `params`, `log` (when given) among them.
  Status WriteHead(const Packet& packet, const std::vector<Property>& params, size_t record_count,
                   const GeneratedLog* log = nullptr) {
    if (packet.fields.size() > 0xFFFF) return Invalid("more than 65,535 fields");
    if (record_count > std::numeric_limits<uint32_t>::max()) {
      return Invalid("more than 4,294,967,295 records");
    }
    out_.append(kBinarySignature);
    out_.resize(kHeaderSize, '\0');
    PutLittleEndian(out_, kVersionOffset, VersionOf(packet), 4);
    for (const FixedHeaderWord& fixed : kFixedHeaderWords) {
      PutLittleEndian(out_, fixed.offset, fixed.value, 4);
    }
    PutLittleEndian(out_, kFieldCountOffset, packet.fields.size(), 2);
    PutLittleEndian(out_, kRecordCountOffset, record_count, 4);

    framings_.assign(packet.fields.size(), BinaryFraming{});
    packed_.assign(packet.fields.size(), PackedShape{});
    for (size_t i = 0; i < packet.fields.size(); ++i) {
      Status status = WriteField(packet.fields[i], &framings_[i], &packed_[i]);
      if (!status.ok()) return status;
    }
    Status status = CheckParts(packet, record_count);
    if (!status.ok()) return status;
    status = WriteProperties(params, "dataset", log);
    if (!status.ok()) return status;
    if (out_.size() > kMaxMetadataEnd) {
      // As the engine writes metadata the 16-bit offset cannot reach.
      PutLittleEndian(out_, kMetadataWordOffset, kLongMetadataWord, 4);
      PutLittleEndian(out_, kRecordOffsetOffset, 0, 2);
    } else {
      PutLittleEndian(out_, kMetadataWordOffset, kShortMetadataWord, 4);
      PutLittleEndian(out_, kRecordOffsetOffset, out_.size(), 2);
    }
    return Status::Ok();
  }

  // The records, after WriteHead succeeded, handed on a piece at a time
  // between records; then the rest.
  Status WriteRecords(const Packet& packet, bool finish = true) {
    StoredRecord record;  // reused, so that a record costs no allocation
    // Records read in place from a binary file of the same framing are
    // written as they were read (the state as it is now): nothing of them
    // is lost that the values do not hold, such as the bytes after a
    // fixed-point value's digits.
    const RecordSource* source = packet.records.empty() ? nullptr : packet.records.SourceOf(0);
    if (source != nullptr && !source->HoldsBinaryFramedAs(packet.fields)) source = nullptr;
    for (size_t r = 0; r < packet.records.size(); ++r) {
      Status status;
      const size_t start = out_.size();
      if (source != nullptr && packet.records.SourceOf(r) == source) {
        const std::string_view stored = source->BinaryRecordBytes(r);
        out_.push_back(static_cast<char>(packet.records.State(r)));
        out_.append(stored.substr(1));
      } else {
        packet.records.Load(r, &record);
        status = WriteRecord(packet.fields, framings_, record.state, record.values, r + 1);
      }
      if (!status.ok()) return status;
      Tap(start);
      if (StopRequested() != 0) return Status::IOError(kStoppedOnRequest);
      status = writer_.AtBoundary();
      if (!status.ok()) return status;
    }
    return finish ? writer_.Finish() : Status::Ok();
  }

  // The records `packet` holds, as WriteRecords writes them, without the
  // end: more may follow.
  Status WriteHeldRecords(const Packet& packet) { return WriteRecords(packet, false); }

  // One more record, numbered `number` (from 1) in messages, handed on with
  // the ones before it once they make a piece.
  Status WriteNextRecord(const Packet& packet, uint8_t state, const std::vector<Value>& values,
                         size_t number) {
    const size_t start = out_.size();
    Status status = WriteRecord(packet.fields, framings_, state, values, number);
    if (!status.ok()) return status;
    Tap(start);
    return writer_.AtBoundary();
  }

  // One more record given as its stored bytes after the state byte (the
  // null flags, then the values), written after `state` as they are.
  Status WriteNextStoredRecord(uint8_t state, std::string_view flags_and_values) {
    const size_t start = out_.size();
    out_.push_back(static_cast<char>(state));
    out_.append(flags_and_values);
    Tap(start);
    return writer_.AtBoundary();
  }

  // The version word: as read, else 2 for a packet with a nested record,
  // an array or a field of kind 27, else 1.
  static uint32_t VersionOf(const Packet& packet) {
    if (packet.binary_version != 0) return packet.binary_version;
    for (const FieldDef& field : packet.fields) {
      if (field.kind == FieldKind::kNestedRecord || field.kind == FieldKind::kArray ||
          field.kind == FieldKind::kKind27) {
        return kNestedVersion;
      }
    }
    return kFlatVersion;
  }

 private:
  // Shows the tap the record written from `start` on, before the writer
  // may hand its bytes on.
  void Tap(size_t start) {
    if (tap_ != nullptr) tap_->RecordWritten(std::string_view(out_).substr(start));
  }

  // A fixed-point field of the engine's layout: its precision and places.
  struct PackedShape {
    bool packed = false;
    int precision = 0;
    int places = 0;
  };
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

  Status WriteField(const FieldDef& field, BinaryFraming* written, PackedShape* packed) {
    const std::string what = "field \"" + field.name + "\"";
    Status status = WriteName(field.name, "field name");
    if (!status.ok()) return status;
    if (!field.children.empty()) {
      return Invalid(what + ": the definitions of a nested field's parts have no binary form");
    }
    if (!field.xml_fieldtype.empty()) {
      return Invalid(what + " is declared " + field.xml_fieldtype +
                     " in XML, and the binary kind of that fieldtype is not known");
    }
    if (field.kind == FieldKind::kNestedTable) {
      return Invalid(what + ": the binary layout of a nested table is not known");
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
    if (field.kind == FieldKind::kFixed && framing->size == kPackedFixedSize) {
      const std::optional<PackedDecimalShape> shape = PackedDecimalShapeOf(field);
      if (!shape) return Invalid(what + ": a fixed-point field without WIDTH (its precision)");
      if (std::string defect = PackedDecimalShapeDefect(shape->precision, shape->places);
          !defect.empty()) {
        return Invalid(what + ": " + defect);
      }
      *packed = PackedShape{true, shape->precision, shape->places};
    }
    AppendLittleEndian(out_, framing->size, 2);
    AppendLittleEndian(out_, framing->type_word, 2);
    AppendLittleEndian(out_, field.attributes, 2);
    return WriteProperties(field.properties, what);
  }

  // The parts of each nested record and array follow it, as FindParts of
  // the reader finds them; an array's values have no known layout.
  Status CheckParts(const Packet& packet, size_t record_count) {
    for (size_t i = 0; i < packet.fields.size(); ++i) {
      const FieldDef& field = packet.fields[i];
      if (field.kind == FieldKind::kArray && record_count > 0) {
        return Invalid("field \"" + field.name +
                       "\" is an array, and the layout of an array's values is not known");
      }
      if (field.is_part() && (field.part_of >= i || !IsNestedKind(packet.fields[field.part_of].kind))) {
        return Invalid("field \"" + field.name + "\" is a part of no nested field before it");
      }
    }
    return Status::Ok();
  }

  Status WriteProperties(const std::vector<Property>& properties, const std::string& owner,
                         const GeneratedLog* log = nullptr) {
    if (properties.size() > 0xFFFF) return Invalid(owner + " has more than 65,535 properties");
    AppendLittleEndian(out_, properties.size(), 2);
    for (size_t i = 0; i < properties.size(); ++i) {
      const Property& property = properties[i];
      Status status = WriteName(property.name, owner + " property name");
      if (!status.ok()) return status;
      AppendLittleEndian(out_, property.size, 2);
      AppendLittleEndian(out_, property.type_word, 2);
      const size_t payload_at = out_.size();
      if (log != nullptr && i == log->index) {
        AppendLittleEndian(out_, log->logged->size() + 3 * (log->last + 1 - log->first), 4);
        for (const uint32_t entry : *log->logged) AppendLittleEndian(out_, entry, 4);
        for (size_t number = log->first; number <= log->last; ++number) {
          AppendLittleEndian(out_, number, 4);
          AppendLittleEndian(out_, 0, 4);
          AppendLittleEndian(out_, kRowInserted, 4);
        }
      } else {
        out_ += property.payload;
      }
      // The payload must frame exactly as declared, or the file would not
      // read back.
      ByteReader reader(std::string_view(out_).substr(payload_at));
      FrameReader frames(reader);
      FramedValue value;
      if (!frames.Read({property.size, property.type_word}, 0, &value) || reader.left() != 0) {
        return Invalid(owner + " property \"" + property.name +
                       "\": its value does not match its size and type word");
      }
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
    out_.push_back(static_cast<char>(state));
    const size_t flags_at = out_.size();
    out_.append(NullFlagBytes(fields.size()), '\0');
    for (size_t i = 0; i < fields.size(); ++i) {
      if (!HoldsValue(values[i])) {
        if (IsUnchanged(values[i]) && (state & kRowModified) == 0) {
          return Invalid("record " + std::to_string(number) + ", field \"" + fields[i].name +
                         "\": a value left out as unchanged in a version no edit made");
        }
        if (IsUnchanged(values[i]) && !KindInfo(fields[i].kind).is_blob) {
          return Invalid("record " + std::to_string(number) + ", field \"" + fields[i].name +
                         "\": a value left out as unchanged in a field that is no blob or memo");
        }
        const unsigned flag =
            std::holds_alternative<StoredNull>(values[i]) ? kNullFlagStoredNull : kNullFlagNull;
        out_[flags_at + i / 4] = static_cast<char>(
            static_cast<unsigned char>(out_[flags_at + i / 4]) | (flag << (2 * (i % 4))));
        continue;
      }
      if (fields[i].kind == FieldKind::kNestedRecord) {
        return Invalid("record " + std::to_string(number) + ", field \"" + fields[i].name +
                       "\": a nested record stores no value of its own; its parts hold them");
      }
      if (packed_[i].packed) {
        const auto* scaled = std::get_if<int64_t>(&values[i]);
        std::string reason = scaled == nullptr
                                 ? std::string("not a fixed-point number")
                                 : AppendPackedDecimal(*scaled, packed_[i].precision,
                                                       packed_[i].places, &out_);
        if (!reason.empty()) {
          return Invalid("record " + std::to_string(number) + ", field \"" + fields[i].name +
                         "\": " + reason);
        }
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
      case ValueClass::kOpaque: {
        // Kept as read: exactly the field's size.
        const auto* bytes = std::get_if<std::string>(&value);
        if (bytes == nullptr || bytes->size() != framing.size) {
          return Status::InvalidArgument("not the " + std::to_string(framing.size) +
                                         " bytes of a kind-27 value");
        }
        out_ += *bytes;
        return Status::Ok();
      }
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
  WrittenRecordTap* tap_;  // told each record written, when not null
  std::vector<BinaryFraming> framings_;
  std::vector<PackedShape> packed_;
};

}  // namespace

Status EncodeBinary(const Packet& packet, PieceSink& sink, size_t piece_bytes) {
  PieceWriter writer(sink, piece_bytes, Encoder::UpperBoundOfSize(packet));
  Encoder encoder(writer);
  Status status = encoder.WriteHead(packet);
  if (!status.ok()) return status;
  return encoder.WriteRecords(packet);
}

bool ChangeLogPastMetadata(const Packet& packet) {
  const Property* log = FindProperty(packet.params, "CHANGE_LOG");
  return log != nullptr && log->payload.size() > kMaxMetadataEnd;
}

struct InsertedRecordStream::Parts {
  Parts(PieceSink& sink, size_t piece_bytes, size_t whole_size_hint, WrittenRecordTap* tap)
      : writer(sink, piece_bytes, whole_size_hint), encoder(writer, tap) {}
  PieceWriter writer;
  Encoder encoder;
  std::vector<Property> params;  // the packet's, with the log of every insert to come
};

InsertedRecordStream::InsertedRecordStream(PieceSink& sink, size_t piece_bytes,
                                           WrittenRecordTap* tap)
    : sink_(sink), piece_bytes_(piece_bytes), tap_(tap) {}

InsertedRecordStream::~InsertedRecordStream() = default;

Status InsertedRecordStream::Start(const Packet& packet, size_t total_records,
                                   size_t coming_bytes) {
  packet_ = &packet;
  total_ = total_records;
  // Room for the whole packet, guessed from the records held at their
  // widest: a sink that keeps the first piece (a file in memory) then
  // gathers the rest without moving it.
  const size_t held = std::max<size_t>(packet.records.size(), 1);
  const size_t coming = total_records > packet.records.size() ? total_records - packet.records.size() : 0;
  const double sampled = static_cast<double>(packet.records.WidestFileSize()) / held *
                        static_cast<double>(coming);
  const double guess = Encoder::UpperBoundOfSize(packet) + 12.0 * static_cast<double>(coming) +
                       (coming_bytes != 0 ? static_cast<double>(coming_bytes) : sampled);
  const size_t hint = guess < static_cast<double>(std::numeric_limits<size_t>::max() / 4)
                          ? static_cast<size_t>(guess)
                          : 0;
  parts_ = std::make_unique<Parts>(sink_, piece_bytes_, hint, tap_);
  // The change log as AppendInsertedValues leaves it once every announced
  // record is posted: the log held, and a triplet (number, 0, 4) for each.
  parts_->params = packet.params;
  std::vector<uint32_t> logged;
  std::optional<Encoder::GeneratedLog> log;
  if (coming > 0) {
    if (total_records > std::numeric_limits<uint32_t>::max()) {
      return Status::InvalidArgument("cannot write the binary form: more than 4,294,967,295 records");
    }
    // Written straight into the metadata: a million inserts take 12 MB
    // there, and no second copy of them as a payload or as numbers.
    logged = ChangeLog(packet).value_or(std::vector<uint32_t>{});
    const BinaryFraming framing = *KnownPropertyFraming("CHANGE_LOG");
    Property placeholder{"CHANGE_LOG", framing.size, framing.type_word, {}};
    log.emplace();
    log->index = parts_->params.size();
    for (size_t i = 0; i < parts_->params.size(); ++i) {
      if (parts_->params[i].name == placeholder.name) {
        log->index = i;
        break;
      }
    }
    if (log->index == parts_->params.size()) {
      parts_->params.push_back(std::move(placeholder));
    } else {
      parts_->params[log->index] = std::move(placeholder);
    }
    log->logged = &logged;
    log->first = packet.records.size() + 1;
    log->last = total_records;
  }
  Status status =
      parts_->encoder.WriteHead(packet, parts_->params, total_records, log ? &*log : nullptr);
  parts_->params.clear();  // written: the metadata is in the writer's buffer now
  parts_->params.shrink_to_fit();
  if (status.ok()) status = parts_->encoder.WriteHeldRecords(packet);
  written_ = packet.records.size();
  return status;
}

Status InsertedRecordStream::Add(const std::vector<Value>& values) {
  if (parts_ == nullptr) return Status::InvalidArgument("cannot write the binary form: not started");
  ++written_;
  if (written_ > total_) {
    return Status::InvalidArgument("cannot write the binary form: more than the " +
                                   std::to_string(total_) + " records announced");
  }
  return parts_->encoder.WriteNextRecord(*packet_, kRowInserted, values, written_);
}

Status InsertedRecordStream::AddStored(std::string_view flags_and_values) {
  if (parts_ == nullptr) return Status::InvalidArgument("cannot write the binary form: not started");
  ++written_;
  if (written_ > total_) {
    return Status::InvalidArgument("cannot write the binary form: more than the " +
                                   std::to_string(total_) + " records announced");
  }
  return parts_->encoder.WriteNextStoredRecord(kRowInserted, flags_and_values);
}

Status InsertedRecordStream::Finish() {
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
