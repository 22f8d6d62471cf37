#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/SharedBytes.h"
#include "dataset/DatabaseError.h"
#include "dataset/TextForms.h"
#include "dataset/TransferStep.h"
#include "packet/BinaryCodec.h"
#include "packet/Packet.h"
#include "packet/PacketCodec.h"
#include "platform/FileSystem.h"
#include "platform/WholeFile.h"

namespace tambrel::dataset {

class TClientDataSet;

// A field of an open dataset: one per field position, made when the dataset
// opens and reused for every record. Valid until the dataset closes.
class TField {
 public:
  const std::string& FieldName() const { return shape_.name; }
  // The name used in messages: the field's name.
  const std::string& DisplayName() const { return shape_.name; }
  packet::FieldKind DataType() const { return shape_.kind; }
  bool ReadOnly() const { return read_only_; }
  bool Required() const { return required_; }
  // What the text forms know of the field.
  const FieldShape& Shape() const { return shape_; }
  // The packet's definition of the field, and its index among the packet's
  // definitions (where a record's stored cell for it stands).
  const packet::FieldDef& Definition() const;
  size_t DefinitionIndex() const { return definition_; }

  // True when the current record holds no value for this field.
  bool IsNull() const;

  // The value in the current record as text (null gives empty text).
  std::string AsString() const;
  // The same into `*text`, reusing its storage.
  void GetText(std::string* text) const;

  // Converts `text` by the field's kind and stores it in the record being
  // inserted. Throws EDatabaseError: "Field '%s' cannot be modified" for a
  // read-only field, the text form's message when the text does not suit,
  // and the dataset's state message when no record is being inserted. On
  // failure the stored value is unchanged.
  void SetAsString(std::string_view text);

  // SetAsString(source.AsString()), the value of `source`'s current record
  // written to the record being inserted, with the same result and the same
  // exception: the reading side first, then this field's checks, then the
  // text form's. `step` is made for source's shape and forms and this
  // field's; where it declines, the text goes through `*text` (reused).
  void AssignThrough(const TField& source, const TransferStep& step, std::string* text);

 private:
  friend class TClientDataSet;
  TField(TClientDataSet& dataset, size_t definition, FieldShape shape, bool read_only,
         bool required)
      : dataset_(dataset),
        definition_(definition),
        shape_(std::move(shape)),
        read_only_(read_only),
        required_(required) {}

  const packet::Value& CurrentValue() const;

  TClientDataSet& dataset_;
  size_t definition_;  // index into the packet's field definitions
  FieldShape shape_;
  bool read_only_;
  bool required_;
};

// A table of records loaded whole from a dataset file when it opens and
// written back whole when it closes, if it changed. Every failure throws
// EDatabaseError with the exact text the program reports; messages that
// concern the whole dataset begin with "NAME: ".
//
// Files are reached only through the FileSystem given at construction.
class TClientDataSet {
 public:
  enum class State { kInactive, kBrowse, kInsert };

  TClientDataSet(FileSystem& fs, const TextForms& text_forms, std::string name);
  // Closes an open dataset as Close does; an error while doing so is dropped.
  ~TClientDataSet();
  TClientDataSet(const TClientDataSet&) = delete;
  TClientDataSet& operator=(const TClientDataSet&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& FileName() const { return file_name_; }
  // The text forms the fields read and write through.
  const TextForms& Forms() const { return text_forms_; }
  // A plain assignment: nothing is read or written, an open dataset stays open.
  void SetFileName(std::string file_name) { file_name_ = std::move(file_name); }
  // A read-only dataset refuses every change ("Cannot modify a read-only
  // dataset").
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool read_only) { read_only_ = read_only; }

  // How Close() writes the file when it must replace one, for a caller that
  // has to know which file is replaced and what takes its place (the clean
  // records both): the staged file's name, the identity the replaced entry
  // must have (else Close fails and the entry stays), and who is told just
  // before the written file is put in place. Close() and Discard() forget it.
  struct WriteGuard {
    std::string staged_name;
    std::optional<FileIdentity> replace_only;
    BeforePublish before_publish;
  };
  void SetWriteGuard(WriteGuard guard) { write_guard_ = std::move(guard); }

