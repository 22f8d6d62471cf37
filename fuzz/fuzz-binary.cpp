// libFuzzer entry point for the binary packet codec: decode, and for what
// decodes, the round trip of RoundTrip.h in its own form and through the
// other form. Records read in place are written back as read, so the
// input's own bytes must come back; written from a store of their own, the
// records go through the writer's value code, and may differ only in the
// spellings the reader takes and the writer never uses (a true stored as
// any non-zero word, an empty string with a zero length, 00 00 after a
// fixed-point value's digits). Then through the XML form: written there
// exactly, or refused, with XmlFormLosses telling the truth about it.
// Last, its records transferred along both routes of a clean
// (TransferRoutes.h), which must end alike.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "RoundTrip.h"
#include "TransferRoutes.h"
#include "packet/BinaryCodec.h"
#include "packet/XmlCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tambrel::fuzz::Codec kBinary = {"binary", &tambrel::packet::DecodeBinary,
                                               &tambrel::packet::EncodeBinary, true, true};
  static const tambrel::fuzz::Codec kXml = {"xml", &tambrel::packet::DecodeXml,
                                            &tambrel::packet::EncodeXml, false, false};
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  tambrel::fuzz::RequireRoundTrip(kBinary, input);
  tambrel::fuzz::RequireCrossForm(kBinary, kXml, input);
  tambrel::fuzz::RequireTransferRoutes(kBinary, input);
  return 0;
}
