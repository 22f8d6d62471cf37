// Reading the binary form. The writer is BinaryEncoder.cpp; the layout is
// drawn in BinaryCodec.h.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/StopRequest.h"
#include "packet/BinaryCodec.h"
#include "packet/BinaryFormat.h"
#include "packet/BinaryFrames.h"
#include "packet/PackedDecimal.h"
#include "packet/TextEncoding.h"

namespace tambrel::packet {
namespace {

// Builds the message for a size and type word that match no kind. The longest result, "unknown
// type word 0xFFFF (size 65535)", is 37 characters, so it fits the buffer with its terminator.
std::string TypeWordText(uint16_t type_word, uint16_t size) {
  char text[48];
  std::snprintf(text, sizeof text, "unknown type word 0x%04X (size %u)", type_word,
                static_cast<unsigned>(size));
  return text;
}

// A field as its values are framed in the records.
struct FieldFrame {
  FieldKind kind = FieldKind::kUnset;
  BinaryFraming framing;
  const FieldKindInfo* info = nullptr;  // KindInfo(kind), looked up once
  // Fixed-point fields of the engine's layout: 18 bytes a value, of the
  // field's WIDTH (precision) and DECIMALS (places).
  bool packed = false;
  int precision = 0;
  int places = 0;
};

FieldFrame FrameOf(const FieldDef& field) {
  FieldFrame frame{field.kind, {field.size, field.type_word}, &KindInfo(field.kind)};
  if (field.kind == FieldKind::kFixed && field.size == kPackedFixedSize) {
    frame.packed = true;
    const PackedDecimalShape shape = PackedDecimalShapeOf(field).value_or(PackedDecimalShape{-1, 0});
    frame.precision = shape.precision;
    frame.places = shape.places;
  }
  return frame;
}

}  // namespace

struct BinaryRecordReader::Frames {
  std::vector<FieldFrame> list;
  bool has_array = false;
};

namespace {

// Reads the records of a packet. Made once to check every record (without
// `values`), and again for each record read later from the file's bytes,
// so that a record is read by the very code that checked it.
class RecordReader {
 public:
  RecordReader(ByteReader& reader, const std::vector<FieldFrame>& fields)
      : reader_(reader), fields_(fields) {}

  // Reads one record at the reader's position: its state into `*state` and,
  // unless `values` is null, its values. False, with error() set, when the
  // record is malformed.
  bool Read(uint8_t* state, std::vector<Value>* values, std::vector<HeldCell>* cells = nullptr) {
    const size_t start = reader_.pos();
    std::string_view head;
    if (!reader_.Take(1 + NullFlagBytes(fields_.size()), &head)) {
      return Fail("record runs past the end", start);
    }
    *state = static_cast<uint8_t>(head[0]);
    const std::string_view flags = head.substr(1);
    if (fields_.size() % 4 != 0) {
      const unsigned used_bits = 2 * (fields_.size() % 4);
      if ((static_cast<unsigned char>(flags.back()) >> used_bits) != 0) {
        return Fail("unused null flag bits are set", start + flags.size());
      }
    }
    if (values != nullptr) values->resize(fields_.size());
    if (cells != nullptr) cells->resize(fields_.size());
    // In a version made by an edit, flag 2 on a blob or memo leaves out what
    // the edit did not change (every other field is stored whole in each
    // version); elsewhere it is null.
    const bool edited = (*state & kRowModified) != 0;
    left_out_ = false;
    for (size_t i = 0; i < fields_.size(); ++i) {
      const uint8_t flag = (static_cast<unsigned char>(flags[i / 4]) >> (2 * (i % 4))) & 3;
      if (flag == kNullFlagNull || flag == kNullFlagStoredNull) {
        if (values != nullptr) {
          if (flag == kNullFlagStoredNull) {
            (*values)[i] = StoredNull{};
          } else if (edited && fields_[i].info->is_blob) {
            (*values)[i] = Unchanged{};
          } else {
            (*values)[i] = std::monostate{};
          }
        }
        if (cells != nullptr) (*cells)[i] = HeldCell{};
        if (flag == kNullFlagNull && edited && fields_[i].info->is_blob) left_out_ = true;
        continue;
      }
      if (flag != kNullFlagStored) {
        return Fail("unknown null flag " + std::to_string(flag), start + 1 + i / 4);
      }
      if (fields_[i].kind == FieldKind::kNestedRecord) {
        return Fail("a value stored for the nested record itself: not a layout seen",
                    start + 1 + i / 4);
      }
      const size_t value_start = reader_.pos();
      if (!ReadValue(fields_[i], values != nullptr ? &(*values)[i] : nullptr)) return false;
      if (cells != nullptr) (*cells)[i] = HeldCell{false, reader_.Slice(value_start)};
    }
    return true;
  }

