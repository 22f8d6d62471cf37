/*
 * Converts a packet between its in-memory form and a little-endian binary layout: a 24-byte
 * header, the field definitions, the dataset properties, then the records. Decoding runs front to
 * back through one shared bounds-checked reader, stops at the first defect and reports it with its
 * byte offset. Encoding appends the same parts in the same order to one output string and goes
 * back only to fill in the record offset and the null flags. Both directions frame values by size
 * and type word, and the encoder runs the decoder's own framing code over property payloads before
 * it writes them.
 */
#include "packet/BinaryCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "packet/FieldKinds.h"
#include "packet/TextEncoding.h"

namespace tambrel::packet {
namespace {

constexpr std::string_view kSignature("\x96\x19\xE0\xBD", 4);
constexpr size_t kHeaderSize = 24;
// Header words that hold the same value in every real file; other values are
// refused rather than silently rewritten.
constexpr uint32_t kHeaderWordAt4 = 1;
constexpr uint32_t kHeaderWordAt8 = 24;
constexpr uint32_t kHeaderWordAt18 = 3;
// The three offsets and the word at 18 leave no gap: two bytes at 12, four at 14, four at 18 and
// two at 22 end exactly at the header's 24 bytes.
constexpr size_t kFieldCountOffset = 12;
constexpr size_t kRecordCountOffset = 14;
constexpr size_t kRecordOffsetOffset = 22;
// The smallest field descriptor (empty name, four u16) and property (empty
// name, two u16, empty payload): the bounds for declared counts.
constexpr size_t kMinFieldDescriptor = 9;
constexpr size_t kMinProperty = 5;
// The header stores the record offset in two bytes, so the metadata, header included, must end at
// or before this position.
constexpr size_t kMaxMetadataEnd = 0xFFFF;
constexpr size_t kMaxNameBytes = 255;

// Each field has a two-bit flag in front of the record's values; the decoder refuses the two
// remaining patterns, 1 and 3.
constexpr uint8_t kNullFlagStored = 0;
constexpr uint8_t kNullFlagNull = 2;

// Two bits per field, rounded up to whole bytes: 4 fields take 15 / 8 = 1 byte, 5 fields take 17 /
// 8 = 2, and no fields take none.
size_t NullFlagBytes(size_t field_count) { return (2 * field_count + 7) / 8; }

bool IsPrefixSize(size_t size) { return size == 1 || size == 2 || size == 4; }

bool IsTextCode(uint16_t type_word) {
  const uint16_t base = type_word & kTypeBaseMask;
  return base == kCodeString || base == kCodeWideString;
}

std::string TypeWordText(uint16_t type_word, uint16_t size) {
  // The longest text, with a four-digit type word and a five-digit size, is 37 characters, so it
  // fits with its terminator.
  char text[48];
  std::snprintf(text, sizeof text, "unknown type word 0x%04X (size %u)", type_word,
                static_cast<unsigned>(size));
  return text;
}

// Widens a two's-complement number of `width` bytes. For 0xFFFE in two bytes the sign bit is
// 0x8000: the exclusive or gives 0x7FFE, and subtracting 0x8000 gives -2. Eight bytes need no
// widening.
int64_t SignExtend(uint64_t raw, size_t width) {
  if (width >= 8) return static_cast<int64_t>(raw);
  const uint64_t sign = uint64_t{1} << (8 * width - 1);
  return static_cast<int64_t>((raw ^ sign) - sign);
}

// Bounds-checked reading of the packet's bytes.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  size_t pos() const { return pos_; }
  // Cannot wrap below zero, because Take is the one place that moves the position and it never
  // passes the end.
  size_t left() const { return bytes_.size() - pos_; }
  size_t size() const { return bytes_.size(); }

