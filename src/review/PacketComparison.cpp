#include "review/PacketComparison.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <variant>

#include "base/Digits.h"
#include "dataset/TextForms.h"
#include "packet/BinaryCodec.h"
#include "packet/Calendar.h"
#include "packet/TextEncoding.h"
#include "review/ValueText.h"

namespace tambrel::review {
namespace {

using packet::FieldDef;
using packet::IsNull;
using packet::Value;
using packet::ValueClass;

constexpr std::array<std::string_view, kChangeCauseCount> kLabels = {
    "null became empty",
    "text ended at a NUL",
    "cut to the field's size",
    "characters the field's code page cannot hold",
    "rounded to 15 digits",
    "fraction of a second dropped",
    "decimals rounded",
    "not valid UTF-16, replaced",
    "NaN payload lost",
    "stored as another kind",
    "other change",
};

constexpr std::array<std::string_view, kChangeCauseCount> kKeys = {
    "null_became_empty", "ended_at_nul",     "cut",            "code_page",
    "rounded_15_digits", "fraction_dropped", "decimals_rounded", "utf16_replaced",
    "nan_payload",       "other_kind",       "other",
};

// A set of causes, one bit per ChangeCause.
using CauseSet = unsigned;
constexpr CauseSet Bit(ChangeCause cause) { return 1u << static_cast<unsigned>(cause); }

bool SameDoubleBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// The same number: the same bits, or both NaN. Only for a redo whose result
// is compared as text, which holds no NaN payload.
bool SameDouble(double a, double b) {
  return SameDoubleBits(a, b) || (std::isnan(a) && std::isnan(b));
}

// Equal stored values: the same alternative and the same content, doubles
// bit for bit (NaN equals the same NaN; -0 is not 0).
bool SameStoredValue(const Value& a, const Value& b) {
  if (IsNull(a) || IsNull(b)) return IsNull(a) && IsNull(b);  // both kinds of null are null
  if (a.index() != b.index()) return false;
  if (const auto* real = std::get_if<double>(&a)) return SameDoubleBits(*real, std::get<double>(b));
  return a == b;
}

const Value& ValueAt(const packet::StoredRecord& record, size_t index) {
  static const Value kNull;
  return index < record.values.size() ? record.values[index] : kNull;
}

// The stored alternative as text, for a value without a canonical text.
void AppendStoredText(const Value& value, std::string* out) {
  if (const auto* integer = std::get_if<int64_t>(&value)) {
    AppendDecimal(*integer, out);
  } else if (const auto* real = std::get_if<double>(&value)) {
    AppendShownDouble(*real, out);
  } else if (const auto* flag = std::get_if<bool>(&value)) {
    out->append(*flag ? "TRUE" : "FALSE");
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    AppendShownText(*text, out);
  }
}

// What a value is exactly, for telling apart two differing values whose
// texts are the same.
void AppendExactForm(const Value& value, std::string* out) {
  if (const auto* integer = std::get_if<int64_t>(&value)) {
    out->append("integer ");
    AppendDecimal(*integer, out);
  } else if (const auto* real = std::get_if<double>(&value)) {
    out->append("bits ");
    const auto bits = std::bit_cast<uint64_t>(*real);
    for (int shift = 60; shift >= 0; shift -= 4)
      out->push_back("0123456789abcdef"[(bits >> shift) & 0xF]);
  } else if (const auto* flag = std::get_if<bool>(&value)) {
    out->append(*flag ? "boolean TRUE" : "boolean FALSE");
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    out->append("bytes ");
    AppendHex(*text, HexCase::kLower, out);
  }
}

// One side of a compared value, its text made once.
struct Side {
  const Value* value = nullptr;
  bool null = false;
  bool canonical = false;  // `text` is the canonical text, not the stored fallback
  std::string text;

  void Take(const FieldDef& field, const Value& stored) {
    value = &stored;
    null = IsNull(stored);
    text.clear();
    canonical = AppendValueText(field, stored, &text).ok();
    if (!canonical) AppendStoredText(stored, &text);
  }

