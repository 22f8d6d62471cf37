/*
 * Picks the binary or the XML codec for a packet and joins it to memory or to a file. Decoding
 * goes by the content, while SavePacketFile goes by the file's name, so a file loads whatever it
 * is called. A load reads the whole file into shared bytes and decodes them in place; a save
 * passes pieces from the encoder through FileSink to a FileInPieces, whose Finish comes last. Both
 * decoders empty `*packet` before looking at the bytes, so an early return leaves no records from
 * an earlier use.
 */
#include "packet/PacketCodec.h"

#include <memory>
#include <utility>

#include "packet/BinaryCodec.h"
#include "packet/XmlCodec.h"
#include "platform/WholeFile.h"

namespace tambrel::packet {

DecodeResult DecodePacket(std::string_view bytes, Packet* packet) {
  *packet = Packet();
  // DetectForm gives no form for empty content either; testing for it first is what gives it a
  // message of its own.
  if (bytes.empty()) return DecodeResult::AtOffset("empty file: no data packet", 0);
  const std::optional<PacketForm> form = DetectForm(bytes);
  if (!form) return DecodeResult::AtOffset("not a data packet", 0);
  return *form == PacketForm::kBinary ? DecodeBinary(bytes, packet) : DecodeXml(bytes, packet);
}

DecodeResult DecodePacketInPlace(std::string&& bytes, Packet* packet) {
  return DecodePacketInPlace(HoldBytes(std::move(bytes)), packet);
}

DecodeResult DecodePacketInPlace(SharedBytes bytes, Packet* packet) {
  *packet = Packet();
  if (bytes == nullptr || bytes->empty()) {
    return DecodeResult::AtOffset("empty file: no data packet", 0);
  }
  const std::optional<PacketForm> form = DetectForm(bytes->view());
  if (!form) return DecodeResult::AtOffset("not a data packet", 0);
  if (*form == PacketForm::kXml) {
    // Let go once decoded: the packet holds what it needs.
    const SharedBytes held = std::move(bytes);
    return DecodeXml(held->view(), packet);
  }
  return DecodeBinary(std::move(bytes), packet);
}

Status EncodePacket(const Packet& packet, PacketForm form, std::string* out) {
  return form == PacketForm::kBinary ? EncodeBinary(packet, out) : EncodeXml(packet, out);
}

Status EncodePacket(const Packet& packet, PacketForm form, PieceSink& sink, size_t piece_bytes) {
  return form == PacketForm::kBinary ? EncodeBinary(packet, sink, piece_bytes)
                                     : EncodeXml(packet, sink, piece_bytes);
}

namespace {

// Appends each piece to the file, which a file held in memory may take
// whole; remembers whether the file failed, to tell it from the encoder.
class FileSink final : public PieceSink {
 public:
  explicit FileSink(FileInPieces& file) : file_(file) {}

  Status Take(std::string& piece) override {
    Status status = file_.AppendTaking(std::move(piece));
    // Asked only after the append, because the first append is also what creates the file: false
    // here means the creation failed, true that a write did.
    if (!status.ok()) failed_ = file_.created() ? PacketFileStep::kWrite : PacketFileStep::kCreate;
    return status;
  }

  PacketFileStep failed_step() const { return failed_; }

 private:
  FileInPieces& file_;
  // Stays kEncode unless the file refuses a piece, so a failed EncodePacket without a failed Take
  // is put down to the encoder.
  PacketFileStep failed_ = PacketFileStep::kEncode;
};

}  // namespace

Status WritePacketFile(FileSystem& fs, const std::string& name,
                       const FileSystem::WriteOptions& options, const Packet& packet,
                       PacketForm form, PacketFileStep* failed_step,
                       const BeforePublish& before_publish, size_t piece_bytes) {
  FileInPieces file(fs, name, options, before_publish);
  FileSink sink(file);
  Status status = EncodePacket(packet, form, sink, piece_bytes);
  if (!status.ok()) {
    if (failed_step != nullptr) *failed_step = sink.failed_step();
    return status;
  }
  // Every piece is encoded by now, so a failure here is the file's. Finish does not pass through
  // the sink, so the step is worked out again from created().
  status = file.Finish();
  if (!status.ok() && failed_step != nullptr) {
    *failed_step = file.created() ? PacketFileStep::kWrite : PacketFileStep::kCreate;
  }
  return status;
}

Status LoadPacketFile(FileSystem& fs, const std::string& name, Packet* packet) {
  *packet = Packet();
  SharedBytes bytes;
  Status status = fs.ReadSharedFile(name, &bytes);
  if (!status.ok()) return status;
  const DecodeResult result = DecodePacketInPlace(std::move(bytes), packet);
  // Only decoding errors get the name here; the file system's go back bare above, and
  // LoadFailureText relies on that difference.
  if (!result.ok) return Status::InvalidArgument(name + ": " + result.Describe());
  return Status::Ok();
}

std::string LoadFailureText(const std::string& name, const Status& status) {
  if (status.code() == Status::Code::kInvalidArgument) return status.message();
  return name + ": " + status.message();
}

Status SavePacketFile(FileSystem& fs, const std::string& name, const Packet& packet,
                      FileSystem::CreateMode mode) {
  return WritePacketFile(fs, name, mode, packet, FormForFileName(name));
}

}  // namespace tambrel::packet