  // Compares with what is left instead of adding to the position, so a huge declared count cannot
  // overflow the check. A failed read moves nothing and leaves `out` untouched.
  bool Take(size_t count, std::string_view* out) {
    if (count > left()) return false;
    *out = bytes_.substr(pos_, count);
    pos_ += count;
    return true;
  }
  bool Uint(size_t width, uint64_t* value) {
    std::string_view raw;
    if (!Take(width, &raw)) return false;
    *value = ReadLittleEndian(raw);
    return true;
  }
  bool U16(uint16_t* value) {
    uint64_t raw;
    if (!Uint(2, &raw)) return false;
    *value = static_cast<uint16_t>(raw);
    return true;
  }
  // The bytes from an earlier position up to the current one; `from` must be a position already
  // passed.
  std::string_view Slice(size_t from) const { return bytes_.substr(from, pos_ - from); }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// A value as framed: everything it takes (`framed`) and the bytes after any
// length prefix (`content`).
struct FramedValue {
  std::string_view framed;
  std::string_view content;
};

// Reads one value framed by `framing`. `descriptor_offset` is where the
// framing was declared (for an unusable prefix size).
class FrameReader {
 public:
  explicit FrameReader(Reader& reader) : reader_(reader) {}

  // The size of a framing has two meanings: with the varying flag it is the width of the length
  // prefix, without it the byte count of the value itself. The array flag puts a four-byte element
  // count in front of either form. On false, error() holds the reason and the offset.
  bool Read(BinaryFraming framing, size_t descriptor_offset, FramedValue* value) {
    const size_t start = reader_.pos();
    const bool varying = (framing.type_word & kTypeVarying) != 0;
    if (varying && !IsPrefixSize(framing.size)) {
      return Fail("unsupported length prefix size", descriptor_offset);
    }
    if ((framing.type_word & kTypeArray) != 0) {
      uint64_t count;
      if (!reader_.Uint(4, &count)) return Fail("array count runs past the end", start);
      if (!varying) {
        std::string_view elements;
        // The product cannot overflow: a 32-bit count times a 16-bit size stays well inside 64
        // bits.
        if (count * framing.size > reader_.left() ||
            !reader_.Take(count * framing.size, &elements)) {
          return Fail("array count runs past the end", start);
        }
      } else {
        // Each element takes at least its own length prefix, so this lower bound refuses an absurd
        // count before the loop starts.
        if (count * framing.size > reader_.left()) {
          return Fail("array count runs past the end", start);
        }
        // The elements are walked only to check them and to find where the array ends; the caller
        // gets them as one run of bytes.
        for (uint64_t i = 0; i < count; ++i) {
          std::string_view ignored;
          if (!ReadVarying(framing, &ignored)) return false;
        }
      }
      value->framed = reader_.Slice(start);
      // Drops the four-byte count alone; varying elements keep their own length prefixes in the
      // content.
      value->content = value->framed.substr(4);
      return true;
    }
    if (varying) {
      if (!ReadVarying(framing, &value->content)) return false;
    } else if (!reader_.Take(framing.size, &value->content)) {
      return Fail("value runs past the end", start);
    }
    // With a two-byte prefix, the bytes 03 00 41 42 43 give all five as framed and the last three
    // as content.
    value->framed = reader_.Slice(start);
    return true;
  }

  const DecodeResult& error() const { return error_; }

 private:
  bool ReadVarying(BinaryFraming framing, std::string_view* content) {
    const size_t start = reader_.pos();
    uint64_t length;
    // The length is compared with what is left after the prefix, so the Take below cannot fail and
    // leave no error behind.
    if (!reader_.Uint(framing.size, &length) || length > reader_.left()) {
      return Fail(IsTextCode(framing.type_word) ? "string length runs past the end"
                                                : "value length runs past the end",
                  start);
    }
    return reader_.Take(length, content);
  }

  bool Fail(const char* reason, size_t offset) {
    error_ = DecodeResult::AtOffset(reason, offset);
    return false;
  }

  Reader& reader_;
  DecodeResult error_;
};

class Decoder {
 public:
  explicit Decoder(std::string_view bytes) : reader_(bytes) {}

  // A false result from Parse means that some step has already put its reason and offset in
  // error_.
  DecodeResult Run(Packet* packet) { return Parse(packet) ? DecodeResult::Ok() : error_; }