  std::optional<std::string> Shown() const {
    if (null) return std::nullopt;
    return text;
  }
};

// What the comparison needs to know of one position present in both.
struct Pair {
  size_t old_index = 0, new_index = 0;  // into the records' values
  const FieldDef* old_field = nullptr;
  const FieldDef* new_field = nullptr;
  ValueClass old_class = ValueClass::kNone, new_class = ValueClass::kNone;
  // Equal stored values have equal canonical texts: the same kind of
  // value, and for fixed-point the same DECIMALS.
  bool equal_values_read_alike = false;
  // What writing a text into the new field does (as the clean writes it).
  bool old_is_blob = false, new_is_blob = false;
  size_t new_width = 0;  // characters for text, bytes for fixed bytes; 0 = unlimited
  bool new_width_in_utf16_units = false;  // wide text: the width counts UTF-16 units
  int old_decimals = 0, new_decimals = 0;
  bool new_holds_1252_only = false;  // an 8-bit text field of the binary form

  std::array<CauseCount, kChangeCauseCount> causes{};
};

Pair MakePair(const FieldDef& old_field, size_t old_index, const FieldDef& new_field,
              size_t new_index, bool new_is_binary) {
  Pair pair;
  pair.old_index = old_index;
  pair.new_index = new_index;
  pair.old_field = &old_field;
  pair.new_field = &new_field;
  pair.old_class = packet::ClassOf(old_field.kind);
  pair.new_class = packet::ClassOf(new_field.kind);
  const dataset::FieldShape old_shape = dataset::ShapeOf(old_field);
  const dataset::FieldShape new_shape = dataset::ShapeOf(new_field);
  pair.equal_values_read_alike =
      pair.old_class == pair.new_class &&
      (pair.old_class != ValueClass::kFixed ||
       packet::FieldDecimals(old_field) == packet::FieldDecimals(new_field));
  pair.old_is_blob = packet::KindInfo(old_field.kind).is_blob;
  pair.new_is_blob = packet::KindInfo(new_field.kind).is_blob;
  pair.new_width = new_shape.width;
  pair.new_width_in_utf16_units = new_shape.width_in_utf16_units();
  pair.old_decimals = old_shape.decimals;
  pair.new_decimals = new_shape.decimals;
  pair.new_holds_1252_only =
      new_is_binary && packet::KindInfo(new_field.kind).coding == packet::TextCoding::kWindows1252;
  for (int i = 0; i < kChangeCauseCount; ++i) {
    pair.causes[static_cast<size_t>(i)].cause = static_cast<ChangeCause>(i);
  }
  return pair;
}

// Finds why a value differs by redoing, on the old value, each loss a
// clean is known for, in the clean's order, and comparing the outcome with
// the new value. The losses of the text forms are those of TextForms.h,
// taken from there, so that a report cannot fall behind a change to a text
// form. Holds its texts between values so that they keep their capacity.
class LossRedo {
 public:
  // The causes that turn OLD into NEW. None when the redo does not end at
  // NEW, has nothing to redo for these kinds of value, or ends at NEW
  // without a loss on the way (a value that only changed its form).
  CauseSet Explain(const Pair& pair, const Side& old_side, const Side& new_side) {
    const auto* old_number = std::get_if<double>(old_side.value);
    const auto* new_number = std::get_if<double>(new_side.value);
    if (old_number != nullptr && new_number != nullptr && std::isnan(*old_number) &&
        std::isnan(*new_number)) {
      // Every text of a NaN reads back as the one NaN of its sign.
      return SameDoubleBits(*old_number, *new_number) ? 0 : Bit(ChangeCause::kNanPayloadLost);
    }
    switch (pair.new_class) {
      case ValueClass::kText:
        return IntoText(pair, old_side, new_side);
      case ValueClass::kBytes:
        return IntoBytes(pair, old_side, new_side);
      case ValueClass::kFloat:
        return IntoFloat(pair, old_side, new_side);
      case ValueClass::kFixed:
        return IntoFixed(pair, old_side, new_side);
      case ValueClass::kTime:
        return IntoTime(pair, old_side, new_side);
      case ValueClass::kDateTime:
        return IntoDateTime(pair, old_side, new_side);
      default:
        return 0;
    }
  }

