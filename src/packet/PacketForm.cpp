/*
 * Decides which form a packet has or gets, by its leading bytes when reading and by extension when
 * writing; the two answers are independent and may differ for one file.
 */
#include "packet/PacketForm.h"

#include "base/Ascii.h"
#include "packet/BinaryFormat.h"
#include "packet/TextEncoding.h"
#include "platform/PathParts.h"

namespace tambrel::packet {

std::optional<PacketForm> DetectForm(std::string_view bytes) {
  // Tested before anything is skipped: a byte-order mark or white space is accepted ahead of XML
  // only.
  if (bytes.starts_with(kBinarySignature)) return PacketForm::kBinary;
  if (bytes.starts_with(kUtf8ByteOrderMark)) bytes.remove_prefix(kUtf8ByteOrderMark.size());
  while (!bytes.empty() && IsXmlSpace(bytes.front())) bytes.remove_prefix(1);
  if (bytes.starts_with("<?xml") || bytes.starts_with("<DATAPACKET")) return PacketForm::kXml;
  return std::nullopt;
}

PacketForm FormForFileName(std::string_view name) {
  const size_t dot = name.find_last_of('.');
  // A dot in a folder's name is no extension of the file's.
  if (dot == std::string_view::npos || name.find_first_of(kFolderEnds, dot) != std::string_view::npos) {
    return PacketForm::kBinary;
  }
  return EqualsIgnoringAsciiCase(name.substr(dot), ".xml") ? PacketForm::kXml : PacketForm::kBinary;
}

}  // namespace tambrel::packet