 private:
  // The order of the steps is the order of the bytes: each read starts where the previous one
  // stopped. Records come last because splitting their bytes into values needs the finished field
  // definitions. The packet may be left partly filled on failure; DecodeBinary empties it.
  bool Parse(Packet* packet) {
    uint16_t field_count = 0;
    uint32_t record_count = 0;
    size_t record_offset = 0;
    if (!ReadHeader(&field_count, &record_count, &record_offset)) return false;
    // Checked before the resize, so that a short input declaring 65,535 fields is refused without
    // allocating them: they would need at least 589,815 bytes.
    if (static_cast<size_t>(field_count) * kMinFieldDescriptor > reader_.left()) {
      return Fail("field count runs past the end", kFieldCountOffset);
    }
    packet->fields.resize(field_count);
    for (FieldDef& field : packet->fields) {
      if (!ReadField(&field)) return false;
    }
    if (!ReadProperties(&packet->params)) return false;
    // The offset from the header is not used to jump, only to confirm that the field definitions
    // and properties took exactly the bytes declared for them.
    if (reader_.pos() != record_offset) {
      return Fail("metadata does not end at the record offset", reader_.pos());
    }
    // A record of nulls alone still takes its state byte and its flags: with 5 fields that is 1 +
    // 2 = 3 bytes. This bounds the 32-bit record count before memory is taken for it.
    const size_t record_size_min = 1 + NullFlagBytes(field_count);
    if (static_cast<uint64_t>(record_count) * record_size_min > reader_.left()) {
      return Fail("record count runs past the end", kRecordCountOffset);
    }
    packet->records.resize(record_count);
    for (StoredRecord& record : packet->records) {
      if (!ReadRecord(packet->fields, &record)) return false;
    }
    if (reader_.left() != 0) return Fail("bytes after the last record", reader_.pos());
    return true;
  }

  bool Fail(std::string reason, size_t offset) {
    error_ = DecodeResult::AtOffset(std::move(reason), offset);
    return false;
  }

  bool ReadHeader(uint16_t* field_count, uint32_t* record_count, size_t* record_offset) {
    // Compares as many signature bytes as the input has, so a short input with wrong bytes is a
    // bad signature, while one that is merely cut off, even an empty one, is a truncated header.
    const size_t available = std::min(reader_.size(), kSignature.size());
    std::string_view header;
    reader_.Take(available, &header);
    if (header != kSignature.substr(0, available)) return Fail("bad signature", 0);
    if (reader_.size() < kHeaderSize) return Fail("truncated header", 0);
    // From here `header` holds the 20 bytes after the signature, not the whole header.
    reader_.Take(kHeaderSize - available, &header);
    // Takes offsets counted from the start of the packet and shifts them by the signature's
    // length: the field count at 12 is read from index 8 of `header`.
    const auto word = [&](size_t offset, size_t width) {
      return ReadLittleEndian(header.substr(offset - available, width));
    };
    if (word(4, 4) != kHeaderWordAt4) return Fail("unexpected header word", 4);
    if (word(8, 4) != kHeaderWordAt8) return Fail("unexpected header word", 8);
    if (word(18, 4) != kHeaderWordAt18) return Fail("unexpected header word", 18);
    *field_count = static_cast<uint16_t>(word(kFieldCountOffset, 2));
    *record_count = static_cast<uint32_t>(word(kRecordCountOffset, 4));
    *record_offset = word(kRecordOffsetOffset, 2);
    // Both limits are checked here so that a nonsensical offset is reported at its own place in
    // the header, before any metadata is read.
    if (*record_offset < kHeaderSize) {
      return Fail("record offset is inside the header", kRecordOffsetOffset);
    }
    if (*record_offset > reader_.size()) {
      return Fail("record offset runs past the end", kRecordOffsetOffset);
    }
    return true;
  }

  // A name is one length byte and that many Windows-1252 bytes; it is kept as UTF-8. The error
  // offset is that of the length byte.
  bool ReadName(std::string* name, const char* reason) {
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
    // The type word follows the two-byte size, so an unknown type is reported at the word itself.
    const size_t type_offset = descriptor + 2;
    if (!reader_.U16(&field->size) || !reader_.U16(&field->type_word) ||
        !reader_.U16(&field->attributes)) {
      return Fail("field descriptor runs past the end", descriptor);
    }
    // The properties must be read before the kind is settled, because the same size and type word
    // can need the field's subtype to tell kinds apart.
    if (!ReadProperties(&field->properties)) return false;
    const std::optional<std::string> subtype = FieldSubtype(*field);
    const std::optional<FieldKind> kind = KindFromFraming({field->size, field->type_word}, subtype);
    if (!kind) return Fail(TypeWordText(field->type_word, field->size), type_offset);
    field->kind = *kind;
    return true;
  }

