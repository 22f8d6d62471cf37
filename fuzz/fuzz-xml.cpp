// libFuzzer entry point for the XML packet codec: decode, and for what
// decodes, the round trip of RoundTrip.h.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "RoundTrip.h"
#include "packet/XmlCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tambrel::fuzz::Codec kXml = {"xml", &tambrel::packet::DecodeXml,
                                            &tambrel::packet::EncodeXml, false};
  tambrel::fuzz::RequireRoundTrip(kXml,
                                  std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
