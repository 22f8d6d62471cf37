// Reading the binary form. The writer is BinaryEncoder.cpp; the layout is
// drawn in BinaryCodec.h.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "base/StopRequest.h"
#include "packet/BinaryCodec.h"
#include "packet/BinaryFormat.h"
#include "packet/BinaryFrames.h"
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

// Decodes one packet in a single forward pass, with each helper starting where the one before left
// the reader. A helper that returns false has already filled in error_, so callers just pass the
// false up. Neither the reader nor the error is reset, so an instance serves one Run.
class Decoder {
 public:
  explicit Decoder(std::string_view bytes) : reader_(bytes) {}

  DecodeResult Run(Packet* packet) { return Parse(packet) ? DecodeResult::Ok() : error_; }

 private:
  bool Parse(Packet* packet) {
    uint16_t field_count = 0;
    uint32_t record_count = 0;
    size_t record_offset = 0;
    if (!ReadHeader(&field_count, &record_count, &record_offset)) return false;
    // Checked before the resize below, so that a declared count the remaining bytes cannot hold
    // never leads to an allocation.
    if (static_cast<size_t>(field_count) * kMinFieldDescriptor > reader_.left()) {
      return Fail("field count runs past the end", kFieldCountOffset);
    }
    packet->fields.resize(field_count);
    for (FieldDef& field : packet->fields) {
      if (!ReadField(&field)) return false;
    }
    if (!ReadProperties(&packet->params)) return false;
    if (reader_.pos() != record_offset) {
      return Fail("metadata does not end at the record offset", reader_.pos());
    }
    // The smallest record has every field null: a state byte and the null flags. With 5 fields the
    // flags take 2 bytes, so a record needs at least 3. The product below is taken in 64 bits, so
    // a large u32 count cannot wrap and pass the check.
    const size_t record_size_min = 1 + NullFlagBytes(field_count);
    if (static_cast<uint64_t>(record_count) * record_size_min > reader_.left()) {
      return Fail("record count runs past the end", kRecordCountOffset);
    }
    // Held, the records take about their bytes in the file plus a tag a
    // value; a hint only, so it is kept within reason on 32-bit systems.
    const uint64_t hint = reader_.left() + uint64_t{record_count} * (2 + uint64_t{field_count});
    packet->records.reserve(record_count, static_cast<size_t>(std::min<uint64_t>(
                                              hint, std::numeric_limits<size_t>::max() / 4)));
    StoredRecord record;  // reused, so that a record costs no allocation
    for (uint32_t r = 0; r < record_count; ++r) {
      if (!ReadRecord(packet->fields, &record)) return false;
      packet->records.Append(record.state, record.values);
      // Asked once a record, so a long load can be abandoned midway. The stop travels the same
      // path as a format error, and the records appended so far are dropped by DecodeBinary.
      if (StopRequested() != 0) return Fail(kStoppedOnRequest, reader_.pos());
    }
    if (reader_.left() != 0) return Fail("bytes after the last record", reader_.pos());
    return true;
  }

  bool Fail(std::string reason, size_t offset) {
    error_ = DecodeResult::AtOffset(std::move(reason), offset);
    return false;
  }