  // One value framed as `field` frames it, from the reader's position.
  bool ReadOne(size_t field, Value* value) { return ReadValue(fields_[field], value); }

  const DecodeResult& error() const { return error_; }
  // True when the record read last leaves out a value its edit did not
  // change (its cells then do not say what the record shows).
  bool left_out() const { return left_out_; }
  // The most bytes a file form can need for the values read so far (see
  // RecordStore::WidestFileSize).
  size_t widest_file_size() const { return widest_; }

 private:
  bool Fail(std::string reason, size_t offset) {
    error_ = DecodeResult::AtOffset(std::move(reason), offset);
    return false;
  }

  // With a null `value`, checks the value and reads past it.
  bool ReadValue(const FieldFrame& field, Value* value) {
    const size_t start = reader_.pos();
    const FieldKindInfo& kind = *field.info;
    if (kind.value_class == ValueClass::kNested) {
      return Fail(field.kind == FieldKind::kArray ? "value of an array field is not supported"
                                                  : "value of a nested field is not supported",
                  start);
    }
    if (kind.value_class == ValueClass::kNone) {
      return Fail("value of a field without a kind", start);
    }
    std::string_view content;
    if (field.packed) {
      if (!reader_.Take(kPackedFixedValueBytes, &content)) {
        return Fail("value runs past the end", start);
      }
      int64_t scaled = 0;
      if (std::string reason =
              ReadPackedDecimal(content, field.precision, field.places, &scaled);
          !reason.empty()) {
        return Fail(std::move(reason), start);
      }
      if (value == nullptr) {
        Widen(kind.value_class, content);
      } else {
        *value = scaled;
      }
      return true;
    }
    if ((field.framing.type_word & (kTypeVarying | kTypeArray)) == 0) {
      // Fixed size, the most common framing, read as FrameReader reads it.
      if (!reader_.Take(field.framing.size, &content)) {
        return Fail("value runs past the end", start);
      }
    } else {
      FrameReader frames(reader_);
      FramedValue framed;
      if (!frames.Read(field.framing, start, &framed)) {
        error_ = frames.error();
        return false;
      }
      content = framed.content;
    }
    if (kind.value_class == ValueClass::kText && kind.coding == TextCoding::kUtf16Le &&
        content.size() % 2 != 0) {
      return Fail("wide text has an odd length", start);
    }
    if (value == nullptr) {
      Widen(kind.value_class, content);
      return true;
    }
    const uint64_t raw = content.size() <= 8 ? ReadLittleEndian(content) : 0;
    switch (kind.value_class) {
      case ValueClass::kInteger:
      case ValueClass::kFixed:
      case ValueClass::kDate:
      case ValueClass::kTime:
        *value = kind.min < 0 ? SignExtend(raw, content.size()) : static_cast<int64_t>(raw);
        return true;
      case ValueClass::kBoolean:
        *value = raw != 0;
        return true;
      case ValueClass::kFloat:
      case ValueClass::kDateTime: {
        double number;
        std::memcpy(&number, &raw, sizeof number);
        *value = number;
        return true;
      }
      case ValueClass::kText:
        ReadText(kind, content, value);
        return true;
      default:  // bytes, blobs, graphics: raw
        ReusedText(value)->assign(content);
        return true;
    }
  }