 private:
  // The text the clean reads from the old value into `text_`. False when
  // the value has none this redo knows.
  bool ReadOld(const Pair& pair, const Side& old_side, CauseSet* causes) {
    text_.clear();
    if (old_side.null) return true;
    const Value& value = *old_side.value;
    if (const auto* bytes = std::get_if<std::string>(&value);
        bytes != nullptr && pair.old_class == ValueClass::kBytes) {
      // Fixed bytes read one character per byte; blobs read as they are.
      if (pair.old_is_blob) {
        text_.assign(*bytes);
      } else {
        packet::AppendWindows1252AsUtf8(*bytes, &text_);
      }
      return true;
    }
    if (const auto* real = std::get_if<double>(&value);
        real != nullptr && pair.old_class == ValueClass::kFloat) {
      // Compared as numbers: "%.15g" may write a value exactly in another
      // form than the canonical text ("123000000000000", "1.23e+14").
      if (!SameDouble(dataset::ThroughFloatText(*real, &text_), *real)) {
        *causes |= Bit(ChangeCause::kRoundedTo15Digits);
      }
      return true;
    }
    if (!old_side.canonical) return false;
    // Text reads as it is stored; its canonical text escapes what is not
    // valid UTF-8.
    if (const auto* text = std::get_if<std::string>(&value);
        text != nullptr && pair.old_class == ValueClass::kText) {
      text_.assign(*text);
    } else {
      text_.assign(old_side.text);
    }
    return true;
  }

  CauseSet IntoText(const Pair& pair, const Side& old_side, const Side& new_side) {
    const auto* stored = std::get_if<std::string>(new_side.value);
    if (new_side.null || !new_side.canonical || stored == nullptr) return 0;
    CauseSet causes = 0;
    if (!ReadOld(pair, old_side, &causes)) return 0;
    if (old_side.null) causes |= Bit(ChangeCause::kNullBecameEmpty);
    if (std::optional<CauseSet> found = RedoTextWrite(pair, *stored, causes)) return *found;
    // A program that cannot keep unpaired surrogates (UTF-8 only) replaces
    // each as it reads the wide text, before any other loss.
    if (packet::FindSurrogate(text_) == text_.size()) return 0;
    text_ = packet::ReplaceSurrogates(text_);
    return RedoTextWrite(pair, *stored, causes | Bit(ChangeCause::kSurrogateReplaced)).value_or(0);
  }

  // Writes the text read (`text_`, left as it is) into the new field as a
  // clean does, and gives `causes` with the losses on the way when that
  // ends at `stored`.
  std::optional<CauseSet> RedoTextWrite(const Pair& pair, const std::string& stored,
                                        CauseSet causes) {
    written_.assign(text_);
    if (!pair.new_is_blob) {  // memos keep every character
      if (const size_t kept = dataset::CutAtNul(written_).size(); kept < written_.size()) {
        written_.resize(kept);
        causes |= Bit(ChangeCause::kEndedAtNul);
      }
      if (const size_t kept =
              dataset::CutToCharacters(written_, pair.new_width, pair.new_width_in_utf16_units)
                  .size();
          kept < written_.size()) {
        written_.resize(kept);
        causes |= Bit(ChangeCause::kCut);
      }
    }
    if (pair.new_holds_1252_only && !packet::FitsWindows1252(written_)) {
      converted_.clear();
      packet::AppendWindows1252AsUtf8(packet::Utf8ToWindows1252(written_), &converted_);
      written_.swap(converted_);
      causes |= Bit(ChangeCause::kCodePage);
    }
    if (written_ != stored) return std::nullopt;
    return causes;
  }

