#include "packet/xml/XmlRowScanner.h"

#include <array>
#include <cstdint>

#include "base/Ascii.h"
#include "packet/TextEncoding.h"
#include "packet/xml/XmlByteRuns.h"
#include "packet/xml/XmlText.h"

namespace tambrel::packet::xml {
namespace {

constexpr size_t kMaxReferenceLength = 64;  // as the markup check allows

bool IsNameStartByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameByte(unsigned char c) {
  return IsNameStartByte(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The bytes a value holds as they are, whatever follows: ASCII but NUL, the
// quotes, '<', '&' and the white space that the parser turns into spaces.
// Other bytes are checked as UTF-8.
constexpr std::array<bool, 256> MakePlainValueBytes() {
  std::array<bool, 256> plain{};
  for (unsigned c = 1; c < 0x80; ++c) {
    plain[c] = c != '"' && c != '\'' && c != '<' && c != '&' && c != '\t' && c != '\n' && c != '\r';
  }
  return plain;
}
constexpr std::array<bool, 256> kPlainValueByte = MakePlainValueBytes();

int HexDigit(char c) {
  if (IsAsciiDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void RowScanner::SkipSpace() {
  while (pos_ < text_.size() && IsXmlSpace(text_[pos_])) ++pos_;
}

bool RowScanner::Take(std::string_view expected) {
  if (text_.substr(pos_, expected.size()) != expected) return false;
  pos_ += expected.size();
  return true;
}

RowScanner::Step RowScanner::NextRow() {
  SkipSpace();
  if (pos_ >= text_.size()) return Step::kEnd;
  row_at_ = pos_;
  // "<ROW" must end the name: '<ROWS' is another element.
  if (!Take("<ROW") || pos_ >= text_.size()) return Step::kUnsure;
  const char after = text_[pos_];
  if (!IsXmlSpace(after) && after != '/' && after != '>') return Step::kUnsure;
  return Step::kRow;
}

bool RowScanner::NextAttribute(std::string_view* name, std::string_view* value) {
  const size_t before_space = pos_;
  SkipSpace();
  if (pos_ >= text_.size()) return Unsure();
  const char c = text_[pos_];
  if (c == '/') {
    if (!Take("/>")) return Unsure();
    return false;
  }
  if (c == '>') {
    // An end tag right after the start tag, white space between at most.
    ++pos_;
    SkipSpace();
    if (!Take("</ROW")) return Unsure();
    SkipSpace();
    if (!Take(">")) return Unsure();
    return false;
  }
  // Attributes are parted by white space.
  if (pos_ == before_space || !IsNameStartByte(static_cast<unsigned char>(c))) return Unsure();
  const size_t name_start = pos_;
  while (pos_ < text_.size() && IsNameByte(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  *name = text_.substr(name_start, pos_ - name_start);
  SkipSpace();
  if (!Take("=")) return Unsure();
  SkipSpace();
  return ReadValue(value);
}

bool RowScanner::ReadValue(std::string_view* value) {
  if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) return Unsure();
  const char quote = text_[pos_++];
  // A value is a view of the text until something in it is replaced; from
  // then on it is built in decoded_, a run of unchanged bytes at a time.
  bool replaced = false;
  size_t run = pos_;
  const auto take_run = [&] {
    if (replaced) {
      decoded_.append(text_.data() + run, pos_ - run);
    } else {
      decoded_.assign(text_.data() + run, pos_ - run);
      replaced = true;
    }
  };
  while (true) {
    pos_ = PlainAsciiRunEnd(text_, pos_, '"', '\'', '<', '&');
    if (pos_ >= text_.size()) break;
    const char c = text_[pos_];
    const auto byte = static_cast<unsigned char>(c);
    if (kPlainValueByte[byte]) {
      ++pos_;
      continue;
    }
    if (byte >= 0x80) {
      const size_t length = Utf8SequenceLength(text_, pos_);
      if (length == 0) return Unsure();  // the text is not UTF-8 after all
      pos_ += length;
      continue;
    }
    if (c == '"' || c == '\'') {
      if (c != quote) {
        ++pos_;
        continue;
      }
      if (replaced) {
        take_run();
        *value = decoded_;
      } else {
        *value = text_.substr(run, pos_ - run);
      }
      ++pos_;
      return true;
    }
    if (c == '<' || c == '\0') return Unsure();
    take_run();
    if (c == '&') {
      if (!AppendReference()) return Unsure();
    } else {
      // TAB, LF, CR, and CR LF as one, each become a space.
      decoded_.push_back(' ');
      ++pos_;
      if (c == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    }
    run = pos_;
  }
  return Unsure();
}

bool RowScanner::AppendReference() {
  // Looked for among the next few bytes only: a longer one is none taken.
  const size_t length = text_.substr(pos_, kMaxReferenceLength).find(';');
  if (length == std::string_view::npos) return false;
  const size_t end = pos_ + length;
  const std::string_view body = text_.substr(pos_ + 1, end - pos_ - 1);
  static constexpr std::pair<std::string_view, char> kPredefined[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& [entity, character] : kPredefined) {
    if (body == entity) {
      decoded_.push_back(character);
      pos_ = end + 1;
      return true;
    }
  }
  if (body.size() < 2 || body[0] != '#') return false;
  const bool hex = body[1] == 'x';
  const std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty()) return false;
  uint32_t code = 0;
  for (const char c : digits) {
    const int digit = hex ? HexDigit(c) : (IsAsciiDigit(c) ? c - '0' : -1);
    if (digit < 0) return false;
    code = code * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
    if (code > 0x10FFFF) return false;
  }
  if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return false;
  AppendUtf8(decoded_, code);
  pos_ = end + 1;
  return true;
}

}  // namespace tambrel::packet::xml