  // What the held value adds to the widest file size: 8 for a number, 4 and
  // twice its UTF-8 bytes for text and bytes. Text is counted at the most
  // its UTF-8 form can take: 8-bit text at 3 bytes a byte, wide text at 3
  // bytes a 2-byte unit.
  void Widen(ValueClass value_class, std::string_view content) {
    if (value_class == ValueClass::kFixed) {
      widest_ += kPackedFixedValueBytes;
    } else if (value_class == ValueClass::kText || value_class == ValueClass::kBytes ||
               value_class == ValueClass::kOpaque) {
      const size_t utf8 = value_class == ValueClass::kBytes ? content.size() : 3 * content.size();
      widest_ += 4 + 2 * utf8;
    } else {
      widest_ += 8;
    }
  }

  // Strings (not memos) store the empty text as one NUL unit.
  static void ReadText(const FieldKindInfo& kind, std::string_view content, Value* value) {
    std::string* text = ReusedText(value);
    text->clear();
    if (kind.coding == TextCoding::kUtf16Le) {
      const bool empty = !kind.is_blob && content == kEmptyWideStringStored;
      if (!empty) AppendUtf16LeAsUtf8(content, text);
    } else {
      const bool empty = !kind.is_blob && content == kEmptyStringStored;
      if (!empty) AppendWindows1252AsUtf8(content, text);
    }
  }

  // The string `*value` holds, made one if it holds something else: a
  // string of the record read before keeps its storage.
  static std::string* ReusedText(Value* value) {
    if (std::string* text = std::get_if<std::string>(value)) return text;
    return &value->emplace<std::string>();
  }

  ByteReader& reader_;
  const std::vector<FieldFrame>& fields_;
  DecodeResult error_;
  size_t widest_ = 0;
  bool left_out_ = false;
};

// Where each record begins, in 4 bytes a record: the low 32 bits of each
// offset, and the first record past each multiple of 4 GiB.
class RecordStarts {
 public:
  explicit RecordStarts(size_t count) { low_.reserve(count); }

  // Offsets come in increasing order.
  void Add(uint64_t offset) {
    while ((offset >> 32) > crossings_.size()) crossings_.push_back(low_.size());
    low_.push_back(static_cast<uint32_t>(offset));
  }

  size_t At(size_t index) const {
    const uint64_t high = static_cast<uint64_t>(
        std::upper_bound(crossings_.begin(), crossings_.end(), index) - crossings_.begin());
    return static_cast<size_t>((high << 32) | low_[index]);
  }

 private:
  std::vector<uint32_t> low_;
  std::vector<size_t> crossings_;  // for each 4 GiB passed: the first record beyond it
};

// The frames of a source that reads the binary form, or null.
const std::vector<FieldFrame>* FramesOf(const RecordSource& source);

// True when cells of `field` framed by `mine` and of `other_field` framed
// by `theirs` decode to the same value whenever their bytes are the same.
bool SameFrame(const std::vector<FieldFrame>& mine, size_t field,
               const std::vector<FieldFrame>* theirs, size_t other_field) {
  if (theirs == nullptr || field >= mine.size() || other_field >= theirs->size()) return false;
  const FieldFrame& a = mine[field];
  const FieldFrame& b = (*theirs)[other_field];
  return a.kind == b.kind && a.framing == b.framing && a.precision == b.precision &&
         a.places == b.places;
}

bool SameFrame(const FieldFrame& a, const FieldDef& definition) {
  const FieldFrame frame = FrameOf(definition);
  return frame.kind == a.kind && frame.framing == a.framing && frame.precision == a.precision &&
         frame.places == a.places;
}

// Readings of one record already checked (when its packet was read, or
// when a BinaryRecordReader took it), by the very code that checked it.
// Its values.
void LoadCheckedValues(std::string_view record, const std::vector<FieldFrame>& frames,
                       std::vector<Value>* values) {
  ByteReader reader(record);
  RecordReader records(reader, frames);
  uint8_t state = 0;
  const bool read = records.Read(&state, values);  // it reads again as it did then
  (void)read;
}

// Its cells as stored; with `shown`, false when the record leaves out a
// value (its cells then do not say what it shows).
bool ReadCheckedCells(std::string_view record, const std::vector<FieldFrame>& frames, bool shown,
                      std::vector<HeldCell>* cells) {
  ByteReader reader(record);
  RecordReader records(reader, frames);
  uint8_t state = 0;
  return records.Read(&state, nullptr, cells) && !(shown && records.left_out());
}

// The value of one of its cells.
void DecodeCheckedCell(const std::vector<FieldFrame>& frames, size_t field, const HeldCell& cell,
                       Value* value) {
  if (cell.null || field >= frames.size()) {
    *value = std::monostate{};
    return;
  }
  ByteReader reader(cell.bytes);
  RecordReader records(reader, frames);
  const bool read = records.ReadOne(field, value);  // read as it was when its record was
  (void)read;
}

// The records of a binary packet read in place: the file's bytes, kept, and
// where each record starts; a record is decoded when it is read.
class BinaryRecords : public RecordSource {
 public:
  BinaryRecords(SharedBytes bytes, const Packet& metadata, std::vector<FieldFrame> fields,
                RecordStarts starts, std::vector<uint8_t> states, size_t widest)
      : bytes_(std::move(bytes)),
        definitions_(metadata.fields),
        params_(metadata.params),
        version_(metadata.binary_version),
        fields_(std::move(fields)),
        starts_(std::move(starts)),
        states_(std::move(states)),
        widest_(widest) {}

