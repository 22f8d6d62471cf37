#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/SharedBytes.h"
#include "base/Status.h"
#include "packet/DecodeResult.h"
#include "packet/EncodedPieces.h"
#include "packet/Packet.h"

namespace tambrel::packet {

// The binary form of a data packet, in memory: decoded by BinaryDecoder.cpp,
// encoded by BinaryEncoder.cpp, with the constants of BinaryFormat.h and the
// kind framings of FieldKinds.h. Little-endian throughout, no padding.
//
//   offset  size  content
//   0       4     signature 96 19 E0 BD
//   4       4     u32 version: 1, or 2 with a nested record, an array or kind 27
//   8       4     u32 24
//   12      2     u16 field count F (the parts of nested fields included)
//   14      4     u32 stored record count (superseded and deleted versions too)
//   18      4     u32 3, or 1 when the metadata takes more than 65,535 bytes
//   22      2     u16 record offset: where the first record starts, or 0
//                 with the word 1 at 18 (the records follow the metadata)
//   24      ...   F field descriptors, u16 dataset property count, properties
//   record  ...   the stored records, up to the end of the file
//
//   name                 u8 length, then that many Windows-1252 bytes
//   field descriptor     name, u16 size, u16 type word, u16 attributes,
//                        u16 property count, properties; a nested record
//                        (0x010C) is followed by its `size` parts, an array
//                        (0x030D) by its elements NAME[0], NAME[1], ...
//   property             name, u16 size, u16 type word, payload framed as a
//                        value of that size and type word
//   type word            base code (low 6 bits) | 0x40 varying | 0x80 array
//   value, fixed         `size` bytes; fixed-point of size 12: 18 bytes
//                        (PackedDecimal.h)
//   value, varying       u<size> length (size 1, 2 or 4), then that many bytes
//   value, array         u32 count, then count elements of `size` bytes
//   record               u8 row state, null flags (2 bits a field, field i in
//                        bits 2*(i%4) of byte i/4: 0 stored, 1 and 2 null; 2
//                        on a blob in a version made by an edit: unchanged),
//                        then the
//                        values of the stored fields in field order

// Decodes `bytes`, which must be one whole binary packet and nothing more.
// On failure `*packet` is left empty (a default Packet) and the result names
// the defect and its byte offset. Never reads past `bytes`, and allocates
// only after checking a declared count or length against the bytes left.
// The loaded packet has form kBinary and `changed` false.
[[nodiscard]] DecodeResult DecodeBinary(std::string_view bytes, Packet* packet);
// The same over bytes the packet then keeps: every record is checked here,
// and read from `bytes` in place whenever it is read (RecordSource), so that
// no decoded copy of the records is made. (The overload above keeps a copy
// of its bytes.)
[[nodiscard]] DecodeResult DecodeBinary(SharedBytes bytes, Packet* packet);

// Encodes `packet` in the binary form into `*out` (replacing its content).
// A packet loaded by DecodeBinary comes out byte for byte as it went in: its
// metadata is written as read, and records read in place (RecordSource) as
// they were read, their state as it is now. Records the store holds itself
// are written from their values, in the writer's spelling where the reader
// takes several: a true as FF FF, an empty string as length 1 and one 00
// byte, a fixed-point value with its precision and places after the
// digits. Null cells
// are written with flag 2, StoredNull ones with flag 1, Unchanged ones (only
// on blobs in versions made by an edit) with flag 2.
// Metadata of more than 65,535 bytes (a long change log) is written as the
// engine writes it: the word 1 at byte 18 and a record offset of 0.
// The XML-only parts of a field (kept attributes and child elements of a
// FIELD) have no place in the binary form and are not written.
// Fails, with `*out` empty, when the packet cannot be framed: a name over
// 255 bytes or not representable in Windows-1252, a value that does not fit
// its field's framing, a value of a nested record itself or an array (whose
// layout is not known), a negative fixed-point value (its sign's layout is
// not known), a nested table.
[[nodiscard]] Status EncodeBinary(const Packet& packet, std::string* out);

// The same bytes, handed to `sink` in pieces of about `piece_bytes` (see PieceWriter), each
// between two records; the header and the metadata go whole in the first piece. Honours a stop
// request (base/StopRequest.h) after each record, failing with kStoppedOnRequest. On a failure,
// the engine's reason or the sink's own, the pieces handed on so far are not the packet and must
// be dropped: a packet whose defect shows in its metadata fails before any piece.
[[nodiscard]] Status EncodeBinary(const Packet& packet, PieceSink& sink, size_t piece_bytes);

// True when the change log alone is past what a 16-bit record offset can
// reach: a clean has posted thousands of records, and InsertedRecordStream
// can write the rest as they come.
bool ChangeLogPastMetadata(const Packet& packet);

// Told each record an InsertedRecordStream writes, as it writes it, in the
// packet's order (the records it held at Start first): for following the
// records of a packet whose bytes go elsewhere.
class WrittenRecordTap {
 public:
  virtual ~WrittenRecordTap() = default;
  // `record` is one record as the binary form stores it, its state byte
  // first; valid only during the call.
  virtual void RecordWritten(std::string_view record) = 0;
};

// Reads records of the binary form one at a time, as they are written, for
// a packet with `fields`: each is checked as the reader of a file with
// those fields checks its records, and is then this source's one record
// (index 0) until the next Take. Unlike other sources it changes with each
// Take, so it is never put in a RecordStore; it serves as the decoder of
// one side of a comparison (SameCellForm, DecodeCell) while records come.
class BinaryRecordReader final : public RecordSource {
 public:
  explicit BinaryRecordReader(const std::vector<FieldDef>& fields);
  ~BinaryRecordReader() override;
  BinaryRecordReader(const BinaryRecordReader&) = delete;
  BinaryRecordReader& operator=(const BinaryRecordReader&) = delete;

