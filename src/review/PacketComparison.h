#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packet/BinaryCodec.h"
#include "packet/Packet.h"

namespace tambrel::review {

// The one definition of "changed" that `tambrel-packet diff`, the dry run
// and the report after a clean share. Two packets are compared by the
// records their datasets show, in the order they show them, record N with
// record N, and by field position (FieldPositions), position P with
// position P. Two values are the same when both are null, or neither is
// null and:
//  - for two fields of the same kind of value (ValueClass), the stored
//    values are equal exactly: text and bytes byte for byte, doubles bit
//    for bit (so -0 is not 0, and NaNs with different payloads differ),
//    integers and booleans by value; two fixed-point fields are compared
//    as numbers (1.50 at two decimals is 1.5000 at four);
//  - for fields of different kinds of value, their canonical texts
//    (AppendValueText, each with its own field) are equal, since nothing
//    else is common to them; a value without a canonical text (a nested
//    field, an alternative that does not suit the kind) is then the same
//    only as an equal stored value.

// Why a value differs. The causes a clean is known for are recognised by
// redoing that loss on the old value and finding the new one; a value can
// have more than one (cut at a NUL and then to the field's size).
enum class ChangeCause {
  kNullBecameEmpty,    // a null text or blob became the empty one
  kEndedAtNul,         // a text ended at its first NUL
  kCut,                // text or bytes cut to the new field's size
  kCodePage,           // characters an 8-bit text field of the binary form cannot hold became '?'
  kRoundedTo15Digits,  // a float or money value kept 15 significant digits
  kFractionDropped,    // a time or date-time lost its milliseconds
  kDecimalsRounded,    // a fixed-point value kept 4 decimals
  kSurrogateReplaced,  // each unpaired surrogate of a wide text became U+FFFD
  kNanPayloadLost,     // a NaN became a NaN of other bits
  kOtherKind,          // none of the above, and the two fields hold different kinds of value
  kOther,              // none of the above, between fields of the same kind of value
};
inline constexpr int kChangeCauseCount = 11;

// The label a report prints ("cut to the field's size") and the key of
// the machine-readable output ("cut").
std::string_view CauseLabel(ChangeCause cause);
std::string_view CauseKey(ChangeCause cause);

// One differing value: the record's number in OLD's view (from 1) and the
// canonical texts of both values (nothing for null). A value without a
// canonical text is given as its stored alternative reads (an integer in
// decimal, a double in its shortest form, TRUE/FALSE, a string as it is,
// escaped as AppendValueText escapes text that is not valid UTF-8), so
// that a date outside the calendar still shows its day number. Two
// differing values never show the same text: when their texts are equal
// (a date-time a fraction of a millisecond apart, a text spelling out
// "\uD800" against one holding that surrogate), each gets its exact form
// appended: " (bits 40e0000000000000)", " (bytes 5c75...)".
struct ValueChange {
  size_t record = 0;
  std::optional<std::string> before;
  std::optional<std::string> after;
};

struct CauseCount {
  ChangeCause cause;
  size_t count = 0;
  ValueChange first;  // the first value with this cause
};

// The changes of one field position present in both packets.
struct FieldChanges {
  size_t position = 0;
  const packet::FieldDef* old_field = nullptr;  // into the compared packets
  const packet::FieldDef* new_field = nullptr;
  size_t changed = 0;                 // values that differ
  std::vector<CauseCount> causes;     // causes met, in ChangeCause order
  std::vector<ValueChange> examples;  // the first differing values, in record order
};

struct PacketComparison {
  size_t old_records = 0, new_records = 0;  // records shown
  size_t old_positions = 0, new_positions = 0;
  // One entry per position present in both, in position order, also for
  // positions without a change. Positions beyond the shorter list are
  // told by the counts above.
  std::vector<FieldChanges> fields;
  // The fields at the positions beyond the shorter list, in position
  // order, of whichever packet has more (into that packet).
  std::vector<const packet::FieldDef*> unmatched_fields;

  size_t changed_values() const;
  // Same record and position counts, and no value differs.
  bool equal() const;
};

// Compares OLD with NEW as said above, keeping up to `examples` differing
// values per field. The result points into both packets: they must outlive
// it. Compares what it can of any two packets and never fails.
PacketComparison ComparePackets(const packet::Packet& old_packet, const packet::Packet& new_packet,
                                size_t examples = 3);

// Compares OLD's records with those of a binary packet as they are
// written (packet::WrittenRecordTap), the Nth written with record N of
// OLD's view, so that the written packet is never held whole: what
// ComparePackets gives for OLD against a packet of NEW_HEADER's fields and
// form holding the written records, where each written record is an
// insert (as the records a clean posts are). Keeps references to both
// packets: they must outlive it.
class WrittenRecordComparison final : public packet::WrittenRecordTap {
 public:
  // Where the records are compared: as each is told, or on a thread of
  // the comparison's own, which takes them in batches, in order, so that
  // the writer goes on meanwhile. The result is the same.
  enum class Where { kInTheCaller, kOnItsOwnThread };

  WrittenRecordComparison(const packet::Packet& old_packet, const packet::Packet& new_header,
                          size_t examples = 3, Where where = Where::kInTheCaller);
  // Stops the comparing thread, if any, without finishing.
  ~WrittenRecordComparison() override;
  WrittenRecordComparison(const WrittenRecordComparison&) = delete;
  WrittenRecordComparison& operator=(const WrittenRecordComparison&) = delete;

  void RecordWritten(std::string_view record) override;

  // The records told so far.
  size_t records_written() const;
  // Why the comparison cannot be made, once a written record could not be
  // read back or was not an insert ("written record 3: ..."); else empty.
  // On its own thread, waits for every record told to be compared, and no
  // record may be told after it.
  const std::string& failure();
  // The comparison of the records told, as many as were written; nothing
  // when failure() says why not. Waits for every record told to be
  // compared; no record may be told after it. Call once.
  std::optional<PacketComparison> Finish();

 private:
  struct State;
  struct Handoff;
  std::unique_ptr<State> state_;
  std::unique_ptr<Handoff> handoff_;  // kOnItsOwnThread; after state_, so it goes first
  size_t written_ = 0;
};

}  // namespace tambrel::review