  CauseSet IntoBytes(const Pair& pair, const Side& old_side, const Side& new_side) {
    const auto* stored = std::get_if<std::string>(new_side.value);
    if (stored == nullptr) return 0;
    CauseSet causes = 0;
    if (!ReadOld(pair, old_side, &causes)) return 0;
    if (pair.new_is_blob) {
      if (old_side.null) causes |= Bit(ChangeCause::kNullBecameEmpty);
      return text_ == *stored ? causes : 0;
    }
    // Fixed bytes take each character's Windows-1252 byte; the empty text
    // stores null, which never reaches here (it would equal a null OLD).
    if (!packet::FitsWindows1252(text_)) causes |= Bit(ChangeCause::kCodePage);
    converted_.clear();
    packet::AppendUtf8AsWindows1252(text_, &converted_);
    if (const size_t kept = dataset::CutToBytes(converted_, pair.new_width).size();
        kept < converted_.size()) {
      converted_.resize(kept);
      causes |= Bit(ChangeCause::kCut);
    }
    return !converted_.empty() && converted_ == *stored ? causes : 0;
  }

  static CauseSet IntoFloat(const Pair& pair, const Side& old_side, const Side& new_side) {
    const auto* before = std::get_if<double>(old_side.value);
    const auto* after = std::get_if<double>(new_side.value);
    if (before == nullptr || after == nullptr || pair.old_class != ValueClass::kFloat) return 0;
    std::string digits;
    const double read_back = dataset::ThroughFloatText(*before, &digits);
    if (!SameDouble(read_back, *after) || SameDouble(read_back, *before)) return 0;
    return Bit(ChangeCause::kRoundedTo15Digits);
  }

  // The old value's fixed-point text (its kept decimals), read by the new
  // field at its own DECIMALS, as the clean writes it.
  CauseSet IntoFixed(const Pair& pair, const Side& old_side, const Side& new_side) {
    const auto* before = std::get_if<int64_t>(old_side.value);
    const auto* after = std::get_if<int64_t>(new_side.value);
    if (before == nullptr || after == nullptr || pair.old_class != ValueClass::kFixed) return 0;
    written_.clear();
    dataset::AppendFixedText(*before, pair.old_decimals, '.', &written_);
    int64_t stored = 0, back = 0;
    if (!dataset::ReadFixedText(written_, '.', pair.new_decimals, &stored) || stored != *after) {
      return 0;
    }
    // Rounded when the value stored no longer equals the old one at the
    // old scale.
    const int common = std::max(pair.old_decimals, pair.new_decimals);
    int64_t old_at_common = 0;
    if (dataset::RescaleFixed(stored, pair.new_decimals, common, &back) &&
        dataset::RescaleFixed(*before, pair.old_decimals, common, &old_at_common) &&
        back == old_at_common) {
      return 0;
    }
    return Bit(ChangeCause::kDecimalsRounded);
  }

  static CauseSet IntoTime(const Pair& pair, const Side& old_side, const Side& new_side) {
    const auto* before = std::get_if<int64_t>(old_side.value);
    const auto* after = std::get_if<int64_t>(new_side.value);
    if (before == nullptr || after == nullptr || pair.old_class != ValueClass::kTime) return 0;
    if (*before < 0 || *before >= packet::kMillisecondsPerDay) return 0;
    if (dataset::DropFraction(*before) == *before) return 0;
    return dataset::DropFraction(*before) == *after ? Bit(ChangeCause::kFractionDropped) : 0;
  }

  static CauseSet IntoDateTime(const Pair& pair, const Side& old_side, const Side& new_side) {
    const auto* before = std::get_if<double>(old_side.value);
    const auto* after = std::get_if<double>(new_side.value);
    if (before == nullptr || after == nullptr || pair.old_class != ValueClass::kDateTime) return 0;
    // Past the last day of year 9999 no stamp has a text (AppendDateTime).
    if (!(*before >= 0 && *before <= 1e15)) return 0;
    const int64_t total = dataset::StampMilliseconds(*before);
    if (dataset::DropFraction(total) == total) return 0;
    const auto second = static_cast<double>(dataset::DropFraction(total));
    return SameDoubleBits(second, *after) ? Bit(ChangeCause::kFractionDropped) : 0;
  }

