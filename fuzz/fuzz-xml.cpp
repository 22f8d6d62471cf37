// libFuzzer entry point for the XML packet codec: decode, and for what
// decodes, the round trip of RoundTrip.h in its own form and through the
// other form, and its records transferred along both routes of a clean
// (TransferRoutes.h), which must end alike.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "RoundTrip.h"
#include "TransferRoutes.h"
#include "packet/BinaryCodec.h"
#include "packet/XmlCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tambrel::fuzz::Codec kXml = {"xml", &tambrel::packet::DecodeXml,
                                            &tambrel::packet::EncodeXml, false, false};
  static const tambrel::fuzz::Codec kBinary = {"binary", &tambrel::packet::DecodeBinary,
                                               &tambrel::packet::EncodeBinary, true, true};
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  tambrel::fuzz::RequireRoundTrip(kXml, input);
  tambrel::fuzz::RequireCrossForm(kXml, kBinary, input);
  tambrel::fuzz::RequireTransferRoutes(kXml, input);
  return 0;
}