  // Tells the dataset that `count` more records will be inserted and posted
  // and nothing else changed before Close, as a clean's copy of records
  // does; `coming_bytes`, when known, bounds what they take in a file form
  // (the reading dataset's WidestFileSize), for the room the file is given.
  // Once the change log alone is past what a 16-bit record offset reaches (thousands of records posted to a binary file), the records
  // posted are encoded into the staged file as they come, a piece at a
  // time, with the metadata written first for the announced count, instead
  // of being held until Close: Close then writes the same bytes and fails
  // with the same message, including a failure to encode a record, to
  // create the file or to write it, which are told at Close in the order
  // they happened. Records written out can no longer be read: the fields
  // show null for them. The write guard must be set before. Discard
  // removes what was written.
  void AnnounceInserts(size_t count, size_t coming_bytes = 0);
  // After AnnounceInserts: starts writing the records into the file at once,
  // from the next one posted, instead of once the change log has grown past
  // the metadata; the file's bytes and every failure stay the same. Returns
  // true when records are now written as they come (a binary file with a
  // write guard's name), false when they cannot be for this file, which
  // changes nothing.
  bool WriteInsertsAsTheyCome();
  // True while posted records go to the file as they come.
  bool WritingInsertsAsTheyCome() const { return posted_ != nullptr; }
  // Tells `tap` (when not null) each record written into the file as records
  // come, as it is written: the records held when writing began, then each
  // one posted. Records written whole at Close are not told. Set before
  // writing begins; the tap must outlive it.
  void SetWrittenRecordTap(packet::WrittenRecordTap* tap) { written_record_tap_ = tap; }

  // The packet as the open dataset holds it: what its file decoded to, with
  // what was posted since. Valid until the dataset changes or closes.
  const packet::Packet& HeldPacket() const { return packet_; }

  // The most bytes a file form can need for the records held
  // (RecordStore::WidestFileSize).
  size_t WidestFileSize() const { return packet_.records.WidestFileSize(); }
  // The number of the packet's field definitions (nested records' parts
  // included), as many as a stored record has cells.
  size_t DefinitionCount() const { return packet_.fields.size(); }
  // For copying stored bytes: the source the current record is read from,
  // when it is shown exactly as stored there (browsing a record read in
  // place, with no edited versions to fill in), else null.
  const packet::RecordSource* CurrentSource() const;
  // For reading records ahead of the current one: where the record shown
  // at `position` (< RecordCount()) is in `source` (the one CurrentSource
  // gave), or UINT32_MAX when it is not read from it. Safe to call from
  // other threads while the dataset is only browsed (no insert, post, open,
  // close or discard meanwhile).
  uint32_t ShownRecordOf(const packet::RecordSource& source, size_t position) const;
  // Then: its stored cells, one per definition (RecordSource::StoredCells).
  bool CurrentStoredCells(std::vector<packet::HeldCell>* cells) const;
  // Posts a new record, as Insert and Post would with the values it shows,
  // given as the binary form stores it after the state byte (null flags,
  // then values) for this packet's fields: only while records are written as
  // they come. False, with nothing changed, where Insert or Post could fail
  // or the record could not go this way (the caller then inserts it);
  // the caller vouches for the bytes.
  bool PostStoredRecord(std::string_view flags_and_values);

  State state() const { return state_; }
  bool Active() const { return state_ != State::kInactive; }

  // Lets the next Open take `bytes`, read earlier from the entry `read_from`,
  // instead of reading the file again, when FileName still names that very
  // entry unchanged (the same identity: device, file, size and time of the
  // last change); else Open reads the file as usual. Open, Close and
  // Discard forget them.
  void UseBytesRead(SharedBytes bytes, const FileIdentity& read_from);

  // The system's text for a file another program changed under the bytes
  // read from it (HeldBytes::StillAsRead).
  static constexpr char kChangedWhileRead[] =
      "The file was changed by another program while it was read";

  // Fails with "Cannot read file "PATH". " and kChangedWhileRead when the
  // bytes of the file the open dataset reads its records from in place may
  // no longer be those that were read (HeldBytes::StillAsRead): what was
  // read from them since cannot be vouched for. A reader that acts on the
  // records asks this once it is done with them; nothing changes.
  void CheckReadBytesStillAsRead() const;

  // Loads the file named by FileName in one read and stands on the first
  // record. Does nothing on an open dataset. Fails with "NAME: Missing data
  // provider or data packet" when FileName is empty, names nothing or an
  // empty file; with "Cannot open file "PATH". SYSTEM TEXT" when the file
  // cannot be read (or, for an XML file, was changed while it was read:
  // kChangedWhileRead); with the engine's reason for a malformed packet. On
  // failure the dataset stays closed and keeps nothing of the attempt.
  void Open();