  // Serves both a field's own properties and those of the dataset, which have the same layout.
  bool ReadProperties(std::vector<Property>* properties) {
    const size_t start = reader_.pos();
    uint16_t count;
    // The smallest property is a zero name length, a size and a type word, 1 + 2 + 2 bytes, which
    // bounds the count before the resize.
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
      // Keeps the payload with its length prefix or array count, so the encoder can write it back
      // byte for byte without framing it again.
      property.payload = std::string(value.framed);
    }
    return true;
  }

  // A record is one state byte, the null flags of its fields, then the stored values in field
  // order with nothing between them.
  bool ReadRecord(const std::vector<FieldDef>& fields, StoredRecord* record) {
    const size_t start = reader_.pos();
    std::string_view head;
    if (!reader_.Take(1 + NullFlagBytes(fields.size()), &head)) {
      return Fail("record runs past the end", start);
    }
    record->state = static_cast<uint8_t>(head[0]);
    const std::string_view flags = head.substr(1);
    // Only a partly used last flag byte has spare bits. With 5 fields, one flag is in the second
    // byte, so its upper six bits must be zero. The test also keeps back() away from the empty
    // flags of a record without fields.
    if (fields.size() % 4 != 0) {
      const unsigned used_bits = 2 * (fields.size() % 4);
      if ((static_cast<unsigned char>(flags.back()) >> used_bits) != 0) {
        return Fail("unused null flag bits are set", start + flags.size());
      }
    }
    record->values.resize(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      // Four flags share a byte, lowest bits first: field index 5 is in byte 1, shifted right by
      // 2.
      const uint8_t flag = (static_cast<unsigned char>(flags[i / 4]) >> (2 * (i % 4))) & 3;
      // A null takes no bytes after the flags, so the reader stays put and the value keeps the
      // state that resize gave it.
      if (flag == kNullFlagNull) continue;
      if (flag != kNullFlagStored) {
        return Fail("unknown null flag " + std::to_string(flag), start + 1 + i / 4);
      }
      if (!ReadValue(fields[i], &record->values[i])) return false;
    }
    return true;
  }

  bool ReadValue(const FieldDef& field, Value* value) {
    const size_t start = reader_.pos();
    // These kinds are refused before their bytes are touched. A packet may still define such
    // fields, as long as every record holds null in them.
    switch (field.kind) {
      case FieldKind::kNestedRecord:
      case FieldKind::kNestedTable:
        return Fail("value of a nested field is not supported", start);
      case FieldKind::kArray:
        return Fail("value of an array field is not supported", start);
      case FieldKind::kUnset:
        return Fail("value of a field without a kind", start);
      default:
        break;
    }
    FrameReader frames(reader_);
    FramedValue framed;
    if (!frames.Read({field.size, field.type_word}, start, &framed)) {
      error_ = frames.error();
      return false;
    }
    const std::string_view content = framed.content;
    // Numeric kinds below work on this number. Longer content is left at 0 because only the text
    // and byte kinds, which read `content` itself, use it.
    const uint64_t raw = content.size() <= 8 ? ReadLittleEndian(content) : 0;
    switch (field.kind) {
      // Signed kinds widen by the number of bytes actually stored, so that a negative value keeps
      // its sign in 64 bits.
      case FieldKind::kInt16:
      case FieldKind::kInt32:
      case FieldKind::kInt64:
      case FieldKind::kFixed:
      case FieldKind::kDate:
      case FieldKind::kTime:
        *value = SignExtend(raw, content.size());
        return true;
      // No sign extension here: the two bytes FF FF are 65,535, not -1.
      case FieldKind::kUInt16:
      case FieldKind::kUInt32:
        *value = static_cast<int64_t>(raw);
        return true;
      // Any value other than zero reads as true, although the encoder writes one fixed pattern.
      case FieldKind::kBoolean:
        *value = raw != 0;
        return true;
      case FieldKind::kFloat:
      case FieldKind::kMoney:
      case FieldKind::kDateTime: {
        double number;
        // Copies the bit pattern; a cast would convert the integer's value instead.
        std::memcpy(&number, &raw, sizeof number);
        *value = number;
        return true;
      }
      // An empty string is stored as a marker in place of its text. Memos have no marker: their
      // empty text is simply a content of length zero.
      case FieldKind::kString:
        *value = content == kEmptyStringStored ? std::string() : Windows1252ToUtf8(content);
        return true;
      case FieldKind::kMemo:
        *value = Windows1252ToUtf8(content);
        return true;
      case FieldKind::kWideString:
      case FieldKind::kWideMemo:
        // UTF-16 text is made of two-byte units, so an odd byte count cannot be whole text.
        if (content.size() % 2 != 0) return Fail("wide text has an odd length", start);
        if (field.kind == FieldKind::kWideString && content == kEmptyWideStringStored) {
          *value = std::string();
        } else {
          *value = Utf16LeToUtf8(content);
        }
        return true;
      default:  // bytes, blobs, graphics: raw
        *value = std::string(content);
        return true;
    }
  }