  size_t size() const override { return states_.size(); }
  uint8_t State(size_t index) const override { return states_[index]; }
  size_t WidestFileSize() const override { return widest_; }

  void LoadValues(size_t index, std::vector<Value>* values) const override {
    LoadCheckedValues(Bytes(index), fields_, values);
  }

  bool HeldCells(size_t index, std::vector<HeldCell>* cells) const override {
    return ReadCheckedCells(Bytes(index), fields_, /*shown=*/true, cells);
  }

  bool StoredCells(size_t index, std::vector<HeldCell>* cells) const override {
    return ReadCheckedCells(Bytes(index), fields_, /*shown=*/false, cells);
  }

  bool SameCellForm(size_t field, const RecordSource& other, size_t other_field) const override {
    return SameFrame(fields_, field, FramesOf(other), other_field);
  }

  void DecodeCell(size_t field, const HeldCell& cell, Value* value) const override {
    DecodeCheckedCell(fields_, field, cell, value);
  }

  bool HoldsBinaryFramedAs(const std::vector<FieldDef>& fields) const override {
    if (fields.size() != fields_.size()) return false;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (!FramedAs(i, fields[i])) return false;
    }
    return true;
  }

  bool FramedAs(size_t field, const FieldDef& definition) const override {
    return field < fields_.size() && SameFrame(fields_[field], definition);
  }

  std::string_view BinaryRecordBytes(size_t index) const override { return Bytes(index); }

  const std::vector<FieldFrame>& frames() const { return fields_; }
  const SharedBytes& bytes() const { return bytes_; }
  // The packet's definitions and properties as read with these records.
  const std::vector<FieldDef>& definitions() const { return definitions_; }
  const std::vector<Property>& params() const { return params_; }
  uint32_t version() const { return version_; }

 private:
  // The bytes of record `index`.
  std::string_view Bytes(size_t index) const {
    const size_t start = starts_.At(index);
    const size_t end = index + 1 < states_.size() ? starts_.At(index + 1) : bytes_->size();
    return bytes_->view().substr(start, end - start);
  }

  SharedBytes bytes_;
  std::vector<FieldDef> definitions_;
  std::vector<Property> params_;
  uint32_t version_;
  std::vector<FieldFrame> fields_;
  RecordStarts starts_;  // where each record begins in bytes_
  std::vector<uint8_t> states_;
  size_t widest_;
};

const std::vector<FieldFrame>* FramesOf(const RecordSource& source) {
  if (const auto* records = dynamic_cast<const BinaryRecords*>(&source)) return &records->frames();
  if (const auto* reader = dynamic_cast<const BinaryRecordReader*>(&source)) {
    return &reader->frames().list;
  }
  return nullptr;
}

class Decoder {
 public:
  explicit Decoder(SharedBytes bytes) : bytes_(std::move(bytes)), reader_(bytes_->view()) {}

