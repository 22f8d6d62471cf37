#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "TransferRoutes.h"
#include "dataset/TextForms.h"
#include "dataset/TransferStep.h"
#include "packet/Packet.h"

namespace tambrel::testing {

// The case table of the tests that hold the planned transfer route to the
// text route: the fields, the values at every edge of what a text does to
// them, and the format settings, each defined once here.

// A group of values that a reading field of some kinds holds in its own
// alternative.
struct ValueGroup {
  std::string name;
  std::vector<packet::Value> values;
  // The classes of the writing fields the group is fed to; empty: every
  // class. Sweeps that look for the edge of one step go only toward the
  // fields that step serves.
  std::vector<packet::ValueClass> toward;
};

// Every group, in a fixed order.
const std::vector<ValueGroup>& ValueGroups();

// The fields of the table: a field of every kind that holds values in
// several widths and decimals (fuzz::EveryKindFields), plus a string and a
// wide string without a width. Framed for the binary form, so that they
// serve as templates too.
const std::vector<packet::FieldDef>& TableFields();

// The values a reading field of `field`'s shape is fed in the direct
// comparison toward a writing field of `toward`'s class: its own groups in
// full, and a few values of every other group (held in an alternative the
// field does not use).
std::vector<packet::Value> DirectValues(const dataset::FieldShape& field,
                                        const dataset::FieldShape& toward);

// The values of `field`'s own groups fed toward a writing field of
// `toward`'s class that a file can hold: those a packet of `field` alone
// takes in the binary form, as decoding that packet gives them back, each
// once. Null first.
const std::vector<packet::Value>& FileValues(const packet::FieldDef& field,
                                             const packet::FieldDef& toward);

// Compiled text forms of fuzz::VariedSettings(), built once.
const std::vector<std::unique_ptr<dataset::TextForms>>& VariedForms();

// True for the fields whose texts the format settings shape: floats and
// money, fixed-point, dates, times and date-times (TextForms.h). Between
// two other fields a value goes the same way under any settings.
bool UsesSettings(const dataset::FieldShape& field);

// The settings as a message shows them.
std::string DescribeSettings(const dataset::FormatSettings& settings);

// A shape as messages show it: its name, kind, width and decimals.
std::string DescribeShape(const dataset::FieldShape& shape);

// What tells the planned step apart from the text route for one value:
// empty when TryApply stores exactly what ThroughText gives (or declines,
// leaving its output as it was, whatever it held before), else what
// differs. `*taken` counts the values the step took without a text.
std::string CompareStep(const dataset::TransferStep& step, const packet::Value& value,
                        size_t* taken);

// A packet of `fields` with `rows`, encoded in the binary form; empty when
// the binary writer refuses it.
std::string BinaryPacket(const std::vector<packet::FieldDef>& fields,
                         const std::vector<std::vector<packet::Value>>& rows);

}  // namespace tambrel::testing
