/*
 * Converts properties between their binary payloads and their XML text, in both directions.
 * RenderPropertyText and ParamFromText handle attribute text, while RenderRoundTripParam and
 * ReadParamChild handle the PARAM children of a field and share one table of Types. Rendering
 * works from the size and type word and checks the payload against them; reading an attribute
 * picks the framing by its name, reading a PARAM by its Type. Output arguments are set only on
 * success, apart from the reason that goes with kBad.
 */
#include "packet/xml/XmlProperties.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Ascii.h"
#include "packet/BinaryFormat.h"
#include "packet/TextEncoding.h"
#include "packet/xml/XmlText.h"
#include "packet/xml/XmlValues.h"

namespace tambrel::packet::xml {
namespace {

constexpr size_t kMaxShortLength = UINT16_MAX;  // what a 2-byte length prefix counts

// Zero must stay excluded, because RenderPropertyText divides by the size of an array element.
bool IsIntegerSize(uint16_t size) { return size == 1 || size == 2 || size == 4 || size == 8; }

// The width of `bytes` decides where the sign bit lies: FF FF is -1 when signed and 65535 when
// not.
std::string IntegerText(std::string_view bytes, bool is_signed) {
  const uint64_t raw = ReadLittleEndian(bytes);
  if (!is_signed) return std::to_string(raw);
  return std::to_string(SignExtend(raw, bytes.size()));
}

// Space-separated u32s of the param `name`, a multiple of `multiple` of them.
std::string ParseNumberList(std::string_view name, std::string_view text, size_t multiple,
                            std::vector<uint32_t>* numbers) {
  // Runs of spaces and spaces at either end are skipped, so blank text gives an empty list, which
  // passes the multiple check. Numbers read before a bad entry stay in `*numbers`, so callers pass
  // a local list.
  size_t pos = 0;
  while (true) {
    while (pos < text.size() && IsXmlSpace(text[pos])) ++pos;
    if (pos == text.size()) break;
    const size_t start = pos;
    while (pos < text.size() && !IsXmlSpace(text[pos])) ++pos;
    const std::string_view token = text.substr(start, pos - start);
    int64_t value = 0;
    // Parsing into an int64 leaves room for the whole u32 range, and the range check makes the
    // later cast lossless.
    if (!ParseInteger(token, 0, UINT32_MAX, &value)) {
      return "bad " + std::string(name) + " entry '" + Abbreviate(token, 20) + "'";
    }
    numbers->push_back(static_cast<uint32_t>(value));
  }
  if (numbers->size() % multiple != 0) {
    return std::string(name) + " holds " + std::to_string(numbers->size()) +
           " numbers, not a multiple of " + std::to_string(multiple);
  }
  return {};
}

Property MakeNumberListProperty(std::string name, BinaryFraming framing,
                                const std::vector<uint32_t>& numbers) {
  // The count takes 4 bytes whatever the element size, as RenderPropertyText expects. With size 4,
  // the list 1 2 becomes 02 00 00 00, 01 00 00 00, 02 00 00 00.
  Property property{std::move(name), framing.size, framing.type_word, {}};
  AppendLittleEndian(property.payload, numbers.size(), 4);
  for (const uint32_t number : numbers) AppendLittleEndian(property.payload, number, framing.size);
  return property;
}

// The PARAM Types of round-trip properties and their binary framings.
struct RoundTripType {
  std::string_view keyword;
  BinaryFraming framing;
  bool seen;  // false: the pairing of keyword and framing is ours
};
// The writer looks rows up by framing and the reader by keyword, so both must be unique. A row
// with a new base code also needs its own branches: the reader treats whatever is neither signed
// nor boolean as a string.
constexpr RoundTripType kRoundTripTypes[] = {
    {"i4", {4, kCodeSigned | kTypeRoundTrip}, true},
    {"boolean", {2, kCodeBoolean | kTypeRoundTrip}, true},
    {"string", {2, kCodeString | kTypeVarying | kTypeRoundTrip}, false},
};
// ReadParamChild takes the texts by position in this list, so the order here and the indexes there
// must change together.
constexpr std::string_view kParamAttributes[] = {"Name", "Value", "Type", "Roundtrip"};

// Whether a unit other than NUL follows the first NUL unit (`unit` bytes
// wide) of `content`.
bool HasTextAfterNul(std::string_view content, size_t unit) {
  // Stepping by whole units keeps the zero high byte of a wide 'A' (41 00) from passing for a NUL.
  // For 41 00 00 00 42 00 the scan stops at offset 2 and finds 42 beyond it; without a NUL it runs
  // to the end and finds nothing.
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
  // The terminator is already in `units`, so 32766 UTF-16 units make 65534 bytes and fit a 2-byte
  // count, while 32767 make 65536 and need 4. The property's size is the width of this count, not
  // the length of the text.
  const uint16_t prefix = units.size() > kMaxShortLength ? 4 : 2;
  Property property{std::move(name), prefix, kCodeWideString | kTypeVarying, {}};
  AppendLittleEndian(property.payload, units.size(), prefix);
  property.payload += units;
  return property;
}

PropertyText RenderPropertyText(const Property& property, std::string* text) {
  const uint16_t base = property.type_word & kTypeBaseMask;
  // Each branch compares the flags as a whole, so a property that also carries the round-trip bit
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
    // The remainder has to be checked too, since division rounds down: 9 bytes of 4-byte elements
    // would otherwise pass for a count of 2.
    if (elements % size != 0 || elements / size != count) return PropertyText::kMalformed;
    std::string joined;
    // Elements start after the 4-byte count. An array of count 0 renders as empty text.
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
    // substr throws when the payload is shorter than its prefix, so this runs only after
    // PropertyString has accepted the payload.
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
  // CHANGE_LOG is handled before the table lookup because it needs groups of three and a framing
  // of its own.
  if (name == "CHANGE_LOG") {
    std::vector<uint32_t> log;
    if (std::string reason = ParseNumberList(name, text, 3, &log); !reason.empty()) return reason;
    params->push_back(MakeChangeLogProperty(log));
    return {};
  }
  // Any other known param of an array framing lists field numbers
  // (DEFAULT_ORDER and the like), framed as the table says.
  if (const std::optional<BinaryFraming> known = KnownPropertyFraming(name);
      known && (known->type_word & ~kTypeBaseMask) == kTypeArray) {
    // Parsing into a local list leaves `*params` untouched when a later entry is bad.
    std::vector<uint32_t> numbers;
    if (std::string reason = ParseNumberList(name, text, 1, &numbers); !reason.empty()) {
      return reason;
    }
    params->push_back(MakeNumberListProperty(std::string(name), *known, numbers));
    return {};
  }
  if (name == "AUTOINCVALUE" || name == "LCID") {
    int64_t value = 0;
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
  // This branch accepts whatever text it is given. An integer property 7 under a name not handled
  // above therefore comes back as the text "7", in a text framing.
  params->push_back(MakeTextProperty(std::string(name), text));
  return {};
}

bool IsRoundTripProperty(const Property& property) {
  return (property.type_word & kTypeRoundTrip) != 0;
}

PropertyText RenderRoundTripParam(const Property& property, std::string* type, std::string* value) {
  const RoundTripType* known = nullptr;
  for (const RoundTripType& row : kRoundTripTypes) {
    // Size and type word must both match: type 0x8001 with size 2 has no row and gives
    // kNoTextForm.
    if (row.framing == BinaryFraming{property.size, property.type_word}) known = &row;
  }
  if (known == nullptr) return PropertyText::kNoTextForm;
  const std::string_view payload = property.payload;
  const uint16_t base = property.type_word & kTypeBaseMask;
  if ((property.type_word & kTypeVarying) == 0) {
    if (payload.size() != property.size) return PropertyText::kMalformed;
    const uint64_t raw = ReadLittleEndian(payload);
    if (base == kCodeBoolean) {
      *value = raw != 0 ? "TRUE" : "FALSE";
    } else {
      *value = std::to_string(SignExtend(raw, payload.size()));
    }
  } else {
    // The length test comes first so that the prefix can be cut off. 03 00 41 42 00 passes, as 3
    // bytes follow the prefix, and gives "AB".
    if (payload.size() < property.size ||
        ReadLittleEndian(payload.substr(0, property.size)) != payload.size() - property.size) {
      return PropertyText::kMalformed;
    }
    const std::string_view content = payload.substr(property.size);
    if (HasTextAfterNul(content, 1)) return PropertyText::kTextAfterNul;
    *value = Windows1252ToUtf8(content.substr(0, content.find('\0')));
  }
  *type = known->keyword;
  return PropertyText::kRendered;
}

ParamChild ReadParamChild(
    const std::vector<std::pair<std::string_view, std::string_view>>& attributes,
    Property* property, std::string* reason) {
  std::string_view texts[std::size(kParamAttributes)];
  // Presence is tracked apart from the text, because an empty Value still counts as given.
  bool present[std::size(kParamAttributes)] = {};
  for (const auto& [key, text] : attributes) {
    // The slot one past the last name means no match; a single unknown attribute keeps the whole
    // PARAM as written.
    size_t slot = std::size(kParamAttributes);
    for (size_t i = 0; i < std::size(kParamAttributes); ++i) {
      if (key == kParamAttributes[i]) slot = i;
    }
    if (slot == std::size(kParamAttributes)) return ParamChild::kKept;
    texts[slot] = text;
    present[slot] = true;
  }
  for (const bool is_present : present) {
    if (!is_present) return ParamChild::kKept;
  }
  const std::string_view name = texts[0], value = texts[1], type = texts[2];
  bool round_trip = false;
  if (!ParseBoolean(texts[3], &round_trip) || !round_trip || name.empty()) return ParamChild::kKept;
  const RoundTripType* known = nullptr;
  for (const RoundTripType& row : kRoundTripTypes) {
    if (row.keyword == type) known = &row;
  }
  if (known == nullptr) return ParamChild::kKept;
  const BinaryFraming framing = known->framing;
  const uint16_t base = framing.type_word & kTypeBaseMask;
  std::string payload;
  if (base == kCodeSigned) {
    int64_t number = 0;
    if (!ParseInteger(value, INT32_MIN, INT32_MAX, &number)) {
      *reason = "bad i4 Value '" + Abbreviate(value, 20) + "' of PARAM " + Quoted(name);
      return ParamChild::kBad;
    }
    // The cast wraps a negative number to two's complement, whose low 4 bytes are the i4 payload:
    // -1 gives FF FF FF FF.
    AppendLittleEndian(payload, static_cast<uint64_t>(number), framing.size);
  } else if (base == kCodeBoolean) {
    bool flag = false;
    if (!ParseBoolean(value, &flag)) {
      *reason = "bad boolean Value '" + Abbreviate(value, 20) + "' of PARAM " + Quoted(name);
      return ParamChild::kBad;
    }
    AppendLittleEndian(payload, flag ? kBooleanPropertyTrue : 0, framing.size);
  } else {
    if (!FitsWindows1252(value)) return ParamChild::kKept;
    std::string bytes = Utf8ToWindows1252(value);
    bytes.push_back('\0');
    // The NUL is already counted here, so the longest text that fits has 65534 characters.
    if (bytes.size() > kMaxShortLength) return ParamChild::kKept;
    AppendLittleEndian(payload, bytes.size(), framing.size);
    payload += bytes;
  }
  *property = Property{std::string(name), framing.size, framing.type_word, std::move(payload)};
  return ParamChild::kProperty;
}

}  // namespace tambrel::packet::xml