  Reader reader_;
  DecodeResult error_;
};

// ---------------------------------------------------------------------------

class Encoder {
 public:
  // More than the encoded packet can take: every value at its widest.
  static size_t UpperBoundOfSize(const Packet& packet) {
    size_t size = 1 << 16;  // header and metadata at their largest
    for (const StoredRecord& record : packet.records) {
      size += 1 + NullFlagBytes(record.values.size());
      for (const Value& value : record.values) {
        // UTF-8 text takes at most twice its bytes as UTF-16, plus a prefix.
        const std::string* text = std::get_if<std::string>(&value);
        // A five-byte text counts as 14 bytes here, and a null as 8 although it adds nothing after
        // the flags.
        size += text != nullptr ? 2 * text->size() + 4 : 8;
      }
    }
    return size;
  }

  // With `merge_pending_inserts`, records are written as merged (state 0)
  // and the change log is left out.
  Encoder(std::string* out, bool merge_pending_inserts)
      : out_(*out), merge_pending_inserts_(merge_pending_inserts) {}

  // Needs an empty output string: the record offset is patched at a fixed index counted from the
  // string's start. On failure the string holds a partial packet, which EncodeBinary throws away.
  Status Run(const Packet& packet) {
    if (packet.fields.size() > 0xFFFF) return Invalid("more than 65,535 fields");
    if (packet.records.size() > std::numeric_limits<uint32_t>::max()) {
      return Invalid("more than 4,294,967,295 records");
    }
    // Reserving generously costs nothing until the pages are written, and
    // saves copying a large packet each time the buffer would have doubled.
    out_.reserve(UpperBoundOfSize(packet));
    out_.append(kSignature);
    AppendLittleEndian(out_, kHeaderWordAt4, 4);
    AppendLittleEndian(out_, kHeaderWordAt8, 4);
    AppendLittleEndian(out_, packet.fields.size(), 2);
    AppendLittleEndian(out_, packet.records.size(), 4);
    AppendLittleEndian(out_, kHeaderWordAt18, 4);
    AppendLittleEndian(out_, 0, 2);  // record offset, set below

    // Holds the framing written for each field, which can differ from the one in its definition,
    // so that the records are framed exactly as the metadata declares.
    std::vector<ResolvedField> resolved(packet.fields.size());
    for (size_t i = 0; i < packet.fields.size(); ++i) {
      Status status = WriteField(packet.fields[i], &resolved[i]);
      if (!status.ok()) return status;
    }
    Status status = WriteProperties(packet.params, "dataset");
    if (!status.ok()) return status;
    if (out_.size() > kMaxMetadataEnd) {
      // Set for this failure alone, which lets EncodeBinary tell it from defects that leaving out
      // the change log would not cure.
      metadata_too_large_ = true;
      return Invalid("the field definitions and properties take more than 65,535 bytes");
    }
    const size_t record_offset = out_.size();
    // Low byte first, as elsewhere in the packet: an offset of 300 is stored as 2C 01.
    out_[kRecordOffsetOffset] = static_cast<char>(record_offset & 0xFF);
    out_[kRecordOffsetOffset + 1] = static_cast<char>(record_offset >> 8);

    for (size_t r = 0; r < packet.records.size(); ++r) {
      // Records are numbered from 1 in error messages.
      status = WriteRecord(packet.fields, resolved, packet.records[r], r + 1);
      if (!status.ok()) return status;
    }
    return Status::Ok();
  }

