// make-packet: writes a data packet of N generated records (PacketGenerator.h)
// in the binary or XML form, through the engine's encoder, for benchmarks and
// timing scripts.
//
//   make-packet --records N --form binary|xml [--shape mixed|fieldless] OUT
//
// The shape "mixed" (the default) gives records over 10 fields of mixed kinds
// (MakeBenchPacket); "fieldless" gives a packet with no fields, whose records
// are nothing but their state 0 (MakeFieldlessPacket).
// OUT is created anew (an existing file is replaced). Exit status: 0 done,
// 1 the packet could not be encoded or written, 2 wrong command line.

#include <charconv>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "PacketGenerator.h"
#include "packet/PacketCodec.h"
#include "platform/PosixFileSystem.h"

namespace {

constexpr char kUsage[] =
    "usage: make-packet --records N --form binary|xml [--shape mixed|fieldless] OUT\n";

int Usage(std::string_view reason) {
  std::cerr << "make-packet: " << reason << '\n' << kUsage;
  return 2;
}

int Fail(const std::string& reason) {
  std::cerr << "make-packet: " << reason << '\n';
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using tambrel::packet::PacketForm;
  size_t records = 0;
  bool have_records = false;
  std::optional<PacketForm> form;
  bool fieldless = false;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--records" && i + 1 < argc) {
      const std::string_view count = argv[++i];
      const auto result = std::from_chars(count.data(), count.data() + count.size(), records);
      if (result.ec != std::errc() || result.ptr != count.data() + count.size()) {
        return Usage("--records needs a whole number");
      }
      have_records = true;
    } else if (arg == "--form" && i + 1 < argc) {
      const std::string_view name = argv[++i];
      if (name == "binary") {
        form = PacketForm::kBinary;
      } else if (name == "xml") {
        form = PacketForm::kXml;
      } else {
        return Usage("--form is binary or xml");
      }
    } else if (arg == "--shape" && i + 1 < argc) {
      const std::string_view name = argv[++i];
      if (name == "mixed") {
        fieldless = false;
      } else if (name == "fieldless") {
        fieldless = true;
      } else {
        return Usage("--shape is mixed or fieldless");
      }
    } else if (!arg.starts_with("--") && out.empty()) {
      out = arg;
    } else {
      return Usage("unexpected argument '" + std::string(arg) + "'");
    }
  }
  if (!have_records || !form || out.empty()) return Usage("--records, --form and OUT are needed");

  const tambrel::packet::Packet packet = fieldless ? tambrel::bench::MakeFieldlessPacket(records)
                                                   : tambrel::bench::MakeBenchPacket(records);
  std::string bytes;
  tambrel::Status status = tambrel::packet::EncodePacket(packet, *form, &bytes);
  if (!status.ok()) return Fail("cannot encode: " + status.message());

  tambrel::PosixFileSystem fs;
  std::unique_ptr<tambrel::WritableFile> file;
  status = fs.NewWritableFile(out, tambrel::FileSystem::CreateMode::kReplace, &file);
  if (status.ok()) status = file->Append(bytes);
  if (status.ok()) status = file->Close();
  if (!status.ok()) return Fail(out + ": " + status.message());
  std::cout << out << ": " << records << " records, " << bytes.size() << " bytes\n";
  return 0;
}
