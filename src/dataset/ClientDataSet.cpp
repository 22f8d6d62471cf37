#include "dataset/ClientDataSet.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "packet/BinaryCodec.h"
#include "packet/PacketCodec.h"
#include "platform/WholeFile.h"

namespace tambrel::dataset {
namespace {

// Gives CurrentValue something to return by reference when there is no record to read.
const packet::Value kNull;

std::string InDoubleQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

// ---- TField ----------------------------------------------------------------

const packet::Value& TField::CurrentValue() const {
  const TClientDataSet& ds = dataset_;
  if (ds.state_ == TClientDataSet::State::kInsert) return ds.insert_buffer_[definition_];
  if (ds.state_ == TClientDataSet::State::kInactive || ds.view_.empty()) return kNull;
  if (ds.posted_ != nullptr) return kNull;  // the records are in the file, not here
  return ds.CurrentRecord().values[definition_];
}

bool TField::IsNull() const { return packet::IsNull(CurrentValue()); }

const packet::FieldDef& TField::Definition() const { return dataset_.packet_.fields[definition_]; }

void TField::GetText(std::string* text) const {
  dataset_.text_forms_.ToText(shape_, CurrentValue(), text);
}

std::string TField::AsString() const {
  std::string text;
  GetText(&text);
  return text;
}

void TField::SetAsString(std::string_view text) {
  // Tested before the state, so a read-only field gives this message even when no insert is open.
  if (read_only_) throw EDatabaseError("Field '" + shape_.name + "' cannot be modified");
  if (dataset_.state_ != TClientDataSet::State::kInsert) {
    dataset_.FailForDataset("Dataset not in edit or insert mode");
  }
  dataset_.insert_buffer_[definition_] = dataset_.text_forms_.FromText(shape_, text);
}

void TField::AssignThrough(const TField& source, const TransferStep& step, std::string* text) {
  // The checks SetAsString makes come after the reading side's text, which
  // can fail; the step only ever takes a value whose text would not.
  if (!read_only_ && dataset_.state_ == TClientDataSet::State::kInsert &&
      step.TryApply(source.CurrentValue(), &dataset_.insert_buffer_[definition_])) {
    return;
  }
  source.GetText(text);
  SetAsString(*text);
}

// ---- TClientDataSet --------------------------------------------------------

// The records of a dataset written into its file as they are posted
// (AnnounceInserts): the staged file, and the first failure met, to be told
// at Close.
struct TClientDataSet::PostedRecords final : packet::PieceSink {
  PostedRecords(FileSystem& fs, const std::string& name, FileSystem::WriteOptions options,
                BeforePublish before_publish, packet::WrittenRecordTap* tap)
      : file(fs, name, std::move(options), std::move(before_publish)),
        stream(*this, packet::kEncodedPieceBytes, tap) {}

  Status Take(std::string& piece) override {
    Status status = file.AppendTaking(std::move(piece));
    if (!status.ok()) sink_step = file.created() ? packet::PacketFileStep::kWrite
                                                 : packet::PacketFileStep::kCreate;
    return status;
  }

  // Keeps the first failure; `status` failed in the sink if the sink says so.
  void Keep(const Status& status) {
    if (status.ok() || !failed.ok()) return;
    failed = status;
    failed_step = sink_step;
  }

