#include "dataset/DateTimePatterns.h"

#include <array>
#include <cstring>
#include <span>

#include "base/Ascii.h"
#include "base/Digits.h"
#include "dataset/TextForms.h"

namespace tambrel::dataset {
namespace {

using Part = PatternPiece::Part;

// Which letters of a pattern are numbers. `fixed_digits` 0 means that a run
// of one or two letters chooses no padding or two digits; otherwise a run of
// any length means that many digits.
struct LetterRule {
  char letter;
  Part part;
  uint8_t fixed_digits;
};
constexpr std::array<LetterRule, 3> kDateRules = {{
    {'d', Part::kDay, 0},
    {'m', Part::kMonth, 0},
    {'y', Part::kYear, 4},
}};
constexpr std::array<LetterRule, 4> kTimeRules = {{
    {'h', Part::kHour, 0},
    {'n', Part::kMinute, 0},
    {'s', Part::kSecond, 0},
    {'z', Part::kMillisecond, 3},
}};

std::optional<std::vector<PatternPiece>> CompilePieces(std::string_view pattern,
                                                       std::span<const LetterRule> rules) {
  std::vector<PatternPiece> pieces;
  for (size_t i = 0; i < pattern.size();) {
    const char letter = ToLowerAscii(pattern[i]);
    const LetterRule* rule = nullptr;
    for (const LetterRule& candidate : rules) {
      if (candidate.letter == letter) rule = &candidate;
    }
    if (rule == nullptr) {
      // A digit beside a number would be read as part of it.
      if (IsAsciiDigit(pattern[i])) return std::nullopt;
      if (pieces.empty() || pieces.back().part != Part::kLiteral) pieces.emplace_back();
      pieces.back().literal.push_back(pattern[i]);
      ++i;
      continue;
    }
    size_t run = 1;
    while (i + run < pattern.size() && ToLowerAscii(pattern[i + run]) == letter) ++run;
    uint8_t digits = rule->fixed_digits;
    if (digits == 0) {
      if (run > 2) return std::nullopt;
      digits = static_cast<uint8_t>(run);
    }
    pieces.push_back(PatternPiece{rule->part, digits, {}});
    i += run;
  }
  return pieces;
}

// See DatePattern::ReadsBackAsWritten.
bool NumbersStandApart(const std::vector<PatternPiece>& pieces) {
  if (pieces.empty() || pieces.front().part == Part::kLiteral ||
      pieces.back().part == Part::kLiteral) {
    return false;
  }
  for (size_t i = 1; i < pieces.size(); ++i) {
    const PatternPiece& piece = pieces[i];
    if (piece.part != Part::kLiteral) {
      if (pieces[i - 1].part != Part::kLiteral) return false;
      continue;
    }
    for (const char c : piece.literal) {
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') return false;
    }
  }
  return true;
}

int CountPart(const std::vector<PatternPiece>& pieces, Part part) {
  int count = 0;
  for (const PatternPiece& piece : pieces) count += piece.part == part ? 1 : 0;
  return count;
}

// The most characters `pieces` can write: the literals, and for a number
// room for any uint64 (more than the widest padding, 4), so that even a
// value outside its part's range, which Append is not given, cannot write
// past the end.
size_t LongestText(const std::vector<PatternPiece>& pieces) {
  constexpr size_t kAnyNumber = 20;
  size_t length = 0;
  for (const PatternPiece& piece : pieces) {
    length += piece.part == Part::kLiteral ? piece.literal.size() : kAnyNumber;
  }
  return length;
}

// Appends `pieces` with the numbers `number_of(part)` gives: room for the
// longest text is made once and the characters written into it, rather
// than appended one piece at a time.
template <typename NumberOf>
void AppendPieces(const std::vector<PatternPiece>& pieces, size_t longest_text, NumberOf number_of,
                  std::string* out) {
  const size_t start = out->size();
  out->resize(start + longest_text);
  char* end = out->data() + start;
  for (const PatternPiece& piece : pieces) {
    if (piece.part == Part::kLiteral) {
      std::memcpy(end, piece.literal.data(), piece.literal.size());
      end += piece.literal.size();
    } else {
      end = WriteZeroPadded(number_of(piece.part), piece.digits, end);
    }
  }
  out->resize(static_cast<size_t>(end - out->data()));
}

// The numbers read, indexed by Part.
using PartValues = std::array<int, 8>;

// Reads `pieces` from the front of `*text`. With `tail_optional`, the text
// may stop after any number that is followed only by seconds and
// milliseconds (with their separators), which then stay 0.
bool ReadPieces(const std::vector<PatternPiece>& pieces, std::string_view* text, PartValues* values,
                bool tail_optional) {
  const std::string_view in = *text;
  size_t pos = 0;
  size_t kept_pos = 0;     // just after the last number read
  size_t kept_pieces = 0;  // pieces up to and including that number
  bool complete = true;
  for (size_t i = 0; i < pieces.size() && complete; ++i) {
    const PatternPiece& piece = pieces[i];
    if (piece.part == Part::kLiteral) {
      // Compared here: literals are a character or two, too short to be
      // worth a call to the library's comparison.
      const std::string& literal = piece.literal;
      complete = in.size() - pos >= literal.size();
      for (size_t k = 0; complete && k < literal.size(); ++k) complete = in[pos + k] == literal[k];
      if (complete) pos += literal.size();
      continue;
    }
    const size_t max_digits = piece.part == Part::kYear          ? 4
                              : piece.part == Part::kMillisecond ? 3
                                                                 : 2;
    const size_t min_digits = piece.part == Part::kMillisecond ? 3 : 1;
    size_t count = 0;
    while (count < max_digits && pos + count < in.size() && IsAsciiDigit(in[pos + count])) ++count;
    complete = count >= min_digits;
    if (!complete) continue;
    int value = 0;
    for (size_t d = 0; d < count; ++d) value = value * 10 + (in[pos + d] - '0');
    (*values)[piece.part] = value;
    pos += count;
    kept_pos = pos;
    kept_pieces = i + 1;
  }
  if (complete) {
    *text = in.substr(pos);
    return true;
  }
  if (!tail_optional || kept_pieces == 0) return false;
  for (size_t i = kept_pieces; i < pieces.size(); ++i) {
    const Part part = pieces[i].part;
    if (part != Part::kLiteral && part != Part::kSecond && part != Part::kMillisecond) return false;
  }
  *text = in.substr(kept_pos);
  return true;
}

}  // namespace

// --- Date pattern ---

std::optional<DatePattern> DatePattern::Compile(std::string_view pattern) {
  std::optional<std::vector<PatternPiece>> pieces = CompilePieces(pattern, kDateRules);
  if (!pieces || CountPart(*pieces, Part::kDay) != 1 || CountPart(*pieces, Part::kMonth) != 1 ||
      CountPart(*pieces, Part::kYear) != 1) {
    return std::nullopt;
  }
  DatePattern compiled;
  compiled.pieces_ = std::move(*pieces);
  compiled.longest_text_ = LongestText(compiled.pieces_);
  compiled.reads_back_ = NumbersStandApart(compiled.pieces_);
  return compiled;
}

void DatePattern::Append(packet::CivilDate date, std::string* out) const {
  AppendPieces(
      pieces_, longest_text_,
      [&](Part part) {
        const int number = part == Part::kDay     ? date.day
                           : part == Part::kMonth ? date.month
                                                  : date.year;
        return static_cast<uint64_t>(number);
      },
      out);
}

bool DatePattern::Read(std::string_view* text, packet::CivilDate* date) const {
  std::string_view rest = *text;
  PartValues values{};
  if (!ReadPieces(pieces_, &rest, &values, /*tail_optional=*/false)) return false;
  const packet::CivilDate read{values[Part::kYear], values[Part::kMonth], values[Part::kDay]};
  if (!packet::IsValidCivilDate(read.year, read.month, read.day)) return false;
  *date = read;
  *text = rest;
  return true;
}

// --- Time pattern ---

std::optional<TimePattern> TimePattern::Compile(std::string_view pattern) {
  std::optional<std::vector<PatternPiece>> pieces = CompilePieces(pattern, kTimeRules);
  if (!pieces || CountPart(*pieces, Part::kHour) != 1 || CountPart(*pieces, Part::kMinute) != 1 ||
      CountPart(*pieces, Part::kSecond) != 1 || CountPart(*pieces, Part::kMillisecond) > 1) {
    return std::nullopt;
  }
  TimePattern compiled;
  compiled.shows_milliseconds_ = CountPart(*pieces, Part::kMillisecond) == 1;
  compiled.pieces_ = std::move(*pieces);
  compiled.longest_text_ = LongestText(compiled.pieces_);
  compiled.reads_back_ = NumbersStandApart(compiled.pieces_);
  return compiled;
}

int64_t TimePattern::Shown(int64_t milliseconds) const {
  return shows_milliseconds_ ? milliseconds : DropFraction(milliseconds);
}

void TimePattern::Append(int64_t milliseconds, std::string* out) const {
  const int ms = static_cast<int>(milliseconds);
  AppendPieces(
      pieces_, longest_text_,
      [ms](Part part) {
        const int number = part == Part::kHour     ? ms / 3'600'000
                           : part == Part::kMinute ? ms / 60'000 % 60
                           : part == Part::kSecond ? ms / 1000 % 60
                                                   : ms % 1000;
        return static_cast<uint64_t>(number);
      },
      out);
}

bool TimePattern::Read(std::string_view* text, int64_t* milliseconds) const {
  std::string_view rest = *text;
  PartValues values{};
  if (!ReadPieces(pieces_, &rest, &values, /*tail_optional=*/true)) return false;
  const int hour = values[Part::kHour];
  const int minute = values[Part::kMinute];
  const int second = values[Part::kSecond];
  if (hour > 23 || minute > 59 || second > 59) return false;
  *milliseconds = ((hour * 60 + minute) * 60 + second) * int64_t{1000} + values[Part::kMillisecond];
  *text = rest;
  return true;
}

}  // namespace tambrel::dataset