  // Takes `record` (state byte first), which must be exactly one record and
  // stay valid until the next Take. On failure the source holds no record
  // (size() is 0) and the result names the defect at its offset in
  // `record`: a record that runs past its end, bytes after it, a packet
  // with an array field, and whatever the file's reader refuses.
  // With `cells`, also gives its cells as HeldCells would, from the same
  // reading.
  [[nodiscard]] DecodeResult Take(std::string_view record, std::vector<HeldCell>* cells = nullptr);

  bool HeldCells(size_t index, std::vector<HeldCell>* cells) const override;
  bool StoredCells(size_t index, std::vector<HeldCell>* cells) const override;
  bool SameCellForm(size_t field, const RecordSource& other, size_t other_field) const override;
  void DecodeCell(size_t field, const HeldCell& cell, Value* value) const override;
  bool HoldsBinaryFramedAs(const std::vector<FieldDef>& fields) const override;
  bool FramedAs(size_t field, const FieldDef& definition) const override;
  std::string_view BinaryRecordBytes(size_t index) const override;
  size_t size() const override { return held_ ? 1 : 0; }
  uint8_t State(size_t index) const override;
  void LoadValues(size_t index, std::vector<Value>* values) const override;
  size_t WidestFileSize() const override { return widest_; }

  struct Frames;  // how each field's values are framed (BinaryDecoder.cpp)
  const Frames& frames() const { return *frames_; }

 private:
  std::unique_ptr<Frames> frames_;
  std::string_view record_;
  bool held_ = false;
  size_t widest_ = 0;
};

// Writes a packet while inserted records are still coming: the bytes
// EncodeBinary writes (into `sink`, in pieces) for `packet` with the records
// it holds, then the ones given to Add, each appended as AppendInsertedValues
// appends it (state "inserted", a triplet in the change log). The metadata
// goes first, so the change log is written whole from the number of records
// announced. Fails with the engine's reason, or the sink's, as EncodeBinary
// would at the same record; after any failure the pieces handed on are not
// a packet and must be dropped, and no later call may be made.
class InsertedRecordStream {
 public:
  // `tap`, when not null, is told every record written (WrittenRecordTap).
  explicit InsertedRecordStream(PieceSink& sink, size_t piece_bytes = kEncodedPieceBytes,
                                WrittenRecordTap* tap = nullptr);
  ~InsertedRecordStream();
  InsertedRecordStream(const InsertedRecordStream&) = delete;
  InsertedRecordStream& operator=(const InsertedRecordStream&) = delete;

  // The header for `total_records` records in all, the metadata of
  // `packet` (which must outlive the stream, its fields and properties
  // unchanged) with the change log of every insert to come, and the
  // records `packet` holds now. `coming_bytes`, when not 0, is at least
  // what the records to come take (their RecordStore::WidestFileSize, say),
  // so that a sink keeping the first piece has room for the whole packet
  // from the start; else the records held now are taken as a sample.
  [[nodiscard]] Status Start(const Packet& packet, size_t total_records,
                             size_t coming_bytes = 0);
  // The next inserted record.
  [[nodiscard]] Status Add(const std::vector<Value>& values);
  // The next inserted record as the binary form stores it after the state
  // byte, for the packet's fields: its null flags, then its values. The
  // caller vouches that these are the bytes Add would write for the record
  // they show; they are written as given.
  [[nodiscard]] Status AddStored(std::string_view flags_and_values);
  // Hands on the rest. Fails when the records given were not as many as
  // announced.
  [[nodiscard]] Status Finish();

 private:
  struct Parts;
  PieceSink& sink_;
  size_t piece_bytes_;
  WrittenRecordTap* tap_;
  std::unique_ptr<Parts> parts_;  // made by Start
  const Packet* packet_ = nullptr;
  size_t total_ = 0;
  size_t written_ = 0;
};

}  // namespace tambrel::packet
