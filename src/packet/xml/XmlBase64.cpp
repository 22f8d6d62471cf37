/*
 * Turns raw bytes into padded base64 and back through one 64-character alphabet, which the writer
 * indexes directly and the reader uses through an inverse table built at compile time. Writing
 * appends to the caller's string, while reading replaces its content and returns a message that is
 * empty on success. The reader skips XML white space but is otherwise strict: what it accepts is,
 * without that space, exactly what the writer gives for the same bytes. After an error the output
 * may still hold the groups decoded before it.
 */
#include "packet/xml/XmlBase64.h"

#include <array>
#include <cstdint>

#include "base/Ascii.h"
#include "packet/TextEncoding.h"
#include "packet/xml/XmlText.h"

namespace tambrel::packet::xml {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';

// The six bits of each alphabet character; -1 for every other byte.
constexpr std::array<int8_t, 256> MakeSextets() {
  std::array<int8_t, 256> sextets{};
  // Zero is the sextet of 'A', so the zeroed table must be filled with -1 before the alphabet goes
  // in.
  for (int8_t& sextet : sextets) sextet = -1;
  for (size_t i = 0; i < kAlphabet.size(); ++i) {
    sextets[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  }
  return sextets;
}
constexpr std::array<int8_t, 256> kSextets = MakeSextets();

// "character N ('c')" for the character that starts at byte `at`, counted
// from 1 in characters of `text`.
std::string CharacterAt(std::string_view text, size_t at) {
  size_t length = 1;
  if (static_cast<unsigned char>(text[at]) >= 0x80) {
    length = Utf8SequenceLength(text, at);
    // An ill-formed byte is quoted alone, in step with Utf8Length, which counts it as one
    // character.
    if (length == 0) length = 1;
  }
  return "character " + std::to_string(Utf8Length(text.substr(0, at)) + 1) + " (" +
         Quoted(text.substr(at, length)) + ")";
}

}  // namespace

void AppendBase64(std::string_view bytes, std::string* out) {
  out->reserve(out->size() + (bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  const auto byte = [&](size_t at) {
    // Going through unsigned char keeps bytes from 0x80 up from sign-extending into the rest of
    // the group.
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at]));
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out->push_back(kAlphabet[group >> 18]);
    out->push_back(kAlphabet[(group >> 12) & 0x3F]);
    out->push_back(kAlphabet[(group >> 6) & 0x3F]);
    out->push_back(kAlphabet[group & 0x3F]);
  }
  const size_t left = bytes.size() - i;
  if (left == 0) return;
  // One byte left gives two characters and two pads: 0x4D becomes 0x4D0000, sextets 19 and 16, so
  // "TQ==".
  const uint32_t group = byte(i) << 16 | (left == 2 ? byte(i + 1) << 8 : 0);
  out->push_back(kAlphabet[group >> 18]);
  out->push_back(kAlphabet[(group >> 12) & 0x3F]);
  out->push_back(left == 2 ? kAlphabet[(group >> 6) & 0x3F] : kPad);
  out->push_back(kPad);
}

std::string DecodeBase64(std::string_view text, std::string* bytes) {
  bytes->clear();
  bytes->reserve(text.size() / 4 * 3);
  uint32_t group = 0;     // the sextets of the group being read
  size_t in_group = 0;    // how many of them
  size_t characters = 0;  // alphabet and padding characters, white space left out
  size_t pads = 0;        // '=' seen: only more '=' and white space may follow
  size_t first_pad = 0;   // where the first '=' stands
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (IsXmlSpace(c)) continue;
    if (c == kPad) {
      if (pads == 0) first_pad = at;
      ++pads;
      ++characters;
      continue;
    }
    const int8_t sextet = kSextets[static_cast<unsigned char>(c)];
    if (sextet < 0) return CharacterAt(text, at) + " is not base64";
    // Raised by the first alphabet character after a '=', but reported at that '='.
    if (pads != 0) return CharacterAt(text, first_pad) + ": '=' pads only the end";
    ++characters;
    group = group << 6 | static_cast<uint32_t>(sextet);
    if (++in_group == 4) {
      bytes->push_back(static_cast<char>(group >> 16));
      bytes->push_back(static_cast<char>(group >> 8));
      bytes->push_back(static_cast<char>(group));
      group = 0;
      in_group = 0;
    }
  }
  // Pads count here, so unpadded "TQ" is refused, and without pads no partial group remains below.
  if (characters % 4 != 0) {
    return std::to_string(characters) + " characters, not a whole number of groups of 4";
  }
  if (pads == 0) return {};
  // The last group: two or three sextets then the padding.
  if (pads > 2 || in_group + pads != 4) {
    return CharacterAt(text, first_pad) + ": more '=' than a group's padding";
  }
  const size_t unused_bits = in_group == 2 ? 4 : 2;
  // "TR==" would give the same byte as "TQ==", so nonzero spare bits are refused.
  if ((group & ((1u << unused_bits) - 1)) != 0) {
    return "the last group has bits set that no byte holds";
  }
  group >>= unused_bits;
  if (in_group == 2) {
    bytes->push_back(static_cast<char>(group));
  } else {
    bytes->push_back(static_cast<char>(group >> 8));
    bytes->push_back(static_cast<char>(group));
  }
  return {};
}

}  // namespace tambrel::packet::xml