  std::string text_, written_, converted_;
};

// Records one differing value under its field.
void Count(Pair& pair, FieldChanges& field, CauseSet causes, size_t record, const Side& old_side,
           const Side& new_side, size_t examples) {
  if (causes == 0) {
    causes = Bit(pair.old_class != pair.new_class ? ChangeCause::kOtherKind : ChangeCause::kOther);
  }
  ++field.changed;
  // The texts are made only for a value kept as a first or an example:
  // most changed values are only counted.
  std::optional<ValueChange> made;
  const auto change = [&]() -> const ValueChange& {
    if (made) return *made;
    std::optional<std::string> before = old_side.Shown();
    std::optional<std::string> after = new_side.Shown();
    if (before && after && *before == *after) {
      *before += " (";
      AppendExactForm(*old_side.value, &*before);
      *before += ')';
      *after += " (";
      AppendExactForm(*new_side.value, &*after);
      *after += ')';
    }
    made = ValueChange{record, std::move(before), std::move(after)};
    return *made;
  };
  for (int i = 0; i < kChangeCauseCount; ++i) {
    if ((causes & Bit(static_cast<ChangeCause>(i))) == 0) continue;
    CauseCount& count = pair.causes[static_cast<size_t>(i)];
    if (count.count++ == 0) count.first = change();
  }
  if (field.examples.size() < examples) field.examples.push_back(change());
}

// Fixed-point values of two scales are the same when they are the same
// number: 1.50 at two decimals is 1.5000 at four. Nothing when either is
// not held as fixed-point or the common scale does not fit.
std::optional<bool> SameFixedNumber(const Pair& pair, const Value& before, const Value& after) {
  const auto* old_value = std::get_if<int64_t>(&before);
  const auto* new_value = std::get_if<int64_t>(&after);
  if (pair.old_class != ValueClass::kFixed || pair.new_class != ValueClass::kFixed ||
      old_value == nullptr || new_value == nullptr) {
    return std::nullopt;
  }
  const int common = std::max(pair.old_decimals, pair.new_decimals);
  int64_t old_scaled = 0, new_scaled = 0;
  if (!dataset::RescaleFixed(*old_value, pair.old_decimals, common, &old_scaled) ||
      !dataset::RescaleFixed(*new_value, pair.new_decimals, common, &new_scaled)) {
    return std::nullopt;
  }
  return old_scaled == new_scaled;
}

}  // namespace

std::string_view CauseLabel(ChangeCause cause) { return kLabels[static_cast<size_t>(cause)]; }
std::string_view CauseKey(ChangeCause cause) { return kKeys[static_cast<size_t>(cause)]; }

size_t PacketComparison::changed_values() const {
  size_t total = 0;
  for (const FieldChanges& field : fields) total += field.changed;
  return total;
}

bool PacketComparison::equal() const {
  return old_records == new_records && old_positions == new_positions && changed_values() == 0;
}

namespace {

// Compares records of two packets one pair at a time, and counts what
// differs by field position: the work of ComparePackets, fed by whoever
// reads the records.
class RecordComparer {
 public:
  RecordComparer(const packet::Packet& old_packet, const packet::Packet& new_packet,
                 size_t examples)
      : examples_(examples) {
    const std::vector<size_t> old_positions = packet::FieldPositions(old_packet);
    const std::vector<size_t> new_positions = packet::FieldPositions(new_packet);
    result_.old_positions = old_positions.size();
    result_.new_positions = new_positions.size();
    const size_t common_positions = std::min(old_positions.size(), new_positions.size());
    const bool new_is_binary = new_packet.form == packet::PacketForm::kBinary;
    pairs_.reserve(common_positions);
    result_.fields.resize(common_positions);
    for (size_t p = 0; p < common_positions; ++p) {
      const FieldDef& old_field = old_packet.fields[old_positions[p]];
      const FieldDef& new_field = new_packet.fields[new_positions[p]];
      pairs_.push_back(
          MakePair(old_field, old_positions[p], new_field, new_positions[p], new_is_binary));
      result_.fields[p].position = p;
      result_.fields[p].old_field = &old_field;
      result_.fields[p].new_field = &new_field;
    }
    const packet::Packet& longer =
        old_positions.size() > common_positions ? old_packet : new_packet;
    const std::vector<size_t>& longer_positions =
        old_positions.size() > common_positions ? old_positions : new_positions;
    for (size_t p = common_positions; p < longer_positions.size(); ++p) {
      result_.unmatched_fields.push_back(&longer.fields[longer_positions[p]]);
    }
  }