  DecodeResult Run(Packet* packet) { return Parse(packet) ? DecodeResult::Ok() : error_; }
  // After a successful Run: the records read in place.
  std::shared_ptr<const BinaryRecords> records() const { return records_; }

 private:
  bool Parse(Packet* packet) {
    uint16_t field_count = 0;
    uint32_t record_count = 0;
    size_t record_offset = 0;
    if (!ReadHeader(&field_count, &record_count, &record_offset)) return false;
    if (static_cast<size_t>(field_count) * kMinFieldDescriptor > reader_.left()) {
      return Fail("field count runs past the end", kFieldCountOffset);
    }
    packet->fields.resize(field_count);
    for (FieldDef& field : packet->fields) {
      if (!ReadField(&field)) return false;
    }
    if (!FindParts(&packet->fields)) return false;
    if (!ReadProperties(&packet->params)) return false;
    if (record_offset == kRecordsAfterMetadata) {
      if (reader_.pos() <= kMaxMetadataEnd) {
        return Fail("long metadata header on metadata of 65,535 bytes or fewer", kMetadataWordOffset);
      }
    } else if (reader_.pos() != record_offset) {
      return Fail("metadata does not end at the record offset", reader_.pos());
    }
    const size_t record_size_min = 1 + NullFlagBytes(field_count);
    if (static_cast<uint64_t>(record_count) * record_size_min > reader_.left()) {
      return Fail("record count runs past the end", kRecordCountOffset);
    }
    if (record_count > 0) {
      for (const FieldDef& field : packet->fields) {
        if (field.kind == FieldKind::kArray) {
          return Fail("records of a packet with the array field '" + field.name +
                          "': the layout of an array's values is not known",
                      reader_.pos());
        }
      }
    }
    // The records are checked here and read in place later: the packet
    // keeps the file's bytes and where each record starts.
    std::vector<FieldFrame> frames(packet->fields.size());
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = FrameOf(packet->fields[i]);
    RecordStarts starts(record_count);
    std::vector<uint8_t> states(record_count);
    RecordReader records(reader_, frames);
    for (uint32_t r = 0; r < record_count; ++r) {
      starts.Add(reader_.pos());
      if (!records.Read(&states[r], nullptr)) {
        error_ = records.error();
        return false;
      }
      if (StopRequested() != 0) return Fail(kStoppedOnRequest, reader_.pos());
    }
    if (reader_.left() != 0) return Fail("bytes after the last record", reader_.pos());
    packet->binary_version = version_;
    records_ = std::make_shared<BinaryRecords>(
        bytes_, *packet, std::move(frames), std::move(starts), std::move(states),
        records.widest_file_size() + uint64_t{record_count} * (1 + NullFlagBytes(field_count)));
    packet->records = RecordStore(records_);
    return true;
  }

  // Marks the parts of each nested record and array: a nested record's
  // size counts the fields that follow it as its parts (each with its own
  // parts); an array's elements are the fields after it named NAME[0],
  // NAME[1], ... in turn.
  bool FindParts(std::vector<FieldDef>* fields) {
    size_t next = 0;
    while (next < fields->size()) {
      if (!MarkParts(fields, &next, FieldDef::kNotAPart, 0)) return false;
    }
    return true;
  }

