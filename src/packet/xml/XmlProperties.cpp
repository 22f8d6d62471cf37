/*
 * Converts properties between their binary payload and the text an XML attribute carries. Towards
 * XML, the type word is split into a base type and flags, and their combination picks the
 * rendering or the reason there is none. Towards binary, the parameter name decides how the text
 * is parsed, and a name without a rule of its own becomes a text property. Parsing finishes before
 * anything is appended to the caller's list, so a refused text leaves the list as it was.
 */
#include "packet/xml/XmlProperties.h"

#include <cstdint>
#include <vector>

#include "base/Ascii.h"
#include "packet/BinaryFormat.h"
#include "packet/TextEncoding.h"
#include "packet/xml/XmlText.h"
#include "packet/xml/XmlValues.h"

namespace tambrel::packet::xml {
namespace {

constexpr size_t kMaxShortLength = UINT16_MAX;  // what a 2-byte length prefix counts

bool IsIntegerSize(uint16_t size) { return size == 1 || size == 2 || size == 4 || size == 8; }

// The same bytes read differently by sign: FF FF is -1 when signed and 65535 when unsigned.
std::string IntegerText(std::string_view bytes, bool is_signed) {
  const uint64_t raw = ReadLittleEndian(bytes);
  if (!is_signed) return std::to_string(raw);
  return std::to_string(SignExtend(raw, bytes.size()));
}

// Entries are pushed as they are parsed, so the log may be partly filled when a reason comes back;
// the caller drops it then. Blank text gives an empty log, since 0 is a multiple of 3.
std::string ParseChangeLog(std::string_view text, std::vector<uint32_t>* log) {
  size_t pos = 0;
  while (true) {
    while (pos < text.size() && IsXmlSpace(text[pos])) ++pos;
    if (pos == text.size()) break;
    const size_t start = pos;
    while (pos < text.size() && !IsXmlSpace(text[pos])) ++pos;
    const std::string_view token = text.substr(start, pos - start);
    int64_t value = 0;
    if (!ParseInteger(token, 0, UINT32_MAX, &value)) {
      return "bad CHANGE_LOG entry '" + Abbreviate(token, 20) + "'";
    }
    log->push_back(static_cast<uint32_t>(value));
  }
  if (log->size() % 3 != 0) {
    return "CHANGE_LOG holds " + std::to_string(log->size()) + " numbers, not a multiple of 3";
  }
  return {};
}

// Whether a unit other than NUL follows the first NUL unit (`unit` bytes
// wide) of `content`.
bool HasTextAfterNul(std::string_view content, size_t unit) {
  // Stepping by whole units matters for wide text: in 41 00 00 00 the zero at byte 1 is the high
  // half of a letter, and the first NUL unit is at byte 2.
  size_t at = 0;
  while (at + unit <= content.size() && content.substr(at, unit) != std::string(unit, '\0')) {
    at += unit;
  }
  return content.find_first_not_of('\0', at) != std::string_view::npos;
}

Property MakeChangeLogProperty(const std::vector<uint32_t>& log) {
  Packet holder;  // SetChangeLog owns the framing of the change log
  SetChangeLog(holder, log);
  return std::move(holder.params.front());
}

}  // namespace

Property MakeTextProperty(std::string name, std::string_view text) {
  if (FitsWindows1252(text)) return MakeStringProperty(std::move(name), text);
  std::string units = Utf8ToUtf16Le(text);
  units.append(2, '\0');
  // The count includes the two terminator bytes, so 32766 UTF-16 units make 65534 bytes and fit
  // the short prefix, while 32767 make 65536 and need the 4-byte one.
  const uint16_t prefix = units.size() > kMaxShortLength ? 4 : 2;
  // For a varying type the size member holds the width of the length prefix, not the length of the
  // text.
  Property property{std::move(name), prefix, kCodeWideString | kTypeVarying, {}};
  AppendLittleEndian(property.payload, units.size(), prefix);
  property.payload += units;
  return property;
}

PropertyText RenderPropertyText(const Property& property, std::string* text) {
  const uint16_t base = property.type_word & kTypeBaseMask;
  // The branches below compare the flags for equality, so a type word with an additional flag bit
  // matches none of them and ends as kNoTextForm.
  const uint16_t flags = property.type_word & ~kTypeBaseMask;
  const uint16_t size = property.size;
  const std::string_view payload = property.payload;
  const bool integer = base == kCodeSigned || base == kCodeUnsigned;

  if (flags == 0 && (integer || base == kCodeBoolean)) {
    if (!IsIntegerSize(size)) return PropertyText::kNoTextForm;
    if (payload.size() != size) return PropertyText::kMalformed;
    if (base == kCodeBoolean) {
      *text = ReadLittleEndian(payload) != 0 ? "TRUE" : "FALSE";
    } else {
      *text = IntegerText(payload, base == kCodeSigned);
    }
    return PropertyText::kRendered;
  }
  if (flags == kTypeArray && integer && IsIntegerSize(size)) {
    if (payload.size() < 4) return PropertyText::kMalformed;
    const uint64_t count = ReadLittleEndian(payload.substr(0, 4));
    const size_t elements = payload.size() - 4;
    // The payload is a 4-byte count followed by the elements: three 2-byte integers take exactly
    // 10 bytes. The size was checked above to be 1, 2, 4 or 8, so the division never meets zero.
    if (elements % size != 0 || elements / size != count) return PropertyText::kMalformed;
    std::string joined;
    for (size_t offset = 4; offset < payload.size(); offset += size) {
      if (offset > 4) joined += ' ';
      joined += IntegerText(payload.substr(offset, size), base == kCodeSigned);
    }
    *text = std::move(joined);
    return PropertyText::kRendered;
  }
  if (flags == kTypeVarying && (base == kCodeString || base == kCodeWideString)) {
    std::optional<std::string> decoded = PropertyString(property);
    if (!decoded) return PropertyText::kMalformed;
    // Decoding has to come first: substr throws when the payload is shorter than its prefix, so
    // this relies on PropertyString having refused such a payload.
    if (HasTextAfterNul(payload.substr(size), base == kCodeWideString ? 2 : 1)) {
      return PropertyText::kTextAfterNul;
    }
    *text = std::move(*decoded);
    return PropertyText::kRendered;
  }
  return PropertyText::kNoTextForm;
}

std::string ParamFromText(std::string_view name, std::string_view text,
                          std::vector<Property>* params) {
  // Names are matched exactly, case included; a lower-case lcid would be stored as a text
  // property.
  if (name == "CHANGE_LOG") {
    std::vector<uint32_t> log;
    if (std::string reason = ParseChangeLog(text, &log); !reason.empty()) return reason;
    params->push_back(MakeChangeLogProperty(log));
    return {};
  }
  if (name == "AUTOINCVALUE" || name == "LCID") {
    int64_t value = 0;
    // The value is parsed as 64 bits but limited to the int32 range, so 2147483648 is refused
    // rather than wrapped.
    if (!ParseInteger(text, INT32_MIN, INT32_MAX, &value)) {
      return "bad " + std::string(name) + " '" + Abbreviate(text, 20) + "'";
    }
    params->push_back(MakeIntProperty(std::string(name), value));
    return {};
  }
  if (name == "DISABLE_INSERTS") {
    bool is_true = false;
    if (!ParseBoolean(text, &is_true)) {
      return "bad DISABLE_INSERTS '" + Abbreviate(text, 20) + "'";
    }
    params->push_back(MakeBoolProperty(std::string(name), is_true));
    return {};
  }
  params->push_back(MakeTextProperty(std::string(name), text));
  return {};
}

}  // namespace tambrel::packet::xml