  // True when two records of these sources whose stored bytes are equal
  // (after the state) are equal at every position: each position pairs the
  // same definition on both sides, of the same framing and kind of value.
  bool EqualBytesAreEqualRecords(const packet::RecordSource& old_source,
                                 const packet::RecordSource& new_source) {
    Pairing(old_source, new_source);
    for (size_t p = 0; p < pairs_.size(); ++p) {
      if (!held_alike_[p] || pairs_[p].old_index != pairs_[p].new_index) return false;
    }
    return result_.old_positions == result_.new_positions;
  }

  // Record `r` (from 0) of both, as their sources hold it: equal bytes of
  // the same framing are equal values, which need no decoding.
  void CompareHeld(size_t r, const packet::RecordSource& old_source,
                   const std::vector<packet::HeldCell>& old_cells,
                   const packet::RecordSource& new_source,
                   const std::vector<packet::HeldCell>& new_cells) {
    Pairing(old_source, new_source);
    static const packet::HeldCell kNullCell;
    for (size_t p = 0; p < pairs_.size(); ++p) {
      const Pair& pair = pairs_[p];
      const packet::HeldCell& before =
          pair.old_index < old_cells.size() ? old_cells[pair.old_index] : kNullCell;
      const packet::HeldCell& after =
          pair.new_index < new_cells.size() ? new_cells[pair.new_index] : kNullCell;
      if (before.null && after.null) continue;
      if (held_alike_[p] && !before.null && !after.null && before.bytes == after.bytes) continue;
      old_source.DecodeCell(pair.old_index, before, &old_value_);
      new_source.DecodeCell(pair.new_index, after, &new_value_);
      Compare(p, r, old_value_, new_value_);
    }
  }

  // Record `r` of both, decoded.
  void CompareStored(size_t r, const packet::StoredRecord& old_record,
                     const packet::StoredRecord& new_record) {
    for (size_t p = 0; p < pairs_.size(); ++p) {
      Compare(p, r, ValueAt(old_record, pairs_[p].old_index),
              ValueAt(new_record, pairs_[p].new_index));
    }
  }

  PacketComparison Finish(size_t old_records, size_t new_records) {
    result_.old_records = old_records;
    result_.new_records = new_records;
    for (size_t p = 0; p < pairs_.size(); ++p) {
      for (const CauseCount& count : pairs_[p].causes) {
        if (count.count > 0) result_.fields[p].causes.push_back(count);
      }
    }
    return std::move(result_);
  }

 private:
  // Which pairs compare by their bytes, for the two sources given.
  void Pairing(const packet::RecordSource& old_source, const packet::RecordSource& new_source) {
    if (&old_source == paired_old_ && &new_source == paired_new_) return;
    paired_old_ = &old_source;
    paired_new_ = &new_source;
    held_alike_.assign(pairs_.size(), false);
    for (size_t p = 0; p < pairs_.size(); ++p) {
      held_alike_[p] =
          pairs_[p].equal_values_read_alike &&
          old_source.SameCellForm(pairs_[p].old_index, new_source, pairs_[p].new_index);
    }
  }

  void Compare(size_t p, size_t r, const Value& before, const Value& after) {
    Pair& pair = pairs_[p];
    const bool same_stored = SameStoredValue(before, after);
    if (same_stored && (pair.equal_values_read_alike || IsNull(before))) return;

    old_side_.Take(*pair.old_field, before);
    new_side_.Take(*pair.new_field, after);
    bool same;
    if (old_side_.null || new_side_.null) {
      same = old_side_.null && new_side_.null;
    } else if (const std::optional<bool> number = SameFixedNumber(pair, before, after)) {
      same = *number;
    } else if (pair.old_class == pair.new_class) {
      same = same_stored;
    } else if (old_side_.canonical && new_side_.canonical) {
      same = old_side_.text == new_side_.text;
    } else {
      same = same_stored;
    }
    if (same) return;
    Count(pair, result_.fields[p], redo_.Explain(pair, old_side_, new_side_), r + 1, old_side_,
          new_side_, examples_);
  }