  bool MarkParts(std::vector<FieldDef>* fields, size_t* next, size_t parent, int depth) {
    const size_t at = (*next)++;
    FieldDef& field = (*fields)[at];
    field.part_of = parent;
    if (depth > kMaxNestingDepth) {
      return Fail("nested fields deeper than " + std::to_string(kMaxNestingDepth), kHeaderSize);
    }
    if (field.kind == FieldKind::kNestedRecord) {
      for (uint16_t part = 0; part < field.size; ++part) {
        if (*next >= fields->size()) {
          return Fail("nested record '" + field.name + "' has " + std::to_string(field.size) +
                          " parts, and fewer fields follow it",
                      kFieldCountOffset);
        }
        if (!MarkParts(fields, next, at, depth + 1)) return false;
      }
    } else if (field.kind == FieldKind::kArray) {
      for (size_t element = 0; *next < fields->size(); ++element) {
        if ((*fields)[*next].name != field.name + "[" + std::to_string(element) + "]") break;
        if (!MarkParts(fields, next, at, depth + 1)) return false;
      }
    }
    return true;
  }

  bool Fail(std::string reason, size_t offset) {
    error_ = DecodeResult::AtOffset(std::move(reason), offset);
    return false;
  }

  bool ReadHeader(uint16_t* field_count, uint32_t* record_count, size_t* record_offset) {
    const size_t available = std::min(reader_.size(), kBinarySignature.size());
    std::string_view header;
    reader_.Take(available, &header);
    if (header != kBinarySignature.substr(0, available)) return Fail("bad signature", 0);
    if (reader_.size() < kHeaderSize) return Fail("truncated header", 0);
    reader_.Take(kHeaderSize - available, &header);
    const auto word = [&](size_t offset, size_t width) {
      return ReadLittleEndian(header.substr(offset - available, width));
    };
    const uint64_t version = word(kVersionOffset, 4);
    if (version != kFlatVersion && version != kNestedVersion) {
      return Fail("unexpected header word", kVersionOffset);
    }
    version_ = static_cast<uint32_t>(version);
    for (const FixedHeaderWord& fixed : kFixedHeaderWords) {
      if (word(fixed.offset, 4) != fixed.value) return Fail("unexpected header word", fixed.offset);
    }
    *field_count = static_cast<uint16_t>(word(kFieldCountOffset, 2));
    *record_count = static_cast<uint32_t>(word(kRecordCountOffset, 4));
    const uint64_t metadata_word = word(kMetadataWordOffset, 4);
    *record_offset = word(kRecordOffsetOffset, 2);
    if (metadata_word == kLongMetadataWord) {
      // Metadata past what the 16-bit offset can say: the offset is 0 and
      // the records start where the metadata ends.
      if (*record_offset != 0) {
        return Fail("record offset with long metadata is not 0", kRecordOffsetOffset);
      }
      *record_offset = kRecordsAfterMetadata;
      return true;
    }
    if (metadata_word != kShortMetadataWord) {
      return Fail("unexpected header word", kMetadataWordOffset);
    }
    if (*record_offset < kHeaderSize) {
      return Fail("record offset is inside the header", kRecordOffsetOffset);
    }
    if (*record_offset > reader_.size()) {
      return Fail("record offset runs past the end", kRecordOffsetOffset);
    }
    return true;
  }

  bool ReadName(std::string* name, const char* reason) {
    // Errors point at the length byte, whether that byte or the text after it is missing.
    const size_t start = reader_.pos();
    uint64_t length;
    std::string_view raw;
    if (!reader_.Uint(1, &length) || !reader_.Take(length, &raw)) return Fail(reason, start);
    *name = Windows1252ToUtf8(raw);
    return true;
  }

  bool ReadField(FieldDef* field) {
    if (!ReadName(&field->name, "field name runs past the end")) return false;
    const size_t descriptor = reader_.pos();
    const size_t type_offset = descriptor + 2;
    if (!reader_.U16(&field->size) || !reader_.U16(&field->type_word) ||
        !reader_.U16(&field->attributes)) {
      return Fail("field descriptor runs past the end", descriptor);
    }
    if (!ReadProperties(&field->properties)) return false;
    const std::optional<std::string> subtype = FieldSubtype(*field);
    const std::optional<FieldKind> kind = KindFromFraming({field->size, field->type_word}, subtype);
    if (!kind) return Fail(TypeWordText(field->type_word, field->size), type_offset);
    if (*kind == FieldKind::kNestedTable) {
      return Fail("nested table field '" + field->name + "': no file shows its binary layout",
                  type_offset);
    }
    field->kind = *kind;
    // Packed decimals need a precision and places they can hold, whether or
    // not a record holds a value: the writer refuses the definition else.
    if (field->kind == FieldKind::kFixed && field->size == kPackedFixedSize) {
      const std::optional<PackedDecimalShape> shape = PackedDecimalShapeOf(*field);
      if (!shape) {
        return Fail("fixed-point field '" + field->name + "' without WIDTH (its precision)",
                    type_offset);
      }
      if (std::string defect = PackedDecimalShapeDefect(shape->precision, shape->places);
          !defect.empty()) {
        return Fail("field '" + field->name + "': " + defect, type_offset);
      }
    }
    return true;
  }