  bool ReadHeader(uint16_t* field_count, uint32_t* record_count, size_t* record_offset) {
    // The signature is compared over as many bytes as exist, before the length is checked. Three
    // bytes 96 19 E0 are therefore a truncated header, while three other bytes are a bad
    // signature.
    const size_t available = std::min(reader_.size(), kBinarySignature.size());
    std::string_view header;
    reader_.Take(available, &header);
    if (header != kBinarySignature.substr(0, available)) return Fail("bad signature", 0);
    if (reader_.size() < kHeaderSize) return Fail("truncated header", 0);
    reader_.Take(kHeaderSize - available, &header);
    // Takes offsets from the start of the packet, but header now begins after the signature. The
    // field count at offset 12 is thus read at index 8.
    const auto word = [&](size_t offset, size_t width) {
      return ReadLittleEndian(header.substr(offset - available, width));
    };
    for (const FixedHeaderWord& fixed : kFixedHeaderWords) {
      if (word(fixed.offset, 4) != fixed.value) return Fail("unexpected header word", fixed.offset);
    }
    *field_count = static_cast<uint16_t>(word(kFieldCountOffset, 2));
    *record_count = static_cast<uint32_t>(word(kRecordCountOffset, 4));
    *record_offset = word(kRecordOffsetOffset, 2);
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
    // Remembered now because the kind is settled only after the properties have been read, when
    // the reader is well past the type word. The 2 skips the size.
    const size_t type_offset = descriptor + 2;
    if (!reader_.U16(&field->size) || !reader_.U16(&field->type_word) ||
        !reader_.U16(&field->attributes)) {
      return Fail("field descriptor runs past the end", descriptor);
    }
    if (!ReadProperties(&field->properties)) return false;
    // The subtype comes from the field, so its properties must be loaded first. Size and type word
    // alone do not settle the kind.
    const std::optional<std::string> subtype = FieldSubtype(*field);
    const std::optional<FieldKind> kind = KindFromFraming({field->size, field->type_word}, subtype);
    if (!kind) return Fail(TypeWordText(field->type_word, field->size), type_offset);
    field->kind = *kind;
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

  // Fills the caller's record in place. Every value is overwritten or set to null, so nothing of
  // the preceding record shows through.
  bool ReadRecord(const std::vector<FieldDef>& fields, StoredRecord* record) {
    const size_t start = reader_.pos();
    std::string_view head;
    if (!reader_.Take(1 + NullFlagBytes(fields.size()), &head)) {
      return Fail("record runs past the end", start);
    }
    record->state = static_cast<uint8_t>(head[0]);
    const std::string_view flags = head.substr(1);
    // With 5 fields the second flag byte uses only its low 2 bits, and the upper 6 must be zero. A
    // multiple of 4 leaves no spare bits, and the test also keeps back() from being called on
    // empty flags when there are no fields.
    if (fields.size() % 4 != 0) {
      const unsigned used_bits = 2 * (fields.size() % 4);
      if ((static_cast<unsigned char>(flags.back()) >> used_bits) != 0) {
        return Fail("unused null flag bits are set", start + flags.size());
      }
    }
    record->values.resize(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      // Field 6 has its flag in byte 1, bits 4 and 5. A null takes no bytes among the values, so
      // reading goes straight on to the next field; flags 1 and 3 are rejected.
      const uint8_t flag = (static_cast<unsigned char>(flags[i / 4]) >> (2 * (i % 4))) & 3;
      if (flag == kNullFlagNull) {
        record->values[i] = std::monostate{};
        continue;
      }
      if (flag != kNullFlagStored) {
        return Fail("unknown null flag " + std::to_string(flag), start + 1 + i / 4);
      }
      if (!ReadValue(fields[i], &record->values[i])) return false;
    }
    return true;
  }

  bool ReadValue(const FieldDef& field, Value* value) {
    const size_t start = reader_.pos();
    const FieldKindInfo& kind = KindInfo(field.kind);
    // Reached only for stored values, so a packet with a nested field still loads when that field
    // is null in all its records.
    if (kind.value_class == ValueClass::kNested) {
      return Fail(field.kind == FieldKind::kArray ? "value of an array field is not supported"
                                                  : "value of a nested field is not supported",
                  start);
    }
    if (kind.value_class == ValueClass::kNone) {
      return Fail("value of a field without a kind", start);
    }
    FrameReader frames(reader_);
    FramedValue framed;
    if (!frames.Read({field.size, field.type_word}, start, &framed)) {
      error_ = frames.error();
      return false;
    }
    const std::string_view content = framed.content;
    const uint64_t raw = content.size() <= 8 ? ReadLittleEndian(content) : 0;
    switch (kind.value_class) {
      // The kind's minimum tells signed from unsigned: two bytes FF FF become -1 when it is
      // negative and 65535 otherwise.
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
        // Copies the bit pattern, with no numeric conversion. As raw was assembled from
        // little-endian bytes, the result does not depend on the host's byte order.
        std::memcpy(&number, &raw, sizeof number);
        *value = number;
        return true;
      }
      case ValueClass::kText:
        return ReadText(kind, content, start, value);
      default:  // bytes, blobs, graphics: raw
        ReusedText(value)->assign(content);
        return true;
    }
  }

  // Strings (not memos) store the empty text as one NUL unit.
  bool ReadText(const FieldKindInfo& kind, std::string_view content, size_t start, Value* value) {
    if (kind.coding == TextCoding::kUtf16Le) {
      if (content.size() % 2 != 0) return Fail("wide text has an odd length", start);
      // A memo is exempt, so one holding a single NUL unit keeps it as text. Content of length 0
      // gives an empty string either way.
      const bool empty = !kind.is_blob && content == kEmptyWideStringStored;
      std::string* text = ReusedText(value);
      text->clear();
      if (!empty) AppendUtf16LeAsUtf8(content, text);
    } else {
      const bool empty = !kind.is_blob && content == kEmptyStringStored;
      std::string* text = ReusedText(value);
      // Needed because the string may still hold the text of the preceding record, and the
      // conversion appends.
      text->clear();
      if (!empty) AppendWindows1252AsUtf8(content, text);
    }
    return true;
  }

  // The string `*value` holds, made one if it holds something else: a
  // string of the record read before keeps its storage.
  static std::string* ReusedText(Value* value) {
    if (std::string* text = std::get_if<std::string>(value)) return text;
    return &value->emplace<std::string>();
  }

  ByteReader reader_;
  DecodeResult error_;
};

}  // namespace

DecodeResult DecodeBinary(std::string_view bytes, Packet* packet) {
  *packet = Packet();
  Decoder decoder(bytes);
  DecodeResult result = decoder.Run(packet);
  // Parsing fills the packet as it goes, so a failure can leave fields and records behind;
  // replacing the whole packet discards them.
  if (!result.ok) {
    *packet = Packet();
  } else {
    packet->form = PacketForm::kBinary;
    packet->changed = false;
  }
  return result;
}

}  // namespace tambrel::packet
