/*
 * Builds and decodes packet properties, and works out from the change log which stored records are
 * shown and in what order. Properties stay as framed bytes: the Make functions produce them, and
 * the readers return nothing when the framing is not one they accept. The change log is a flat
 * list of u32 triplets: a record number counted from 1, the number of the record it replaced or 0,
 * and a kind. ReplacedIndices turns the modify triplets into links between versions, which the
 * view functions follow to order rows and FillUnchanged follows to find cell values. Appending a
 * record also extends the log, so the two stay in step.
 */
#include "packet/Packet.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "packet/BinaryFormat.h"
#include "packet/FieldKinds.h"
#include "packet/TextEncoding.h"

namespace tambrel::packet {
namespace {

constexpr std::string_view kChangeLogName = "CHANGE_LOG";
constexpr size_t kTripletSize = 3;
constexpr uint32_t kLogInsert = 4;
constexpr uint32_t kLogModify = 8;

// True when neither the varying nor the array flag is set and the payload is exactly as long as
// the declared size, so the bytes can be read as one number.
bool IsPlainScalar(const Property& property) {
  return (property.type_word & ~kTypeBaseMask) == 0 && property.payload.size() == property.size;
}

bool FitsSigned(int64_t value, size_t width) {
  // Width 8 is answered first because the limit below would need 2^63, which an int64 cannot hold.
  // For width 2 the range is -32768 to 32767.
  if (width >= 8) return true;
  const int64_t limit = int64_t{1} << (8 * width - 1);
  return value >= -limit && value < limit;
}

bool FitsUnsigned(int64_t value, size_t width) {
  if (value < 0) return false;
  // The width test also guards the shift, since shifting a 64-bit number by 64 is undefined. Width
  // 1 accepts 0 to 255.
  return width >= 8 || static_cast<uint64_t>(value) < (uint64_t{1} << (8 * width));
}

Property Framed(std::string name, BinaryFraming framing, std::string payload) {
  return Property{std::move(name), framing.size, framing.type_word, std::move(payload)};
}

// Does not check that `value` fits in framing.size bytes; MakeIntProperty and GenericIntProperty
// test that before they call it.
Property IntegerProperty(std::string name, BinaryFraming framing, int64_t value) {
  std::string payload;
  AppendLittleEndian(payload, static_cast<uint64_t>(value), framing.size);
  return Framed(std::move(name), framing, std::move(payload));
}

Property GenericIntProperty(std::string name, int64_t value) {
  BinaryFraming framing = kIntPropertyFraming;
  if (!FitsSigned(value, framing.size)) framing.size = 8;
  return IntegerProperty(std::move(name), framing, value);
}

// The payload's content when it is a varying value (no array) of 1, 2 or 4
// prefix bytes that spans the whole payload.
std::optional<std::string_view> VaryingContent(const Property& property) {
  // Any flag besides varying, such as the array flag, rules the property out.
  if ((property.type_word & ~(kTypeBaseMask | kTypeVarying)) != 0) return std::nullopt;
  if ((property.type_word & kTypeVarying) == 0) return std::nullopt;
  const size_t prefix = property.size;
  if (prefix != 1 && prefix != 2 && prefix != 4) return std::nullopt;
  const std::string_view payload = property.payload;
  if (payload.size() < prefix) return std::nullopt;
  // The prefix must count exactly the bytes after it: a 2-byte prefix holding 5 needs a payload of
  // 7 bytes. The view returned points into property.payload and is valid only while that string is
  // unchanged.
  if (ReadLittleEndian(payload.substr(0, prefix)) != payload.size() - prefix) return std::nullopt;
  return payload.substr(prefix);
}

}  // namespace

Property MakeIntProperty(std::string name, int64_t value) {
  // A known framing is used only when the value fits it. Otherwise control falls through to the
  // generic signed form, so a negative number for an unsigned property keeps its value instead of
  // wrapping.
  const std::optional<BinaryFraming> known = KnownPropertyFraming(name);
  if (known && (known->type_word & ~kTypeBaseMask) == 0) {
    const uint16_t base = known->type_word;
    if (base == kCodeSigned && FitsSigned(value, known->size)) {
      return IntegerProperty(std::move(name), *known, value);
    }
    if (base == kCodeUnsigned && FitsUnsigned(value, known->size)) {
      return IntegerProperty(std::move(name), *known, value);
    }
    if (base == kCodeBoolean) return MakeBoolProperty(std::move(name), value != 0);
  }
  return GenericIntProperty(std::move(name), value);
}

Property MakeBoolProperty(std::string name, bool value) {
  const std::optional<BinaryFraming> known = KnownPropertyFraming(name);
  BinaryFraming framing = kBoolPropertyFraming;
  // Flags may be framed as integers, so those known framings are kept as well. The whole type word
  // is compared, so a varying or array framing does not match and the default stays.
  if (known && (known->type_word == kCodeBoolean || known->type_word == kCodeSigned ||
                known->type_word == kCodeUnsigned)) {
    framing = *known;
  }
  return IntegerProperty(std::move(name), framing, value ? kBooleanPropertyTrue : 0);
}

Property MakeStringProperty(std::string name, std::string_view text) {
  const std::optional<BinaryFraming> known = KnownPropertyFraming(name);
  BinaryFraming framing = kTextPropertyFraming;
  if (known && known->type_word == (kCodeString | kTypeVarying)) framing = *known;
  std::string bytes = Utf8ToWindows1252(text);
  if (kTextPropertyHasTrailingNul) bytes.push_back('\0');
  // The length is measured after conversion to Windows-1252 and includes the trailing NUL when one
  // is added. A 2-byte prefix counts up to 65535, so 65536 bytes switch to a 4-byte prefix.
  if (framing.size < 4 && bytes.size() >= (uint64_t{1} << (8 * framing.size))) framing.size = 4;
  std::string payload;
  AppendLittleEndian(payload, bytes.size(), framing.size);
  payload += bytes;
  return Framed(std::move(name), framing, std::move(payload));
}

std::optional<int64_t> PropertyInt(const Property& property) {
  if (!IsPlainScalar(property)) return std::nullopt;
  const size_t width = property.size;
  if (width != 1 && width != 2 && width != 4 && width != 8) return std::nullopt;
  const uint64_t raw = ReadLittleEndian(property.payload);
  // IsPlainScalar has already ruled out flag bits, so the whole type word can be compared with the
  // base codes.
  switch (property.type_word) {
    case kCodeSigned:
      return SignExtend(raw, width);
    case kCodeUnsigned:
      // An unsigned 8-byte number above the int64 maximum gives nothing, as the cast would turn it
      // negative.
      if (raw > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
      return static_cast<int64_t>(raw);
    case kCodeBoolean:
      return raw != 0 ? 1 : 0;
    default:
      return std::nullopt;
  }
}

std::optional<bool> PropertyBool(const Property& property) {
  const std::optional<int64_t> value = PropertyInt(property);
  if (!value) return std::nullopt;
  return *value != 0;
}

std::optional<std::string> PropertyString(const Property& property) {
  const std::optional<std::string_view> content = VaryingContent(property);
  if (!content) return std::nullopt;
  switch (property.type_word & kTypeBaseMask) {
    case kCodeString:
      // Without a NUL, find returns npos and substr keeps the whole content.
      return Windows1252ToUtf8(content->substr(0, content->find('\0')));
    case kCodeWideString: {
      // Counts whole 2-byte units, so an odd last byte is dropped. Setting units to i at the first
      // zero unit also ends the loop; both bytes must be zero, because plain Latin letters have
      // one zero byte each.
      size_t units = content->size() / 2;
      for (size_t i = 0; i < units; ++i) {
        if ((*content)[2 * i] == '\0' && (*content)[2 * i + 1] == '\0') units = i;
      }
      return Utf16LeToUtf8(content->substr(0, 2 * units));
    }
    default:
      return std::nullopt;
  }
}

// The pointer refers into `properties` and does not survive a change that reallocates the vector.
const Property* FindProperty(const std::vector<Property>& properties, std::string_view name) {
  for (const Property& property : properties) {
    if (property.name == name) return &property;
  }
  return nullptr;
}

std::optional<int64_t> FieldWidth(const FieldDef& field) {
  const Property* property = FindProperty(field.properties, "WIDTH");
  return property ? PropertyInt(*property) : std::nullopt;
}

std::optional<int64_t> FieldDecimals(const FieldDef& field) {
  const Property* property = FindProperty(field.properties, "DECIMALS");
  return property ? PropertyInt(*property) : std::nullopt;
}

std::optional<int64_t> FieldSize(const FieldDef& field) {
  if (const std::optional<int64_t> width = FieldWidth(field)) return width;
  uint16_t size = field.size;
  // With a zero type word the stored size is not used: the size comes from the default framing of
  // the field's kind, or is 0 when that has none.
  if (field.type_word == 0) {
    const auto framing = DefaultFraming(field.kind, std::nullopt);
    size = framing ? framing->size : 0;
  }
  if (size == 0) return std::nullopt;
  return size;
}

std::optional<std::string> FieldSubtype(const FieldDef& field) {
  const Property* property = FindProperty(field.properties, "SUBTYPE");
  return property ? PropertyString(*property) : std::nullopt;
}

std::optional<std::vector<uint32_t>> ChangeLog(const Packet& packet) {
  const Property* property = FindProperty(packet.params, kChangeLogName);
  if (property == nullptr || property->size != 4) return std::nullopt;
  const uint16_t base = property->type_word & kTypeBaseMask;
  if ((property->type_word & ~kTypeBaseMask) != kTypeArray ||
      (base != kCodeUnsigned && base != kCodeSigned)) {
    return std::nullopt;
  }
  const std::string_view payload = property->payload;
  if (payload.size() < 4) return std::nullopt;
  const uint64_t count = ReadLittleEndian(payload.substr(0, 4));
  // Checked before the reserve, so a false count cannot ask for a huge allocation. A count of 3
  // needs 16 bytes: 4 for the count and 3 * 4 for the entries. The count need not be a multiple of
  // three here.
  if (count != (payload.size() - 4) / 4 || (payload.size() - 4) % 4 != 0) return std::nullopt;
  std::vector<uint32_t> log;
  log.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    log.push_back(static_cast<uint32_t>(ReadLittleEndian(payload.substr(4 + 4 * i, 4))));
  }
  return log;
}

std::optional<int64_t> AutoIncValue(const Packet& packet) {
  const Property* property = FindProperty(packet.params, "AUTOINCVALUE");
  return property ? PropertyInt(*property) : std::nullopt;
}

bool InsertsDisabled(const Packet& packet) {
  const Property* property = FindProperty(packet.params, "DISABLE_INSERTS");
  // An absent property, or one that PropertyBool cannot read, leaves inserts enabled.
  return property != nullptr && PropertyBool(*property).value_or(false);
}

void SetChangeLog(Packet& packet, const std::vector<uint32_t>& log) {
  // Dereferenced without a test, so KnownPropertyFraming must have an entry for CHANGE_LOG.
  const BinaryFraming framing = *KnownPropertyFraming(kChangeLogName);
  std::string payload;
  AppendLittleEndian(payload, log.size(), 4);
  for (uint32_t entry : log) AppendLittleEndian(payload, entry, 4);
  for (Property& property : packet.params) {
    if (property.name == kChangeLogName) {
      // Replacing in place keeps the property's position in the stored order. It is the first of
      // that name, the same one FindProperty returns.
      property = Framed(property.name, framing, std::move(payload));
      return;
    }
  }
  packet.params.push_back(Framed(std::string(kChangeLogName), framing, std::move(payload)));
}

std::vector<size_t> FieldPositions(const Packet& packet) {
  std::vector<size_t> positions;
  for (size_t i = 0; i < packet.fields.size(); ++i) {
    const FieldDef& field = packet.fields[i];
    if (field.kind != FieldKind::kUnset && !field.hidden() && !field.is_part()) {
      positions.push_back(i);
    }
  }
  return positions;
}

namespace {

// For each stored record, the record its version replaced (by the modify
// triplets of the change log), or the record itself; empty when no record
// replaced another. Index must hold every record index.
template <typename Index>
std::vector<Index> ReplacedIndices(const Packet& packet) {
  const size_t count = packet.records.size();
  std::vector<Index> previous;
  const std::optional<std::vector<uint32_t>> log = ChangeLog(packet);
  if (!log) return previous;
  // The bound leaves out an incomplete triplet at the end of the log.
  for (size_t t = 0; t + kTripletSize <= log->size(); t += kTripletSize) {
    const uint32_t record = (*log)[t];
    const uint32_t replaced = (*log)[t + 1];
    // Numbers outside 1..count would index past the vector, and a record that replaces itself
    // carries no link, so such triplets are skipped.
    if ((*log)[t + 2] != kLogModify || record == 0 || replaced == 0 || record > count ||
        replaced > count || record == replaced) {
      continue;
    }
    // Allocated only at the first usable triplet, which is how an empty result comes to mean that
    // nothing was replaced.
    if (previous.empty()) {
      previous.resize(count);
      for (size_t i = 0; i < count; ++i) previous[i] = static_cast<Index>(i);
    }
    // Log numbers start at 1 and indices at 0: the triplet 3, 1, 8 sets previous[2] to 0. A later
    // triplet for the same record overrides an earlier one.
    previous[record - 1] = static_cast<Index>(replaced - 1);
  }
  return previous;
}

// The view with indices of type Index, which must hold every record index.
template <typename Index>
std::vector<Index> VisibleIndices(const Packet& packet) {
  const size_t count = packet.records.size();
  const auto shown = [&](size_t i) {
    return (packet.records.State(i) & (kRowSuperseded | kRowDeleted)) == 0;
  };
  // previous[i]: the record that record i replaced (a modify triplet), or i.
  const std::vector<Index> previous = ReplacedIndices<Index>(packet);
  std::vector<Index> visible;
  if (previous.empty()) {
    // No row has a second version: the view is the stored order.
    for (size_t i = 0; i < count; ++i) {
      if (shown(i)) visible.push_back(static_cast<Index>(i));
    }
    return visible;
  }
  // first[i]: the first version of record i's row. A malformed log may chain
  // in a cycle; each walk stops at a record already seen on it.
  constexpr Index kUnknown = std::numeric_limits<Index>::max();
  // The largest Index value serves as the marker, so no record index may equal it.
  std::vector<Index> first(count, kUnknown);
  std::vector<Index> walk_mark(count, kUnknown);
  std::vector<Index> path;
  for (size_t i = 0; i < count; ++i) {
    path.clear();
    size_t at = i;
    // walk_mark holds the number of the walk that last reached a record, so a cycle shows up as
    // the current i without clearing the vector between walks.
    while (first[at] == kUnknown && walk_mark[at] != i) {
      walk_mark[at] = static_cast<Index>(i);
      path.push_back(static_cast<Index>(at));
      if (previous[at] == at) break;
      at = previous[at];
    }
    const Index root = first[at] != kUnknown ? first[at] : static_cast<Index>(at);
    // Storing the root for the whole path lets later walks stop at the first record already
    // resolved, so the total work grows linearly with the records.
    for (Index member : path) first[member] = root;
  }
  for (size_t i = 0; i < count; ++i) {
    if (shown(i)) visible.push_back(static_cast<Index>(i));
  }
  // Moves each shown version to its row's first place. With previous 0, 1, 0, 2 and records 0 and
  // 2 superseded, records 1 and 3 are shown; first[3] is 0, so the order becomes 3, 1. Stability
  // keeps records with an equal root in stored order.
  std::stable_sort(visible.begin(), visible.end(),
                   [&](Index a, Index b) { return first[a] < first[b]; });
  return visible;
}

}  // namespace

std::vector<size_t> VisibleRecords(const Packet& packet) { return VisibleIndices<size_t>(packet); }

std::vector<uint32_t> VisibleRecordIndices(const Packet& packet) {
  // At exactly 2^32 - 1 records the highest index is 2^32 - 2, still below the marker
  // VisibleIndices uses for unknown.
  if (packet.records.size() > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("more than 4,294,967,295 stored records");
  }
  return VisibleIndices<uint32_t>(packet);
}

std::vector<uint32_t> ReplacedVersions(const Packet& packet) {
  // Unlike VisibleRecordIndices this does not throw; the result is then the same as for a packet
  // without replaced records.
  if (packet.records.size() > std::numeric_limits<uint32_t>::max()) return {};
  return ReplacedIndices<uint32_t>(packet);
}

void FillUnchanged(const Packet& packet, const std::vector<uint32_t>& replaced, size_t index,
                   std::vector<Value>* values) {
  // Looks for an Unchanged cell first, so that values without one cost no record loads.
  bool any = false;
  for (const Value& value : *values) any = any || IsUnchanged(value);
  if (!any) return;
  StoredRecord older;
  size_t at = index;
  // A chain longer than the records loops: it is cut there.
  for (size_t steps = 0; steps < packet.records.size(); ++steps) {
    // The size test also covers an empty `replaced`; a record that links to itself is the oldest
    // version and ends the chain.
    if (at >= replaced.size() || replaced[at] == at) break;
    at = replaced[at];
    packet.records.Load(at, &older);
    bool left = false;
    for (size_t i = 0; i < values->size(); ++i) {
      if (!IsUnchanged((*values)[i])) continue;
      // An older version may hold fewer values than this one; a cell it lacks stays open for the
      // next step back. Moving the value out is fine because `older` is a local copy that is not
      // read again before the next Load.
      if (i < older.values.size() && !IsUnchanged(older.values[i])) {
        (*values)[i] = std::move(older.values[i]);
      } else {
        left = true;
      }
    }
    if (!left) return;
  }
  for (Value& value : *values) {
    if (IsUnchanged(value)) value = std::monostate{};
  }
}

void AppendInserted(Packet& packet, StoredRecord record) {
  AppendInsertedValues(packet, record.values);
}

void AppendInsertedValues(Packet& packet, const std::vector<Value>& values) {
  // Short records are padded to one value per field; longer ones are stored as given.
  if (values.size() < packet.fields.size()) {
    std::vector<Value> padded = values;
    padded.resize(packet.fields.size());
    packet.records.Append(kRowInserted, padded);
  } else {
    packet.records.Append(kRowInserted, values);
  }
  // Read after the append, so the new count is also the new record's number, counted from 1.
  const uint32_t number = static_cast<uint32_t>(packet.records.size());
  packet.changed = true;

  // A clean posts one record after another: extend a well-framed log in
  // place, so that n inserts cost O(n) and not O(n^2).
  for (Property& property : packet.params) {
    if (property.name != kChangeLogName) continue;
    const std::string_view payload = property.payload;
    const BinaryFraming framing = *KnownPropertyFraming(kChangeLogName);
    if (property.size == framing.size && property.type_word == framing.type_word &&
        payload.size() >= 4 && (payload.size() - 4) % 4 == 0) {
      const uint64_t count = ReadLittleEndian(payload.substr(0, 4));
      // The stored count must match the payload, and the count plus 3 must still fit its 4 bytes.
      if (count == (payload.size() - 4) / 4 && count + 3 <= std::numeric_limits<uint32_t>::max()) {
        // Appending can reallocate the string, so the `payload` view must not be used from here
        // on. A log of 6 entries goes from 28 to 40 bytes and its count to 9.
        PutLittleEndian(property.payload, 0, count + 3, 4);
        AppendLittleEndian(property.payload, number, 4);
        AppendLittleEndian(property.payload, 0, 4);
        AppendLittleEndian(property.payload, kLogInsert, 4);
        return;
      }
    }
    break;
  }
  // Reached when the log is absent or its framing differs from the known one. SetChangeLog writes
  // the known framing, so the next insert can extend the log in place.
  std::vector<uint32_t> log = ChangeLog(packet).value_or(std::vector<uint32_t>{});
  log.push_back(number);
  log.push_back(0);
  log.push_back(kLogInsert);
  SetChangeLog(packet, log);
}

}  // namespace tambrel::packet