 private:
  struct ResolvedField {
    BinaryFraming framing;
  };

  static Status Invalid(const std::string& message) {
    return Status::InvalidArgument("cannot write the binary form: " + message);
  }

  Status WriteName(std::string_view name, const std::string& what) {
    if (!FitsWindows1252(name)) {
      return Invalid(what + " \"" + std::string(name) + "\" has characters Windows-1252 lacks");
    }
    // The limit applies to the converted bytes, not to the UTF-8 ones: an accented letter such as
    // "é" takes two bytes in UTF-8 but one here.
    const std::string bytes = Utf8ToWindows1252(name);
    if (bytes.size() > kMaxNameBytes) {
      return Invalid(what + " \"" + std::string(name) + "\" is longer than 255 bytes");
    }
    AppendLittleEndian(out_, bytes.size(), 1);
    out_ += bytes;
    return Status::Ok();
  }

  // Writes one definition in the order ReadField reads it: name, size, type word, attributes,
  // properties.
  Status WriteField(const FieldDef& field, ResolvedField* resolved) {
    const std::string what = "field \"" + field.name + "\"";
    Status status = WriteName(field.name, "field name");
    if (!status.ok()) return status;
    if (!field.children.empty()) {
      return Invalid(what + ": the definitions of a nested field's parts have no binary form");
    }
    std::optional<BinaryFraming> framing;
    // A size and a type word that are both zero mean that the field has no framing of its own yet;
    // one is then derived from its kind and width. Otherwise its own framing is kept.
    if (field.size == 0 && field.type_word == 0) {
      framing = DefaultFraming(field.kind, FieldWidth(field));
    } else {
      framing = BinaryFraming{field.size, field.type_word};
    }
    if (!framing) return Invalid(what + " has no kind");
    const std::optional<std::string> subtype = FieldSubtype(field);
    // Asks the question the decoder will ask. A mismatch, or a framing that gives no kind, is
    // refused because the field would read back as something else.
    if (KindFromFraming(*framing, subtype) != field.kind) {
      return Invalid(what + ": its size, type word and SUBTYPE do not give its kind");
    }
    resolved->framing = *framing;
    AppendLittleEndian(out_, framing->size, 2);
    AppendLittleEndian(out_, framing->type_word, 2);
    AppendLittleEndian(out_, field.attributes, 2);
    return WriteProperties(field.properties, what);
  }

