#include "packet/PacketCodec.h"

#include "packet/BinaryCodec.h"
#include "packet/TextEncoding.h"
#include "packet/XmlCodec.h"
#include "platform/WholeFile.h"

namespace tambrel::packet {
namespace {

constexpr std::string_view kBinarySignature("\x96\x19\xE0\xBD", 4);
constexpr std::string_view kUtf8Bom("\xEF\xBB\xBF", 3);

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::optional<PacketForm> DetectForm(std::string_view bytes) {
  if (bytes.starts_with(kBinarySignature)) return PacketForm::kBinary;
  if (bytes.starts_with(kUtf8Bom)) bytes.remove_prefix(kUtf8Bom.size());
  while (!bytes.empty() && IsXmlSpace(bytes.front())) bytes.remove_prefix(1);
  if (bytes.starts_with("<?xml") || bytes.starts_with("<DATAPACKET")) return PacketForm::kXml;
  return std::nullopt;
}

PacketForm FormForFileName(std::string_view name) {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) {
    return PacketForm::kBinary;
  }
  return EqualsIgnoringAsciiCase(name.substr(dot), ".xml") ? PacketForm::kXml : PacketForm::kBinary;
}

DecodeResult DecodePacket(std::string_view bytes, Packet* packet) {
  *packet = Packet();
  if (bytes.empty()) return DecodeResult::AtOffset("empty file: no data packet", 0);
  const std::optional<PacketForm> form = DetectForm(bytes);
  if (!form) return DecodeResult::AtOffset("not a data packet", 0);
  return *form == PacketForm::kBinary ? DecodeBinary(bytes, packet) : DecodeXml(bytes, packet);
}

Status EncodePacket(const Packet& packet, PacketForm form, std::string* out) {
  return form == PacketForm::kBinary ? EncodeBinary(packet, out) : EncodeXml(packet, out);
}

Status LoadPacketFile(FileSystem& fs, const std::string& name, Packet* packet) {
  *packet = Packet();
  std::string bytes;
  Status status = fs.ReadFile(name, &bytes);
  if (!status.ok()) return status;
  const DecodeResult result = DecodePacket(bytes, packet);
  if (!result.ok) return Status::InvalidArgument(name + ": " + result.Describe());
  return Status::Ok();
}

Status SavePacketFile(FileSystem& fs, const std::string& name, const Packet& packet) {
  std::string bytes;
  Status status = EncodePacket(packet, FormForFileName(name), &bytes);
  if (!status.ok()) return status;
  return WriteWholeFile(fs, name, FileSystem::CreateMode::kReplace, bytes);
}

}  // namespace tambrel::packet
