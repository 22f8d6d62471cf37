// libFuzzer entry point for the binary packet codec: decode, and for what
// decodes, the round trip of RoundTrip.h. The reader takes a few spellings
// the writer never uses (a true stored as any non-zero word, an empty string
// with a zero length), so the input's own bytes need not come back; every
// decoded value, property and framing must.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "RoundTrip.h"
#include "packet/BinaryCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tambrel::fuzz::Codec kBinary = {"binary", &tambrel::packet::DecodeBinary,
                                               &tambrel::packet::EncodeBinary, false};
  tambrel::fuzz::RequireRoundTrip(kBinary,
                                  std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
