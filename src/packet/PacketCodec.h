#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/SharedBytes.h"
#include "base/Status.h"
#include "packet/DecodeResult.h"
#include "packet/EncodedPieces.h"
#include "packet/Packet.h"
#include "packet/PacketForm.h"
#include "platform/FileSystem.h"
#include "platform/WholeFile.h"

namespace tambrel::packet {

// Reading and writing whole packets of either form, in memory and as files.

// Decodes one packet of either form (told by content). Leaves `*packet`
// empty on failure.
[[nodiscard]] DecodeResult DecodePacket(std::string_view bytes, Packet* packet);
// The same, taking the bytes: a binary packet keeps them and reads its
// records from them in place; an XML packet lets them go once decoded.
[[nodiscard]] DecodeResult DecodePacketInPlace(std::string&& bytes, Packet* packet);
[[nodiscard]] DecodeResult DecodePacketInPlace(SharedBytes bytes, Packet* packet);

// Encodes `packet` in the given form.
[[nodiscard]] Status EncodePacket(const Packet& packet, PacketForm form, std::string* out);

// The same bytes, handed to `sink` a piece at a time (EncodeBinary,
// EncodeXml).
[[nodiscard]] Status EncodePacket(const Packet& packet, PacketForm form, PieceSink& sink,
                                  size_t piece_bytes = kEncodedPieceBytes);

// Reads the whole file `name` and decodes it. Fails with the file system's
// status when the file cannot be read, with kNotFound when it is missing, and
// with kInvalidArgument carrying the decoder's description (prefixed by the
// file's name) when it is empty or holds no valid packet. `*packet` is left
// empty on failure.
[[nodiscard]] Status LoadPacketFile(FileSystem& fs, const std::string& name, Packet* packet);

// A failed LoadPacketFile of `name` as one line: the decoder's reasons
// (kInvalidArgument) already name the file, the file system's are the bare
// system text and get the name put before them.
std::string LoadFailureText(const std::string& name, const Status& status);

// The step of WritePacketFile that failed.
enum class PacketFileStep {
  kEncode,  // the packet cannot be written in its form, or a stop was requested
  kCreate,  // the file could not be created
  kWrite,   // it was created, but could not be written, flushed or published
};

// Encodes `packet` in `form` straight into the file `name`, a piece of
// `piece_bytes` at a time (EncodePacket), through a FileInPieces made with
// `options` and `before_publish`: the file is put under its name only once
// whole and flushed. The file is created once the first piece is encoded,
// so a packet that fails in its metadata or its first piece of records (any
// packet of one piece) fails before anything is created. On any failure the
// name holds what it held and no written file is left behind, and
// `*failed_step` (when given) tells the step.
[[nodiscard]] Status WritePacketFile(FileSystem& fs, const std::string& name,
                                     const FileSystem::WriteOptions& options,
                                     const Packet& packet, PacketForm form,
                                     PacketFileStep* failed_step = nullptr,
                                     const BeforePublish& before_publish = nullptr,
                                     size_t piece_bytes = kEncodedPieceBytes);

// Encodes `packet` in the form FormForFileName(name) selects and writes it
// as the whole content of the file `name` (see FileSystem::NewWritableFile
// for `mode`), then flushes it to the device (WritePacketFile). On any
// failure the name holds what it held before; with kMustNotExist a taken
// name (a link included) fails with kAlreadyExists.
[[nodiscard]] Status SavePacketFile(
    FileSystem& fs, const std::string& name, const Packet& packet,
    FileSystem::CreateMode mode = FileSystem::CreateMode::kReplace);

}  // namespace tambrel::packet