  Status WriteProperties(const std::vector<Property>& properties, const std::string& owner) {
    if (properties.size() > 0xFFFF) return Invalid(owner + " has more than 65,535 properties");
    // Only Run passes this owner. A field's owner text starts with the word "field", so a field
    // property named CHANGE_LOG is never dropped.
    const bool skip_log = merge_pending_inserts_ && owner == "dataset";
    // Taking off exactly one relies on the dataset having a single CHANGE_LOG, which
    // HoldsOnlyPendingInserts checks before a merging encoder is made.
    AppendLittleEndian(out_, properties.size() - (skip_log ? 1 : 0), 2);
    for (const Property& property : properties) {
      if (skip_log && property.name == "CHANGE_LOG") continue;
      Status status = WriteName(property.name, owner + " property name");
      if (!status.ok()) return status;
      // The payload must frame exactly as declared, or the file would not
      // read back.
      Reader reader(property.payload);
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
                     const std::vector<ResolvedField>& resolved, const StoredRecord& record,
                     size_t number) {
    // Checked first because the loop below indexes the values by field.
    if (record.values.size() != fields.size()) {
      return Invalid("record " + std::to_string(number) + " has " +
                     std::to_string(record.values.size()) + " values for " +
                     std::to_string(fields.size()) + " fields");
    }
    out_.push_back(merge_pending_inserts_ ? '\0' : static_cast<char>(record.state));
    // An index, not a pointer: appending values may move the string's storage while flags are
    // still being set.
    const size_t flags_at = out_.size();
    out_.append(NullFlagBytes(fields.size()), '\0');
    for (size_t i = 0; i < fields.size(); ++i) {
      if (IsNull(record.values[i])) {
        // Flags start as zero, meaning stored, so only nulls need a change. For field index 5 this
        // sets 2 << 2 = 8 in the second flag byte.
        out_[flags_at + i / 4] = static_cast<char>(
            static_cast<unsigned char>(out_[flags_at + i / 4]) | (kNullFlagNull << (2 * (i % 4))));
        continue;
      }
      Status status = WriteValue(fields[i], resolved[i].framing, record.values[i]);
      if (!status.ok()) {
        return Invalid("record " + std::to_string(number) + ", field \"" + fields[i].name +
                       "\": " + status.message());
      }
    }
    return Status::Ok();
  }

  // Failures here carry only the defect; WriteRecord says where.
  Status WriteValue(const FieldDef& field, BinaryFraming framing, const Value& value) {
    const auto* integer = std::get_if<int64_t>(&value);
    const auto* text = std::get_if<std::string>(&value);
    // Also refuses a value that holds no integer at all, so the dereferences after each check have
    // a target.
    const auto fits = [&](int64_t low, int64_t high) {
      return integer != nullptr && *integer >= low && *integer <= high;
    };
    switch (field.kind) {
      case FieldKind::kInt16:
        if (!fits(INT16_MIN, INT16_MAX)) return Status::InvalidArgument("not a 16-bit integer");
        // The conversion keeps the two's-complement bits, of which the framing's width is written:
        // -2 in two bytes becomes FE FF.
        return Fixed(framing, static_cast<uint64_t>(*integer));
      case FieldKind::kInt32:
      case FieldKind::kDate:
      case FieldKind::kTime:
        if (!fits(INT32_MIN, INT32_MAX)) return Status::InvalidArgument("not a 32-bit integer");
        return Fixed(framing, static_cast<uint64_t>(*integer));
      case FieldKind::kInt64:
      case FieldKind::kFixed:
        if (integer == nullptr) return Status::InvalidArgument("not an integer");
        return Fixed(framing, static_cast<uint64_t>(*integer));
      case FieldKind::kUInt16:
        if (!fits(0, UINT16_MAX)) return Status::InvalidArgument("not an unsigned 16-bit integer");
        return Fixed(framing, static_cast<uint64_t>(*integer));
      case FieldKind::kUInt32:
        if (!fits(0, UINT32_MAX)) return Status::InvalidArgument("not an unsigned 32-bit integer");
        return Fixed(framing, static_cast<uint64_t>(*integer));
      case FieldKind::kBoolean:
        if (!std::holds_alternative<bool>(value)) return Status::InvalidArgument("not a boolean");
        return Fixed(framing, std::get<bool>(value) ? kBooleanTrue : 0);
      case FieldKind::kFloat:
      case FieldKind::kMoney:
      case FieldKind::kDateTime: {
        if (!std::holds_alternative<double>(value)) return Status::InvalidArgument("not a number");
        uint64_t raw;
        const double number = std::get<double>(value);
        // Moves the bits of the double unchanged, the reverse of what ReadValue does.
        std::memcpy(&raw, &number, sizeof raw);
        return Fixed(framing, raw);
      }
      case FieldKind::kNestedRecord:
      case FieldKind::kNestedTable:
        return Status::InvalidArgument("a value of a nested field is not supported");
      case FieldKind::kArray:
        return Status::InvalidArgument("a value of an array field is not supported");
      case FieldKind::kUnset:
        return Status::InvalidArgument("the field has no kind");
      default:
        break;
    }
    // The kinds still left all hold their value as a string, either UTF-8 text or raw bytes.
    if (text == nullptr) return Status::InvalidArgument("not text or bytes");
    switch (field.kind) {
      case FieldKind::kString:
        // Writes the marker that ReadValue turns back into an empty string.
        return Varying(framing,
                       text->empty() ? std::string(kEmptyStringStored) : Utf8ToWindows1252(*text));
      case FieldKind::kWideString:
        return Varying(framing,
                       text->empty() ? std::string(kEmptyWideStringStored) : Utf8ToUtf16Le(*text));
      case FieldKind::kMemo:
        return Varying(framing, Utf8ToWindows1252(*text));
      case FieldKind::kWideMemo:
        return Varying(framing, Utf8ToUtf16Le(*text));
      default:  // bytes, blobs, graphics
        if ((framing.type_word & kTypeVarying) != 0) return Varying(framing, *text);
        // A fixed-size field cannot hold more than its size, and shorter content is filled up.
        // Three bytes in a five-byte field read back as five, padding included.
        if (text->size() > framing.size) {
          return Status::InvalidArgument("longer than the field's " + std::to_string(framing.size) +
                                         " bytes");
        }
        out_ += *text;
        out_.append(framing.size - text->size(), kFixedBytesPadding);
        return Status::Ok();
    }
  }

  // Cannot fail; it returns a status so that the cases of WriteValue can return it directly.
  Status Fixed(BinaryFraming framing, uint64_t raw) {
    AppendLittleEndian(out_, raw, framing.size);
    return Status::Ok();
  }

  Status Varying(BinaryFraming framing, const std::string& bytes) {
    // The largest length that the prefix can express: 255 for one byte, 65,535 for two. Widths of
    // four or more share the 32-bit limit, which keeps the shift below 64 bits.
    const uint64_t limit = framing.size >= 4 ? std::numeric_limits<uint32_t>::max()
                                             : (uint64_t{1} << (8 * framing.size)) - 1;
    if (bytes.size() > limit) {
      return Status::InvalidArgument("takes " + std::to_string(bytes.size()) +
                                     " bytes, more than its length prefix can frame (" +
                                     std::to_string(limit) + ")");
    }
    AppendLittleEndian(out_, bytes.size(), framing.size);
    out_ += bytes;
    return Status::Ok();
  }

  std::string& out_;
  bool merge_pending_inserts_;
  bool metadata_too_large_ = false;

 public:
  bool metadata_too_large() const { return metadata_too_large_; }
};

// True when the change log records nothing but inserts, so that merging it
// (dropping the log and the "inserted" marks) shows the same records in the
// same order.
bool HoldsOnlyPendingInserts(const Packet& packet) {
  // The log is a list of three-number entries. No log, an empty one or one ending in a partial
  // entry gives nothing to merge.
  const std::optional<std::vector<uint32_t>> log = ChangeLog(packet);
  if (!log || log->empty() || log->size() % 3 != 0) return false;
  // A second CHANGE_LOG would break the property count that WriteProperties lowers by one.
  size_t log_entries = 0;
  for (const Property& property : packet.params) {
    if (property.name == "CHANGE_LOG") ++log_entries;
  }
  if (log_entries != 1) return false;
  for (size_t i = 0; i < log->size(); i += 3) {
    // Each entry must have 0 as its second number and the inserted mark as its third; the first
    // number is not examined.
    if ((*log)[i + 1] != 0 || (*log)[i + 2] != kRowInserted) return false;
  }
  for (const StoredRecord& record : packet.records) {
    // Merging writes every state as 0, so a record with any other mark would lose it.
    if (record.state != 0 && record.state != kRowInserted) return false;
  }
  return true;
}

}  // namespace

// Whatever `packet` held before is discarded. On failure it comes back empty, never half read.
// Names, payloads and values are copies, so it does not depend on `bytes` afterwards.
DecodeResult DecodeBinary(std::string_view bytes, Packet* packet) {
  *packet = Packet();
  Decoder decoder(bytes);
  DecodeResult result = decoder.Run(packet);
  if (!result.ok) {
    *packet = Packet();
  } else {
    packet->form = PacketForm::kBinary;
    packet->changed = false;
  }
  return result;
}

// Replaces the content of `out`, which is left empty on failure. The packet itself is not changed,
// even when its records are written merged.
Status EncodeBinary(const Packet& packet, std::string* out) {
  out->clear();
  Encoder encoder(out, false);
  Status status = encoder.Run(packet);
  // The record offset is 16 bits wide, and a change log counts 12 bytes of
  // metadata per inserted record: a clean of more than about 5,000 records
  // could not be written at all. When the log holds only inserts, write the
  // records merged instead: every program reads the same records from it.
  if (encoder.metadata_too_large() && HoldsOnlyPendingInserts(packet)) {
    // The first attempt left its header and metadata behind; the second must start again from an
    // empty string.
    out->clear();
    status = Encoder(out, true).Run(packet);
  }
  if (!status.ok()) out->clear();
  return status;
}

}  // namespace tambrel::packet