  bool ReadProperties(std::vector<Property>* properties) {
    const size_t start = reader_.pos();
    uint16_t count;
    if (!reader_.U16(&count) || static_cast<size_t>(count) * kMinProperty > reader_.left()) {
      return Fail("property count runs past the end", start);
    }
    properties->resize(count);
    for (Property& property : *properties) {
      if (!ReadName(&property.name, "property name runs past the end")) return false;
      const size_t descriptor = reader_.pos();
      if (!reader_.U16(&property.size) || !reader_.U16(&property.type_word)) {
        return Fail("property descriptor runs past the end", descriptor);
      }
      FrameReader frames(reader_);
      FramedValue value;
      if (!frames.Read({property.size, property.type_word}, descriptor, &value)) {
        error_ = frames.error();
        return false;
      }
      // Keeps the framed bytes, not just the content as record values do, and copies them so the
      // packet does not depend on the input buffer.
      property.payload = std::string(value.framed);
    }
    return true;
  }

  // Where a header with long metadata says the records start.
  static constexpr size_t kRecordsAfterMetadata = 0;
  // Nested fields nest no deeper than this: MarkParts recurses.
  static constexpr int kMaxNestingDepth = 32;

  SharedBytes bytes_;
  ByteReader reader_;
  DecodeResult error_;
  std::shared_ptr<const BinaryRecords> records_;
  uint32_t version_ = kFlatVersion;
};

// The packets read in place, for as long as some packet still uses their
// records: the same bytes, read again (each rehearsal of a clean over one
// held file opens them anew), give the same packet, so they are not checked
// a second time. Bytes never change once shared, which makes this exact.
// Only weak references are kept: nothing stays in memory for this.
class LastReadInPlace {
 public:
  bool Reuse(const SharedBytes& bytes, Packet* packet) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::weak_ptr<const BinaryRecords>& entry : read_) {
      const std::shared_ptr<const BinaryRecords> records = entry.lock();
      if (records == nullptr || records->bytes() != bytes) continue;
      packet->fields = records->definitions();
      packet->params = records->params();
      packet->records = RecordStore(records);
      packet->binary_version = records->version();
      return true;
    }
    return false;
  }

  void Remember(std::shared_ptr<const BinaryRecords> records) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(read_, [](const std::weak_ptr<const BinaryRecords>& entry) {
      return entry.expired();
    });
    // A few at most are in use at once (a file, its template, a rehearsal's).
    if (read_.size() >= kMostRemembered) read_.erase(read_.begin());
    read_.push_back(std::move(records));
  }

 private:
  static constexpr size_t kMostRemembered = 16;
  std::mutex mutex_;
  std::vector<std::weak_ptr<const BinaryRecords>> read_;
};

LastReadInPlace& LastRead() {
  static LastReadInPlace last;
  return last;
}

}  // namespace

DecodeResult DecodeBinary(std::string_view bytes, Packet* packet) {
  return DecodeBinary(HoldBytes(std::string(bytes)), packet);
}