  // Makes the first record current (posting a pending insert first).
  void First();
  // Makes the next record current; at the last one it only sets Eof().
  void Next();
  bool Eof() const { return eof_; }

  // The number of records the dataset shows.
  int RecordCount() const;

  // Opens a new record whose fields are all null at the current position and
  // enters the insert state (posting a pending insert first). Fails with
  // "NAME: Inserts are not allowed" when the packet bans inserts and "NAME:
  // Cannot modify a read-only dataset" when read-only.
  void Insert();

  // Checks required fields ("Field '%s' must have a value"), hands the record
  // to the engine and returns to browsing; the data then counts as changed.
  // On failure the dataset stays in the insert state with the record as it
  // was.
  void Post();

  // The number of field positions.
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  // The field at a position from 0 to FieldCount() - 1; any other position
  // fails with "List index out of bounds (%d)".
  TField& Fields(int position);

  // Leaves the open state, dropping a record being inserted. When FileName is
  // not empty and the data changed or no file stands under FileName, writes
  // the whole packet to a file created anew under FileName, in the form its
  // extension selects, and flushes it and its folder to the device. Unchanged
  // data never replaces an existing file. Releases the data in
  // every case, also when writing fails, so nothing of this dataset can be
  // written later. Fails with "Cannot create file "PATH". SYSTEM TEXT" when
  // the file cannot be created, "Cannot write file "PATH". SYSTEM TEXT" when
  // it cannot be written, or the engine's reason when the packet cannot be
  // encoded (the name keeps what it held and nothing written is left; the
  // packet is encoded into the file as it is written, and one that fails in
  // its metadata or its first piece fails before any file is created). Does
  // nothing on a closed dataset.
  void Close();

  // Ends closed without writing anything, from any state: the data, a
  // pending insert and every change are dropped, and the next Open starts
  // from nothing. Never fails.
  void Discard();

 private:
  friend class TField;

  struct PostedRecords;

  [[noreturn]] void FailForDataset(std::string_view message) const;
  // Throws the message of a failed write of the file: the engine's reason,
  // or "Cannot create file" or "Cannot write file" with the system's text.
  [[noreturn]] void FailWrite(packet::PacketFileStep step, const Status& status) const;
  // Starts writing the records posted so far and those announced.
  void StartPosting();
  void FinishPosting();
  void CheckActive() const;
  // FileName as a full path, for messages only; FileName itself if the
  // current folder cannot be had.
  std::string FullPathForMessage() const;
  void PostIfInserting();
  void WritePacket(FileSystem::CreateMode mode);
  void Release();
  // The current record, decoded once however many fields read it.
  const packet::StoredRecord& CurrentRecord() const;

  FileSystem& fs_;
  const TextForms& text_forms_;
  std::string name_;
  SharedBytes bytes_read_;
  SharedBytes read_in_place_;  // what the open packet reads its records from, if any
  FileIdentity bytes_read_from_;
  std::string file_name_;
  bool read_only_ = false;
  WriteGuard write_guard_;

  State state_ = State::kInactive;
  packet::Packet packet_;
  packet::WrittenRecordTap* written_record_tap_ = nullptr;
  // Stored record index of each shown record. A deque, because every insert
  // lands at the current position, which is the front during a clean.
  std::deque<uint32_t> view_;
  // The version each stored record replaced (packet::ReplacedVersions).
  std::vector<uint32_t> replaced_;
  size_t current_ = 0;        // index into view_
  static constexpr size_t kNoRecord = static_cast<size_t>(-1);
  mutable packet::StoredRecord current_record_;
  mutable size_t loaded_record_ = kNoRecord;  // stored index held in current_record_
  bool eof_ = false;
  std::vector<packet::Value> insert_buffer_;
  // After AnnounceInserts: the records the packet will hold at Close, and
  // whether they may no longer be written as they come.
  std::optional<size_t> announced_records_;
  size_t announced_bytes_ = 0;
  bool posting_ruled_out_ = false;
  std::unique_ptr<PostedRecords> posted_;
  size_t posted_records_ = 0;  // records the packet holds, written out ones included
  // Fields live behind pointers so that TField references stay valid.
  std::vector<std::unique_ptr<TField>> fields_;
};

}  // namespace tambrel::dataset
