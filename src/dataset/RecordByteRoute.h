#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dataset/ClientDataSet.h"
#include "dataset/TransferStep.h"
#include "packet/RecordStore.h"

namespace tambrel::dataset {

// The copy of a record from one binary packet into another as stored
// bytes, made exactly as the planned route would make it, without the values
// and texts it goes through: no Windows-1252 to UTF-8 and back, no record of
// values held in between.
//
// A position takes this route when both fields are stored alike (the same
// kind, framing and packed-decimal shape) and its step is one of these:
// - text that reads as held: 8-bit and UTF-16 strings without a NUL that
//   fit the writing width, and 8-bit memos, blobs and bytes, whose stored
//   bytes are the writer's as they are;
// - booleans stored as the writer stores them;
// - whole numbers, floats, money, fixed-point, dates, times and date-times:
//   decoded, given the step's value (TransferStep::TryApply, which declines
//   where it is not sure) and stored anew as the writer stores it.
// A null goes across as the step makes it: empty text for text and blobs,
// null for the rest. Any other pair (wide memos, packed decimals, a read-only
// or required writing field, a writing field the records do not fill,
// nested records) leaves the route unusable. A record one of whose cells
// falls outside the rules takes the planned route whole, which then gives
// the value or the failure.
class RecordByteRoute {
 public:
  // Works out the route from `reading` to `writing`, both open and
  // `reading` standing on its first record (whose source the records are
  // read from), paired position by position by `plan` (TransferRecords'
  // steps, one per position both have). Changes neither.
  RecordByteRoute(TClientDataSet& reading, TClientDataSet& writing,
                  const std::vector<TransferStep>& plan);

  // False when no record can take the route.
  bool usable() const { return usable_; }

  // The bytes the writer stores after the state byte (null flags, then
  // values) for the record the planned route makes of `cells`, the stored
  // cells of a record of `source` (one per definition), into `*out`. False
  // when a cell must take the planned route; `*out` is then unspecified.
  bool Build(const packet::RecordSource& source, const std::vector<packet::HeldCell>& cells,
             std::string* out) const;

 private:
  enum class Rule {
    kCopy,         // the stored bytes are the writer's
    kCopyBoolean,  // the same, when the writer would store that boolean so
    kNumber,       // the value the step makes of the stored one, stored anew
    kString,       // 8-bit or UTF-16 string: no NUL, within the writing width
    kBytes,        // fixed or varying bytes: null when empty
  };
  struct Cell {
    size_t definition = 0;  // the reading cell and the written one
    Rule rule = Rule::kCopy;
    const TransferStep* step = nullptr;
    bool null_is_empty_text = false;  // null is written as empty text
    std::string empty_text;           // then: its stored bytes
    bool wide = false;                // kString: UTF-16, its width in units
    size_t width = 0;                 // kString, kBytes: 0 = unlimited
    uint16_t prefix = 0;              // kString, kBytes: length prefix bytes
    std::string stored_true;          // kCopyBoolean: the writer's true
    uint16_t size = 0;                // kNumber: the stored bytes
    int64_t min = 0;                  // kNumber: the kind's range, for whole numbers
    int64_t max = 0;
    bool number_is_double = false;    // kNumber: a float or a date-time
  };

  bool usable_ = false;
  std::vector<Cell> cells_;
  size_t written_fields_ = 0;  // the writing packet's field count
};

}  // namespace tambrel::dataset