  size_t examples_;
  PacketComparison result_;
  std::vector<Pair> pairs_;
  Side old_side_, new_side_;
  LossRedo redo_;
  Value old_value_, new_value_;
  // Per pair, for the two sources met last: whether equal bytes are equal
  // values.
  const packet::RecordSource* paired_old_ = nullptr;
  const packet::RecordSource* paired_new_ = nullptr;
  std::vector<bool> held_alike_;
};

}  // namespace

PacketComparison ComparePackets(const packet::Packet& old_packet, const packet::Packet& new_packet,
                                size_t examples) {
  const std::vector<size_t> old_view = packet::VisibleRecords(old_packet);
  const std::vector<size_t> new_view = packet::VisibleRecords(new_packet);
  const std::vector<uint32_t> old_replaced = packet::ReplacedVersions(old_packet);
  const std::vector<uint32_t> new_replaced = packet::ReplacedVersions(new_packet);
  RecordComparer comparer(old_packet, new_packet, examples);

  const size_t common_records = std::min(old_view.size(), new_view.size());
  packet::StoredRecord old_record, new_record;
  std::vector<packet::HeldCell> old_cells, new_cells;
  for (size_t r = 0; r < common_records; ++r) {
    const packet::RecordSource* old_source = old_packet.records.SourceOf(old_view[r]);
    const packet::RecordSource* new_source = new_packet.records.SourceOf(new_view[r]);
    if (old_source != nullptr && new_source != nullptr &&
        old_source->HeldCells(old_view[r], &old_cells) &&
        new_source->HeldCells(new_view[r], &new_cells)) {
      comparer.CompareHeld(r, *old_source, old_cells, *new_source, new_cells);
      continue;
    }
    old_packet.records.Load(old_view[r], &old_record);
    new_packet.records.Load(new_view[r], &new_record);
    // What a version made by an edit leaves out is the replaced version's.
    if (!old_replaced.empty()) {
      packet::FillUnchanged(old_packet, old_replaced, old_view[r], &old_record.values);
    }
    if (!new_replaced.empty()) {
      packet::FillUnchanged(new_packet, new_replaced, new_view[r], &new_record.values);
    }
    comparer.CompareStored(r, old_record, new_record);
  }
  return comparer.Finish(old_view.size(), new_view.size());
}

struct WrittenRecordComparison::State {
  State(const packet::Packet& old, const packet::Packet& new_header, size_t examples)
      : old_packet(old),
        old_view(packet::VisibleRecords(old)),
        old_replaced(packet::ReplacedVersions(old)),
        comparer(old, new_header, examples),
        reader(new_header.fields) {}

  // Record `r` (from 0) as written.
  void Compare(size_t r, std::string_view record);

  const packet::Packet& old_packet;
  const std::vector<size_t> old_view;
  const std::vector<uint32_t> old_replaced;
  RecordComparer comparer;
  packet::BinaryRecordReader reader;
  std::string failure;
  // For the source met last: whether equal record bytes are equal records.
  const packet::RecordSource* alike_source = nullptr;
  bool alike = false;
  packet::StoredRecord old_record, new_record;
  std::vector<packet::HeldCell> old_cells, new_cells;
};

// Records handed to a thread of their own, in batches, in order.
struct WrittenRecordComparison::Handoff {
  struct Batch {
    size_t first = 0;  // the number (from 0) of its first record
    std::string bytes;
    std::vector<size_t> ends;
  };
  static constexpr size_t kBatchRecords = 4096;
  static constexpr size_t kMostQueued = 4;

  explicit Handoff(State& state) : thread([this, &state] { Work(state); }) {}

