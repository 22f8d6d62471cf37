/*
 * Copies text byte by byte, replacing control characters with escapes and letting the remaining
 * UTF-8 bytes through.
 */
#include "tools/ConsoleLine.h"

#include "base/Digits.h"

namespace tambrel::tools {
namespace {

void AppendEscapedByte(unsigned char byte, std::string* out) {
  out->append("\\x");
  AppendHex(std::string_view(reinterpret_cast<const char*>(&byte), 1), HexCase::kUpper, out);
}

}  // namespace

std::string OneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the `< 0x20` test
    // without this cast.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      AppendEscapedByte(byte, &line);
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      AppendEscapedByte(byte, &line);
      // Takes the second byte here, or the loop would copy it raw.
      AppendEscapedByte(static_cast<unsigned char>(text[++i]), &line);
    } else {
      line.push_back(text[i]);
    }
  }
  return line;
}

}  // namespace tambrel::tools