DecodeResult DecodeBinary(SharedBytes bytes, Packet* packet) {
  *packet = Packet();
  if (bytes != nullptr && LastRead().Reuse(bytes, packet)) {
    packet->form = PacketForm::kBinary;
    packet->changed = false;
    return DecodeResult::Ok();
  }
  if (bytes == nullptr) bytes = HoldBytes(std::string());
  Decoder decoder(std::move(bytes));
  DecodeResult result = decoder.Run(packet);
  if (!result.ok) {
    *packet = Packet();
  } else {
    packet->form = PacketForm::kBinary;
    packet->changed = false;
    if (decoder.records() != nullptr) LastRead().Remember(decoder.records());
  }
  return result;
}

}  // namespace tambrel::packet

namespace tambrel::packet {

BinaryRecordReader::BinaryRecordReader(const std::vector<FieldDef>& fields)
    : frames_(std::make_unique<Frames>()) {
  frames_->list.reserve(fields.size());
  for (const FieldDef& field : fields) {
    // A definition made in memory, with no framing of its own yet, is
    // framed as the writer frames it.
    if (field.size == 0 && field.type_word == 0) {
      FieldDef framed = field;
      if (const std::optional<BinaryFraming> framing =
              DefaultFraming(field.kind, FieldWidth(field))) {
        framed.size = framing->size;
        framed.type_word = framing->type_word;
      }
      frames_->list.push_back(FrameOf(framed));
    } else {
      frames_->list.push_back(FrameOf(field));
    }
    if (field.kind == FieldKind::kArray) frames_->has_array = true;
  }
}

BinaryRecordReader::~BinaryRecordReader() = default;

DecodeResult BinaryRecordReader::Take(std::string_view record, std::vector<HeldCell>* cells) {
  held_ = false;
  record_ = {};
  if (frames_->has_array) {
    return DecodeResult::AtOffset(
        "a record of a packet with an array field: the layout of an "
        "array's values is not known",
        0);
  }
  ByteReader reader(record);
  RecordReader records(reader, frames_->list);
  uint8_t state = 0;
  if (!records.Read(&state, nullptr, cells)) return records.error();
  if (reader.left() != 0) return DecodeResult::AtOffset("bytes after the record", reader.pos());
  if (cells != nullptr && records.left_out()) {
    return DecodeResult::AtOffset("a record that leaves out values its edit did not change", 0);
  }
  record_ = record;
  held_ = true;
  widest_ = records.widest_file_size() + 1 + NullFlagBytes(frames_->list.size());
  return DecodeResult::Ok();
}

bool BinaryRecordReader::HeldCells(size_t index, std::vector<HeldCell>* cells) const {
  return held_ && index == 0 && ReadCheckedCells(record_, frames_->list, /*shown=*/true, cells);
}

bool BinaryRecordReader::StoredCells(size_t index, std::vector<HeldCell>* cells) const {
  return held_ && index == 0 && ReadCheckedCells(record_, frames_->list, /*shown=*/false, cells);
}

bool BinaryRecordReader::SameCellForm(size_t field, const RecordSource& other,
                                      size_t other_field) const {
  return SameFrame(frames_->list, field, FramesOf(other), other_field);
}

void BinaryRecordReader::DecodeCell(size_t field, const HeldCell& cell, Value* value) const {
  DecodeCheckedCell(frames_->list, field, cell, value);
}

bool BinaryRecordReader::HoldsBinaryFramedAs(const std::vector<FieldDef>& fields) const {
  if (fields.size() != frames_->list.size()) return false;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!SameFrame(frames_->list[i], fields[i])) return false;
  }
  return true;
}

bool BinaryRecordReader::FramedAs(size_t field, const FieldDef& definition) const {
  return field < frames_->list.size() && SameFrame(frames_->list[field], definition);
}

std::string_view BinaryRecordReader::BinaryRecordBytes(size_t index) const {
  return held_ && index == 0 ? record_ : std::string_view();
}

uint8_t BinaryRecordReader::State(size_t index) const {
  return held_ && index == 0 ? static_cast<uint8_t>(record_[0]) : 0;
}

void BinaryRecordReader::LoadValues(size_t index, std::vector<Value>* values) const {
  if (!held_ || index != 0) {
    values->clear();
    return;
  }
  LoadCheckedValues(record_, frames_->list, values);
}

}  // namespace tambrel::packet