  FileInPieces file;
  packet::InsertedRecordStream stream;
  Status failed;
  packet::PacketFileStep failed_step = packet::PacketFileStep::kEncode;
  packet::PacketFileStep sink_step = packet::PacketFileStep::kEncode;
};

TClientDataSet::TClientDataSet(FileSystem& fs, const TextForms& text_forms, std::string name)
    : fs_(fs), text_forms_(text_forms), name_(std::move(name)) {}

TClientDataSet::~TClientDataSet() {
  try {
    // This can still write changed data, and a failure is swallowed here. A caller that must not
    // write calls Discard first; one that must know of a failure calls Close itself.
    Close();
  } catch (...) {
    // A destructor cannot report; Close has released the data either way.
  }
}

void TClientDataSet::FailForDataset(std::string_view message) const {
  throw EDatabaseError(name_ + ": " + std::string(message));
}

std::string TClientDataSet::FullPathForMessage() const {
  std::string path;
  if (!fs_.FullPath(file_name_, &path).ok()) path = file_name_;
  return path;
}

void TClientDataSet::CheckActive() const {
  if (!Active()) FailForDataset("Cannot perform this operation on a closed dataset");
}

void TClientDataSet::UseBytesRead(SharedBytes bytes, const FileIdentity& read_from) {
  bytes_read_ = std::move(bytes);
  bytes_read_from_ = read_from;
}

void TClientDataSet::Open() {
  if (Active()) return;
  SharedBytes bytes_read = std::move(bytes_read_);
  Release();  // nothing of an earlier open may stand in for this one

  SharedBytes bytes;
  FileIdentity standing;
  if (bytes_read != nullptr && !file_name_.empty() &&
      fs_.Identify(file_name_, &standing).ok() && standing == bytes_read_from_ &&
      standing.size == bytes_read->size() && fs_.FileExists(file_name_)) {
    bytes = std::move(bytes_read);
  } else if (!file_name_.empty() && fs_.FileExists(file_name_)) {
    Status status = fs_.ReadSharedFile(file_name_, &bytes);
    if (!status.ok() && !status.IsNotFound()) {
      throw EDatabaseError("Cannot open file " + InDoubleQuotes(FullPathForMessage()) + ". " +
                           status.message());
    }
  }
  if (bytes == nullptr || bytes->empty()) FailForDataset("Missing data provider or data packet");

  packet::Packet packet;
  // A binary packet keeps the file's bytes and reads its records in place;
  // an XML one is done with them once decoded, and asks then whether they
  // stayed as read (a mapping of the file can lose its lease).
  const SharedBytes decoded_from = bytes;
  const packet::DecodeResult result = packet::DecodePacketInPlace(std::move(bytes), &packet);
  if (!result.ok) throw EDatabaseError(result.Describe());
  if (packet.form != packet::PacketForm::kBinary && !decoded_from->StillAsRead()) {
    throw EDatabaseError("Cannot open file " + InDoubleQuotes(FullPathForMessage()) + ". " +
                         kChangedWhileRead);
  }
  packet_ = std::move(packet);
  if (packet_.form == packet::PacketForm::kBinary) read_in_place_ = decoded_from;
  std::vector<uint32_t> visible;
  try {
    visible = packet::VisibleRecordIndices(packet_);
  } catch (const std::length_error&) {
    Release();
    FailForDataset("more than 4,294,967,295 records");
  }
  view_.assign(visible.begin(), visible.end());
  replaced_ = packet::ReplacedVersions(packet_);
  for (size_t definition : packet::FieldPositions(packet_)) {
    const packet::FieldDef& def = packet_.fields[definition];
    fields_.push_back(std::unique_ptr<TField>(
        new TField(*this, definition, ShapeOf(def), def.read_only(), def.required())));
  }
  current_ = 0;
  eof_ = view_.empty();
  state_ = State::kBrowse;
}

void TClientDataSet::PostIfInserting() {
  if (state_ == State::kInsert) Post();
}

void TClientDataSet::First() {
  CheckActive();
  PostIfInserting();
  current_ = 0;
  eof_ = view_.empty();
}

void TClientDataSet::Next() {
  CheckActive();
  PostIfInserting();
  // On the last record the position stays and only eof_ changes. Adding 1 to current_ avoids
  // size() - 1, which would wrap round on an empty view.
  if (current_ + 1 < view_.size()) {
    ++current_;
  } else {
    eof_ = true;
  }
}

int TClientDataSet::RecordCount() const {
  CheckActive();
  return static_cast<int>(view_.size());
}

void TClientDataSet::Insert() {
  CheckActive();
  PostIfInserting();
  if (packet::InsertsDisabled(packet_)) FailForDataset("Inserts are not allowed");
  if (read_only_) FailForDataset("Cannot modify a read-only dataset");
  // One slot per field definition, not per position, because fields index the buffer by
  // definition_.
  insert_buffer_.assign(packet_.fields.size(), packet::Value());
  state_ = State::kInsert;
  eof_ = false;
}

void TClientDataSet::Post() {
  CheckActive();
  if (state_ != State::kInsert) return;
  for (const std::unique_ptr<TField>& field : fields_) {
    if (field->Required() && packet::IsNull(insert_buffer_[field->definition_])) {
      throw EDatabaseError("Field '" + field->DisplayName() + "' must have a value");
    }
  }
  const size_t stored = posted_ != nullptr ? posted_records_ : packet_.records.size();
  if (stored >= std::numeric_limits<uint32_t>::max()) {
    FailForDataset("more than 4,294,967,295 records");
  }
  // The new record shows at the current position; the engine stores it last.
  const size_t at = view_.empty() ? 0 : current_;
  view_.insert(view_.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint32_t>(stored));
  if (posted_ != nullptr) {
    // A failure is told at Close, where holding the record would have met it.
    if (posted_->failed.ok()) posted_->Keep(posted_->stream.Add(insert_buffer_));
    ++posted_records_;
    packet_.changed = true;
  } else {
    try {
      packet::AppendInsertedValues(packet_, insert_buffer_);
    } catch (...) {
      view_.erase(view_.begin() + static_cast<std::ptrdiff_t>(at));
      throw;
    }
    if (announced_records_ && !posting_ruled_out_ && packet::ChangeLogPastMetadata(packet_)) {
      StartPosting();
    }
  }
  current_ = at;
  state_ = State::kBrowse;
}

void TClientDataSet::AnnounceInserts(size_t count, size_t coming_bytes) {
  CheckActive();
  if (posted_ != nullptr) return;
  announced_records_ = packet_.records.size() + count;
  announced_bytes_ = coming_bytes;
  posting_ruled_out_ =
      file_name_.empty() || packet::FormForFileName(file_name_) != packet::PacketForm::kBinary;
}

bool TClientDataSet::WriteInsertsAsTheyCome() {
  CheckActive();
  if (posted_ != nullptr) return true;
  if (!announced_records_ || posting_ruled_out_ || state_ == State::kInsert) return false;
  StartPosting();
  return true;
}

const packet::RecordSource* TClientDataSet::CurrentSource() const {
  if (state_ != State::kBrowse || view_.empty() || posted_ != nullptr || !replaced_.empty()) {
    return nullptr;
  }
  return packet_.records.SourceOf(view_[current_]);
}

uint32_t TClientDataSet::ShownRecordOf(const packet::RecordSource& source, size_t position) const {
  const uint32_t index = view_[position];
  return packet_.records.SourceOf(index) == &source ? index : UINT32_MAX;
}

bool TClientDataSet::CurrentStoredCells(std::vector<packet::HeldCell>* cells) const {
  const packet::RecordSource* source = CurrentSource();
  return source != nullptr && source->StoredCells(view_[current_], cells);
}

bool TClientDataSet::PostStoredRecord(std::string_view flags_and_values) {
  if (state_ != State::kBrowse || posted_ == nullptr || read_only_ ||
      packet::InsertsDisabled(packet_) || posted_records_ >= std::numeric_limits<uint32_t>::max()) {
    return false;
  }
  // As Post places a record inserted at the current position.
  const size_t at = view_.empty() ? 0 : current_;
  view_.insert(view_.begin() + static_cast<std::ptrdiff_t>(at),
               static_cast<uint32_t>(posted_records_));
  if (posted_->failed.ok()) posted_->Keep(posted_->stream.AddStored(flags_and_values));
  ++posted_records_;
  packet_.changed = true;
  current_ = at;
  eof_ = false;
  return true;
}

void TClientDataSet::StartPosting() {
  FileSystem::WriteOptions options(FileSystem::CreateMode::kReplace);
  options.staged_name = write_guard_.staged_name;
  options.replace_only = write_guard_.replace_only;
  posted_ = std::make_unique<PostedRecords>(fs_, file_name_, options, write_guard_.before_publish,
                                            written_record_tap_);
  posted_records_ = packet_.records.size();
  const size_t total = std::max(*announced_records_, posted_records_);
  // Records posted before this are held and give a sample of the size of
  // those to come; the announced bound serves where there are none.
  posted_->Keep(posted_->stream.Start(packet_, total,
                                      packet_.records.empty() ? announced_bytes_ : 0));
  // Written out (or failed, to be told at Close): the held records go.
  packet_.records.clear();
  current_record_ = packet::StoredRecord();
  loaded_record_ = kNoRecord;
}

void TClientDataSet::FinishPosting() {
  Status status = posted_->failed;
  packet::PacketFileStep step = posted_->failed_step;
  if (status.ok()) {
    status = posted_->stream.Finish();
    step = posted_->sink_step;
  }
  if (status.ok()) {
    status = posted_->file.Finish();
    step = posted_->file.created() ? packet::PacketFileStep::kWrite : packet::PacketFileStep::kCreate;
  }
  posted_.reset();  // an unfinished file is removed
  if (!status.ok()) FailWrite(step, status);
}

TField& TClientDataSet::Fields(int position) {
  if (position < 0 || position >= FieldCount()) {
    throw EDatabaseError("List index out of bounds (" + std::to_string(position) + ")");
  }
  return *fields_[static_cast<size_t>(position)];
}

void TClientDataSet::WritePacket(FileSystem::CreateMode mode) {
  FileSystem::WriteOptions options(mode);
  BeforePublish before_publish;
  if (mode == FileSystem::CreateMode::kReplace) {
    options.staged_name = write_guard_.staged_name;
    options.replace_only = write_guard_.replace_only;
    before_publish = write_guard_.before_publish;
  }
  // Encoded straight into the file a piece at a time, which a file held in
  // memory (a dry run's) gathers without a second copy.
  packet::PacketFileStep failed_step = packet::PacketFileStep::kEncode;
  const Status status =
      packet::WritePacketFile(fs_, file_name_, options, packet_,
                              packet::FormForFileName(file_name_), &failed_step, before_publish);
  if (!status.ok()) FailWrite(failed_step, status);
}

void TClientDataSet::FailWrite(packet::PacketFileStep step, const Status& status) const {
  if (step == packet::PacketFileStep::kEncode) throw EDatabaseError(status.message());
  throw EDatabaseError(std::string(step == packet::PacketFileStep::kWrite ? "Cannot write file "
                                                                          : "Cannot create file ") +
                       InDoubleQuotes(FullPathForMessage()) + ". " + status.message());
}

void TClientDataSet::Close() {
  if (!Active()) return;
  state_ = State::kInactive;
  insert_buffer_.clear();
  try {
    if (posted_ != nullptr) {
      FinishPosting();
    } else if (!file_name_.empty()) {
      if (packet_.changed) {
        WritePacket(FileSystem::CreateMode::kReplace);
      } else if (!fs_.FileExists(file_name_)) {
        // Unchanged data is written only where no file stands: should the
        // existence test have erred, this must not replace what is there.
        WritePacket(FileSystem::CreateMode::kMustNotExist);
      }
    }
  } catch (...) {
    write_guard_ = WriteGuard();
    Release();
    throw;
  }
  write_guard_ = WriteGuard();
  Release();
}

void TClientDataSet::Discard() {
  state_ = State::kInactive;
  write_guard_ = WriteGuard();
  Release();
}

const packet::StoredRecord& TClientDataSet::CurrentRecord() const {
  const size_t stored = view_[current_];
  if (loaded_record_ != stored) {
    packet_.records.Load(stored, &current_record_);
    // A version made by an edit leaves out what the edit did not change.
    if (!replaced_.empty()) packet::FillUnchanged(packet_, replaced_, stored, &current_record_.values);
    loaded_record_ = stored;
  }
  return current_record_;
}

void TClientDataSet::CheckReadBytesStillAsRead() const {
  if (read_in_place_ == nullptr || read_in_place_->StillAsRead()) return;
  throw EDatabaseError("Cannot read file " + InDoubleQuotes(FullPathForMessage()) + ". " +
                       kChangedWhileRead);
}

void TClientDataSet::Release() {
  bytes_read_.reset();
  read_in_place_.reset();
  posted_.reset();  // an unfinished file is removed
  posted_records_ = 0;
  announced_records_.reset();
  announced_bytes_ = 0;
  posting_ruled_out_ = false;
  fields_.clear();
  packet_ = packet::Packet();
  view_ = std::deque<uint32_t>();
  replaced_ = std::vector<uint32_t>();
  current_record_ = packet::StoredRecord();
  loaded_record_ = kNoRecord;
  insert_buffer_.clear();
  current_ = 0;
  eof_ = false;
}

}  // namespace tambrel::dataset