  void Work(State& state) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return done || !queued.empty(); });
      if (queued.empty()) return;
      Batch batch = std::move(queued.front());
      queued.pop_front();
      changed.notify_all();
      lock.unlock();
      size_t begin = 0;
      for (size_t i = 0; i < batch.ends.size(); ++i) {
        state.Compare(batch.first + i,
                      std::string_view(batch.bytes).substr(begin, batch.ends[i] - begin));
        begin = batch.ends[i];
      }
      batch.bytes.clear();
      batch.ends.clear();
      lock.lock();
      spare.push_back(std::move(batch));
    }
  }

  void Add(size_t r, std::string_view record) {
    if (filling.ends.empty()) filling.first = r;
    filling.bytes += record;
    filling.ends.push_back(filling.bytes.size());
    if (filling.ends.size() >= kBatchRecords) Send();
  }

  void Send() {
    if (filling.ends.empty()) return;
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return queued.size() < kMostQueued; });
    queued.push_back(std::move(filling));
    filling = Batch();
    if (!spare.empty()) {
      filling = std::move(spare.back());
      spare.pop_back();
    }
    changed.notify_all();
  }

  // Sends what is left and waits for the thread to compare it all.
  void Finish() {
    Send();
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
  }

  ~Handoff() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      queued.clear();
      done = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Batch> queued;
  std::vector<Batch> spare;
  Batch filling;
  bool done = false;
  std::thread thread;  // last: it starts once the rest is made
};

WrittenRecordComparison::WrittenRecordComparison(const packet::Packet& old_packet,
                                                 const packet::Packet& new_header, size_t examples,
                                                 Where where)
    : state_(std::make_unique<State>(old_packet, new_header, examples)) {
  if (where == Where::kOnItsOwnThread) handoff_ = std::make_unique<Handoff>(*state_);
}

WrittenRecordComparison::~WrittenRecordComparison() = default;

void WrittenRecordComparison::RecordWritten(std::string_view record) {
  const size_t r = written_++;
  if (handoff_ != nullptr) {
    handoff_->Add(r, record);
  } else {
    state_->Compare(r, record);
  }
}

void WrittenRecordComparison::State::Compare(size_t r, std::string_view record) {
  if (!failure.empty()) return;
  if (const packet::DecodeResult taken = reader.Take(record, &new_cells); !taken.ok) {
    failure = "written record " + std::to_string(r + 1) + ": " + taken.Describe();
    return;
  }
  // A written record is shown unless its state hides it; only inserted
  // ones are met here, and a packet of those shows each in turn.
  if (reader.State(0) != packet::kRowInserted) {
    failure = "written record " + std::to_string(r + 1) + " is not an insert";
    return;
  }
  if (r >= old_view.size()) return;  // told by the record counts
  const packet::RecordSource* old_source = old_packet.records.SourceOf(old_view[r]);
  // A record copied whole, as the byte route copies one, equals the one
  // read: nothing to split or decode.
  if (old_source != nullptr && old_replaced.empty() &&
      (old_source->State(old_view[r]) & packet::kRowModified) == 0) {
    if (old_source != alike_source) {
      alike_source = old_source;
      alike = comparer.EqualBytesAreEqualRecords(*old_source, reader);
    }
    const std::string_view read = old_source->BinaryRecordBytes(old_view[r]);
    if (alike && !read.empty() && read.substr(1) == record.substr(1)) return;
  }
  if (old_source != nullptr && old_source->HeldCells(old_view[r], &old_cells)) {
    comparer.CompareHeld(r, *old_source, old_cells, reader, new_cells);
    return;
  }
  old_packet.records.Load(old_view[r], &old_record);
  if (!old_replaced.empty()) {
    packet::FillUnchanged(old_packet, old_replaced, old_view[r], &old_record.values);
  }
  new_record.state = reader.State(0);
  reader.LoadValues(0, &new_record.values);
  comparer.CompareStored(r, old_record, new_record);
}

size_t WrittenRecordComparison::records_written() const { return written_; }

const std::string& WrittenRecordComparison::failure() {
  if (handoff_ != nullptr) handoff_->Finish();
  return state_->failure;
}

std::optional<PacketComparison> WrittenRecordComparison::Finish() {
  if (handoff_ != nullptr) handoff_->Finish();
  if (!state_->failure.empty()) return std::nullopt;
  return state_->comparer.Finish(state_->old_view.size(), written_);
}

}  // namespace tambrel::review
