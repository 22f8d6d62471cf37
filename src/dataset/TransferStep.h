#pragma once

#include <string>

#include "dataset/TextForms.h"
#include "packet/Value.h"

namespace tambrel::dataset {

// What writing the text of a value of one field to another field does,
// worked out once for the pair of shapes, so that a copy of many records
// need not make and parse a text per value.
//
// The text route is the definition: the value `to` stores is
// to_forms.FromText(to, from_forms.ToText(from, value)). A step reaches the
// same value without the text where the pair is one it knows to be exact
// (the same value class on both sides, with patterns and widths that read
// back what they write); for any other pair, and for any value it is not
// sure of (one that would fail, or is held in an unexpected alternative), it
// declines, and the caller takes the text route, which then gives the value
// or the exact error.
class TransferStep {
 public:
  // The step for values of `from` (read through `from_forms`) written to
  // `to` (through `to_forms`). The forms and shapes must outlive the step.
  TransferStep(const TextForms& from_forms, const FieldShape& from, const TextForms& to_forms,
               const FieldShape& to);

  // What the step does to a value, worked out for the pair of shapes.
  enum class Kind {
    kTextRoute,
    kInteger,     // the same int64, when within the writing kind's range
    kFloat,       // rounded to 15 significant digits
    kFixed,       // rescaled through the decimals the text keeps
    kBoolean,     // the same
    kDate,        // the same day, when it is within the years 1 to 9999
    kTime,        // the time as the reading pattern shows it
    kDateTime,    // the whole milliseconds as the reading patterns show them
    kText,        // cut at the first NUL and to the writing width
    kMemo,        // the same text, every character kept
    kBytesCut,    // fixed bytes to fixed bytes: cut to the writing width
    kBlob,        // the same bytes
  };

  Kind kind() const { return kind_; }

  // True when the pair has a step of its own; false when every value takes
  // the text route.
  bool direct() const { return kind_ != Kind::kTextRoute; }

  // Sets `*out` to what the text route stores for `value` and returns true,
  // or returns false, `*out` unchanged, when the caller must take the text
  // route (which may then throw). A string already in `*out` keeps its
  // storage.
  [[nodiscard]] bool TryApply(const packet::Value& value, packet::Value* out) const;

  // The text route itself: FromText(to, ToText(from, value)), through
  // `*text` (reused). Throws what the text forms throw.
  packet::Value ThroughText(const packet::Value& value, std::string* text) const;

 private:
  static Kind Choose(const TextForms& from_forms, const FieldShape& from,
                     const TextForms& to_forms, const FieldShape& to);

  const TextForms& from_forms_;
  const FieldShape& from_;
  const TextForms& to_forms_;
  const FieldShape& to_;
  Kind kind_;
};

}  // namespace tambrel::dataset
