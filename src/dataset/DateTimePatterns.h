#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "packet/Calendar.h"

namespace tambrel::dataset {

// The date and time patterns the text forms write and read, compiled once
// so that no format is parsed again per value.
//
// Date patterns use d, dd (day), m, mm (month), yyyy (year, always four
// digits; any run of y means the same); time patterns h, hh (hour, 0-23),
// n, nn (minutes), s, ss (seconds), zzz (milliseconds). The letters are
// recognised in either case. Any other character is a literal separator;
// ASCII digits cannot be literals.

// One piece of a compiled date or time pattern: a number or a literal.
struct PatternPiece {
  enum Part : uint8_t { kLiteral, kDay, kMonth, kYear, kHour, kMinute, kSecond, kMillisecond };
  Part part = kLiteral;
  uint8_t digits = 0;   // written width, zero-padded: 1 (no padding), 2, 3 or 4
  std::string literal;  // the text of a literal piece
};

// A short date format, compiled once.
class DatePattern {
 public:
  // Nothing when the pattern does not name the day, the month and the year
  // exactly once each, or holds a digit or an unknown run such as "ddd".
  static std::optional<DatePattern> Compile(std::string_view pattern);

  // Appends a valid date in the pattern's shape.
  void Append(packet::CivilDate date, std::string* out) const;

  // Reads a date from the front of `*text` and advances `*text` past it.
  // Numbers may be written with fewer digits than the pattern pads to (the
  // year with one to four digits, taken as written); literals must match
  // exactly. False when the text does not match or names no real date of the
  // years 1 to 9999; `*text` is then unchanged.
  bool Read(std::string_view* text, packet::CivilDate* date) const;

  // True when every date Append writes reads back as itself, also with
  // blanks trimmed around the text or after it: the pattern begins and ends
  // with a number, and every two numbers have a literal between them that
  // holds no blank. A pattern such as "ddmmyyyy" cannot tell its numbers
  // apart again.
  bool ReadsBackAsWritten() const { return reads_back_; }

 private:
  std::vector<PatternPiece> pieces_;
  size_t longest_text_ = 0;  // the most characters Append can write
  bool reads_back_ = false;
};

// A long time format (24-hour), compiled once. Times are milliseconds since
// midnight.
class TimePattern {
 public:
  // Nothing when the pattern does not name the hour, the minutes and the
  // seconds exactly once each (milliseconds at most once), or holds a digit
  // or an unknown run.
  static std::optional<TimePattern> Compile(std::string_view pattern);

  // Appends a time of 0 to 86,399,999 ms; without zzz the milliseconds are
  // not shown.
  void Append(int64_t milliseconds, std::string* out) const;

  // Reads a time from the front of `*text` and advances `*text` past it.
  // As DatePattern::Read; in addition the seconds and the milliseconds, each
  // with the separator before it, may be left out (they are then 0), so
  // "12:30" reads as 12:30:00. Milliseconds, when read, take three digits.
  bool Read(std::string_view* text, int64_t* milliseconds) const;

  // `milliseconds` as far as Append shows it: whole seconds without zzz.
  int64_t Shown(int64_t milliseconds) const;

  // As DatePattern::ReadsBackAsWritten: every time Append writes reads back
  // as Shown() of it.
  bool ReadsBackAsWritten() const { return reads_back_; }

 private:
  std::vector<PatternPiece> pieces_;
  size_t longest_text_ = 0;  // the most characters Append can write
  bool reads_back_ = false;
  bool shows_milliseconds_ = false;
};

}  // namespace tambrel::dataset
