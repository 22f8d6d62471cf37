// Random values, shapes and settings against both transfer routes, beyond
// the case table of TransferRouteTest. By default a fixed number of draws
// from a fixed starting number; with TAMBREL_TRANSFER_SOAK_SECONDS set,
// draws until that many seconds have passed, from TAMBREL_TRANSFER_SOAK_START
// or a fresh starting number, which is printed. Stops at the first
// disagreement and tells it with the starting number and the draw that
// found it.

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TransferRoutes.h"
#include "cleaning/TransferCases.h"
#include "dataset/TransferStep.h"
#include "packet/Calendar.h"
#include "packet/FieldKinds.h"
#include "packet/Packet.h"

namespace tambrel::testing {
namespace {

using dataset::FieldShape;
using packet::FieldDef;
using packet::FieldKind;
using packet::KindInfo;
using packet::Value;
using packet::ValueClass;

// Field draws its kinds from this list. A kind that needs a width, decimals or a sub-type text has
// its own case in Field's switch, and the others take the default there, so a new entry may need a
// case too.
constexpr FieldKind kValueKinds[] = {
    FieldKind::kInt16,  FieldKind::kInt32,      FieldKind::kInt64,    FieldKind::kUInt16,
    FieldKind::kUInt32, FieldKind::kBoolean,    FieldKind::kFloat,    FieldKind::kMoney,
    FieldKind::kFixed,  FieldKind::kDate,       FieldKind::kTime,     FieldKind::kDateTime,
    FieldKind::kString, FieldKind::kWideString, FieldKind::kBytes,    FieldKind::kBlob,
    FieldKind::kMemo,   FieldKind::kGraphic,    FieldKind::kWideMemo,
};

// As an int64_t it keeps day * kDay in 64 bits: day 3'652'062 gives about 3.16e14, which a double
// also holds exactly.
constexpr int64_t kDay = packet::kMillisecondsPerDay;

// All randomness of the test comes from the one engine here, so the starting number fixes the
// whole sequence. A draw can only be reached again by replaying those before it, and an added,
// removed or reordered call changes every later draw. The distributions are the standard library's
// own, so another library may draw differently from the same number.
class Draw {
 public:
  explicit Draw(uint64_t start) : random_(start) {}

  uint64_t Bits() { return random_(); }
  // From `low` to `high`, both included.
  int64_t Between(int64_t low, int64_t high) {
    // `low` must not exceed `high`. The distribution is built afresh on each call, so the engine
    // is the only state carried over.
    return std::uniform_int_distribution<int64_t>(low, high)(random_);
  }
  bool OneIn(int64_t n) { return Between(1, n) == 1; }
  template <typename T, size_t N>
  const T& Pick(const T (&choices)[N]) {
    return choices[static_cast<size_t>(Between(0, N - 1))];
  }
  template <typename T>
  const T& Pick(const std::vector<T>& choices) {
    // `choices` must not be empty, since that would ask Between for 0 to -1. The result refers
    // into the vector, so a caller that passes a temporary has to copy or use it within the same
    // expression.
    return choices[static_cast<size_t>(Between(0, static_cast<int64_t>(choices.size()) - 1))];
  }

  // A field definition of a random kind, width and decimals, framed for the
  // binary form.
  FieldDef Field(const std::string& name) {
    const FieldKind kind = Pick(kValueKinds);
    switch (kind) {
      case FieldKind::kMoney:
        return fuzz::FramedField(name, kind, 0, "Money");
      case FieldKind::kFixed:
        return fuzz::FramedField(name, kind, 32, {}, static_cast<int>(Between(0, 18)));
      case FieldKind::kString:
      case FieldKind::kWideString:
        return fuzz::FramedField(name, kind, Width());
      case FieldKind::kBytes:
        // One byte field in four gets width 0. The widest, 24, is also the longest value
        // RandomBytes makes.
        return fuzz::FramedField(name, kind, OneIn(4) ? 0 : Between(1, 24));
      case FieldKind::kBlob:
        return fuzz::FramedField(name, kind, 0, "Binary");
      case FieldKind::kMemo:
        return fuzz::FramedField(name, kind, 0, "Text");
      case FieldKind::kGraphic:
        return fuzz::FramedField(name, kind, 0, "Graphics");
      case FieldKind::kWideMemo:
        return fuzz::FramedField(name, kind, 0, "WideText");
      default:
        return fuzz::FramedField(name, kind);
    }
  }

  // A value for a field of `kind`: mostly of its own alternative, at times
  // of any other.
  Value ValueFor(FieldKind kind) {
    ValueClass value_class = KindInfo(kind).value_class;
    // The new pick can land on the kind's own class again, so for an integer field about 7 in 40
    // values come from another class.
    if (OneIn(5)) value_class = Pick(kClasses);
    if (OneIn(12)) return Value();
    switch (value_class) {
      case ValueClass::kInteger:
      case ValueClass::kFixed:
        return Integer();
      case ValueClass::kBoolean:
        // Value is a variant, so the type returned chooses the alternative: bool here, int64_t for
        // integers, dates and times, double for floats and stamps, std::string for text and bytes.
        return OneIn(2);
      case ValueClass::kFloat:
        return Double();
      case ValueClass::kDate:
        return Between(-3, 3'652'062);
      case ValueClass::kTime:
        // One time in three the value lies within 3 ms of either end of the day: -3 to 3, or kDay
        // - 3 to kDay + 3. The rest spread over the whole day and 2 ms beyond each end.
        return OneIn(3) ? Between(-3, 3) + kDay * Between(0, 1) : Between(-2, kDay + 2);
      case ValueClass::kDateTime:
        return Stamp();
      case ValueClass::kText:
        return Text();
      default:
        return RandomBytes();
    }
  }

  // A value a file of `field` may hold: one of its own alternative.
  Value FileValueFor(const FieldDef& field) {
    for (;;) {
      Value value = ValueFor(field.kind);
      // This exit is what bounds the loop: one round in eight ends with an empty value, even for a
      // field whose drawn values never encode.
      if (OneIn(8)) return Value();
      // A trial packet of one field and one record decides whether the value fits, as BinaryPacket
      // returns an empty string for what it cannot write.
      if (!BinaryPacket({field}, {{value}}).empty()) return value;
    }
  }

 private:
  // kFixed is left out because ValueFor draws it just as it draws kInteger.
  static constexpr ValueClass kClasses[] = {
      ValueClass::kInteger, ValueClass::kBoolean,  ValueClass::kFloat, ValueClass::kDate,
      ValueClass::kTime,    ValueClass::kDateTime, ValueClass::kText,  ValueClass::kBytes};

  // Text built from random pieces has at most 12 of them, 48 bytes at most, so the small widths
  // are often too short for it and those from 250 up never are.
  int64_t Width() {
    switch (Between(0, 3)) {
      case 0:
        return Between(1, 6);
      case 1:
        return Between(1, 40);
      case 2:
        return Between(250, 400);
      default:
        return 0;
    }
  }

  int64_t Integer() {
    static const int64_t kEdges[] = {packet::kInt16Min, packet::kInt16Max, packet::kUInt16Max,
                                     packet::kInt32Min, packet::kInt32Max, packet::kUInt32Max,
                                     packet::kInt64Min, packet::kInt64Max, 0};
    switch (Between(0, 4)) {
      case 0:
        return static_cast<int64_t>(Bits());
      case 1:
        return Between(-100'000, 100'000);
      case 2: {
        // Near a limit, by up to 3 on either side (wrapping at int64's).
        const uint64_t edge = static_cast<uint64_t>(Pick(kEdges));
        // The sum is unsigned because signed overflow is undefined: kInt64Max plus 1 comes out as
        // kInt64Min.
        return static_cast<int64_t>(edge + static_cast<uint64_t>(Between(-3, 3)));
      }
      case 3: {
        // 10^k or 5 * 10^k, a little off, of either sign.
        int64_t power = 1;
        // 18 is the largest exponent whose power of ten fits int64_t.
        for (int64_t k = Between(0, 18); k > 0; --k) power *= 10;
        // The second form is half the power: 1000 gives 500. For a power of 1 the division yields
        // 0, so the result is then -2 to 2.
        const int64_t base = OneIn(2) ? power : (power / 10) * 5;
        const int64_t near = base + Between(-2, 2);
        return OneIn(2) ? near : -near;
      }
      default:
        // A shift by s leaves at most 64 - s bits, so small and large magnitudes come up about
        // equally often. Shifting by at least 1 clears the sign bit, which keeps the product with
        // -1 from overflowing.
        return static_cast<int64_t>(Bits() >> Between(1, 63)) * (OneIn(2) ? 1 : -1);
    }
  }

  double Double() {
    switch (Between(0, 5)) {
      case 0:
        return std::bit_cast<double>(Bits());
      case 1: {
        // A decimal of 1 to 17 digits at any exponent.
        std::string digits = std::to_string(Between(1, 9));
        for (int64_t n = Between(0, 16); n > 0; --n)
          digits += static_cast<char>('0' + Between(0, 9));
        // A single digit gives a form like "7.e-12", which strtod accepts. The exponents run past
        // both ends of double, so "9.e310" becomes infinity and "1.e-330" zero.
        const std::string text = (OneIn(2) ? "-" : "") + digits.substr(0, 1) + "." +
                                 digits.substr(1) + "e" + std::to_string(Between(-330, 310));
        return std::strtod(text.c_str(), nullptr);
      }
      case 2: {
        // A power of two, or a few steps from one.
        double value = std::ldexp(1.0, static_cast<int>(Between(-1074, 1023)));
        // n counts towards 0, one representable value per round: upwards for positive n, towards
        // zero for negative. From the smallest power, 2^-1074, one step down is already 0, and a
        // second stays there.
        for (int64_t n = Between(-2, 2); n != 0; n += n > 0 ? -1 : 1) {
          value = std::nextafter(value, n > 0 ? std::numeric_limits<double>::infinity() : 0.0);
        }
        return OneIn(2) ? value : -value;
      }
      case 3:
        return static_cast<double>(Between(-1'000'000, 1'000'000)) /
               static_cast<double>(Between(1, 10'000));
      case 4:
        return Stamp();
      default: {
        // NaNs with any payload, infinities, the smallest doubles.
        const uint64_t exponent_all_ones = uint64_t{0x7FF} << 52;
        // The mask keeps the sign and the 52 fraction bits and leaves the exponent to the
        // constant. The result is a NaN, or an infinity when all fraction bits are zero.
        return std::bit_cast<double>(exponent_all_ones | (Bits() & 0x800F'FFFF'FFFF'FFFF));
      }
    }
  }

  double Stamp() {
    const int64_t day = OneIn(4) ? Pick(std::vector<int64_t>{0, 1, 2, 3'652'059, 3'652'060})
                                 : Between(-2, 3'652'062);
    // kDay itself is among the choices, so day 1 with kDay milliseconds is the same instant as day
    // 2 with 0.
    const int64_t ms =
        OneIn(3) ? Pick(std::vector<int64_t>{0, 999, 1000, kDay - 1, kDay}) : Between(0, kDay - 1);
    static const double kFractions[] = {0.0, 0.5, 0.25, 0.75, -0.5, 0.4999, 0.5001};
    // The fractions sit on and around half a millisecond. Near day 3'652'060 doubles are 1/16
    // apart, so 0.4999 and 0.5001 both round to 0.5 there; they stay distinct for small days,
    // while the quarters are exact throughout.
    return static_cast<double>(day * kDay + ms) + Pick(kFractions);
  }

  // Random characters: ASCII, Latin-1, the code page's own, the rest of the
  // first plane and beyond it, NULs, surrogates' three-byte forms and bytes
  // that are no UTF-8; or a text of the case table; or a value's text.
  std::string Text() {
    if (OneIn(4)) {
      for (const ValueGroup& group : ValueGroups()) {
        // Every value of this group has to be a string, or std::get throws. If no group has the
        // name, control falls through to the other sources of text.
        if (group.name == "texts") return std::get<std::string>(Pick(group.values));
      }
    }
    if (OneIn(4)) {
      // All three values are drawn though one is kept, so this uses up the draws of each.
      const Value value = Pick(std::vector<Value>{Integer(), Double(), Stamp()});
      const std::vector<FieldKind> readers = {FieldKind::kInt64,    FieldKind::kFloat,
                                              FieldKind::kDateTime, FieldKind::kDate,
                                              FieldKind::kTime,     FieldKind::kFixed};
      FieldShape shape;
      shape.kind = Pick(readers);
      shape.decimals = static_cast<int>(Between(0, 18));
      std::string text;
      try {
        // Value and reader are paired at random, so ToText may throw; the text then becomes "?"
        // and the soak goes on.
        Pick(VariedForms())->ToText(shape, value, &text);
      } catch (const std::exception&) {
        text = "?";
      }
      if (OneIn(4)) text = " " + text;
      if (OneIn(4)) text += "\t";
      return text;
    }
    std::string text;
    for (int64_t n = Between(0, 12); n > 0; --n) {
      switch (Between(0, 7)) {
        case 0:
          text += static_cast<char>(Between(0x20, 0x7E));
          break;
        case 1:
          AppendCodePoint(static_cast<uint32_t>(Between(0x80, 0xFF)), &text);
          break;
        case 2:
          // The first six lie in Windows-1252 but outside Latin-1, 0x0081 and 0x008D match bytes
          // that page leaves undefined, and the last two have no place in it.
          AppendCodePoint(Pick(std::vector<uint32_t>{0x20AC, 0x0160, 0x0153, 0x0178, 0x2030, 0x0192,
                                                     0x0081, 0x008D, 0x0100, 0x4E2D}),
                          &text);
          break;
        case 3:
          // This range takes in 0xD800 to 0xDFFF, which is where the surrogates come from.
          AppendCodePoint(static_cast<uint32_t>(Between(0x100, 0xFFFF)), &text);
          break;
        case 4:
          AppendCodePoint(static_cast<uint32_t>(Between(0x10000, 0x10FFFF)), &text);
          break;
        case 5:
          text += '\0';
          break;
        case 6:
          // A lone high byte, so the text is usually not valid UTF-8, though neighbouring pieces
          // can complete a sequence by chance.
          text += static_cast<char>(Between(0x80, 0xFF));
          break;
        default:
          text += Pick(std::vector<std::string>{"1", "-", ".", ",", ":", "/", " ", "e", "9"});
          break;
      }
    }
    return text;
  }

  // Surrogates come out in their three-byte forms, as wide text holds them.
  static void AppendCodePoint(uint32_t c, std::string* out) {
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (c >> 6)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      // 0x20AC becomes E2 82 AC, and the surrogate 0xD800 becomes ED A0 80.
      out->push_back(static_cast<char>(0xE0 | (c >> 12)));
      out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (c >> 18)));
      out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }

  std::string RandomBytes() {
    std::string bytes;
    for (int64_t n = OneIn(3) ? Between(0, 24) : Between(0, 4); n > 0; --n) {
      bytes.push_back(static_cast<char>(Bits()));
    }
    return bytes;
  }

  std::mt19937_64 random_;
};

// A given number wins whether or not a soak was asked for. To replay a draw beyond the fixed
// count, the seconds must be set as well. Base 0 reads the decimal form the test prints and also
// 0x hexadecimal.
uint64_t StartFromEnvironment(bool soak) {
  if (const char* given = std::getenv("TAMBREL_TRANSFER_SOAK_START")) {
    return std::strtoull(given, nullptr, 0);
  }
  if (!soak) return 0x7A3B'1E55'0DD5'EED5;
  std::random_device device;
  return (uint64_t{device()} << 32) ^ device();
}

TEST(TransferRouteSoak, RandomValuesShapesAndSettingsAgreeOnBothRoutes) {
  const char* seconds_text = std::getenv("TAMBREL_TRANSFER_SOAK_SECONDS");
  const bool soak = seconds_text != nullptr;
  const double seconds = soak ? std::strtod(seconds_text, nullptr) : 0;
  const uint64_t origin = StartFromEnvironment(soak);
  // Printed and flushed before the first draw, so the number is known even if the run crashes.
  std::cout << "transfer soak: starting number " << origin
            << (soak ? ", for " + std::to_string(seconds) + " seconds" : ", fixed draws")
            << std::endl;
  RecordProperty("start", std::to_string(origin));

  Draw draw(origin);
  const auto& forms = VariedForms();
  const auto start = std::chrono::steady_clock::now();
  constexpr uint64_t kFixedDraws = 20'000;
  constexpr uint64_t kTransferEvery = 64;  // one whole transfer per so many values
  uint64_t values = 0;
  uint64_t transfers = 0;
  size_t taken = 0;
  for (uint64_t n = 0;; ++n) {
    if (!soak && n == kFixedDraws) break;
    // The clock is read once in 256 draws, so a soak can run up to 255 draws past its time.
    if (soak && n % 256 == 0 &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >=
            seconds) {
      break;
    }
    const std::string at =
        "starting number " + std::to_string(origin) + ", draw " + std::to_string(n) + ", ";
    const size_t reading =
        static_cast<size_t>(draw.Between(0, static_cast<int64_t>(forms.size()) - 1));
    // At least two draws in three write with the form that reads; the rest pick one independently.
    const size_t writing =
        draw.OneIn(3) ? static_cast<size_t>(draw.Between(0, static_cast<int64_t>(forms.size()) - 1))
                      : reading;
    const std::string where = "reading with " + DescribeSettings(forms[reading]->settings()) +
                              ", writing with " + DescribeSettings(forms[writing]->settings());

    // Draws 63, 127 and so on are whole transfers. Of 20'000 fixed draws that is 312, leaving
    // 19'688 single values.
    if (n % kTransferEvery != kTransferEvery - 1) {
      const FieldShape from = dataset::ShapeOf(draw.Field("From"));
      const FieldShape to = dataset::ShapeOf(draw.Field("To"));
      const dataset::TransferStep step(*forms[reading], from, *forms[writing], to);
      const Value value = draw.ValueFor(from.kind);
      ++values;
      const std::string difference = CompareStep(step, value, &taken);
      if (!difference.empty()) {
        // FAIL returns from the test, which is what ends the run at the first disagreement.
        FAIL() << at << "from " << DescribeShape(from) << " to " << DescribeShape(to) << ", "
               << where << ": " << difference;
      }
      continue;
    }

    // A whole transfer: a few fields of random kinds and records of values
    // a file holds, into a template of other random kinds or of the same
    // ones in another order.
    std::vector<FieldDef> from;
    for (int64_t f = draw.Between(1, 5); f > 0; --f) {
      from.push_back(draw.Field("F" + std::to_string(from.size())));
    }
    std::vector<FieldDef> to;
    if (draw.OneIn(2)) {
      to = from;
      // The shuffle gets its own engine, seeded with one draw, so it takes exactly one number from
      // the main sequence whatever the count of fields.
      std::shuffle(to.begin(), to.end(), std::mt19937_64(draw.Bits()));
    } else {
      for (int64_t f = draw.Between(1, 5); f > 0; --f) {
        // The T names never equal the F names of the source, so in this half no field shares its
        // name with one it could be filled from.
        to.push_back(draw.Field("T" + std::to_string(to.size())));
      }
    }
    // `to` has at least one field on either path, so both accesses are valid. With a single field,
    // both attributes can fall on it.
    if (draw.OneIn(6)) to[0].attributes |= packet::kAttrRequired;
    if (draw.OneIn(6)) to.back().attributes |= packet::kAttrReadOnly;
    std::vector<std::vector<Value>> rows;
    for (int64_t r = draw.Between(1, 6); r > 0; --r) {
      std::vector<Value> row;
      for (const FieldDef& field : from) row.push_back(draw.FileValueFor(field));
      rows.push_back(std::move(row));
    }
    fuzz::TransferFiles files;
    files.backup = BinaryPacket(from, rows);
    files.fresh = BinaryPacket(to, {});
    // An empty string means that a packet could not be written. Such a draw is passed over before
    // it is counted.
    if (files.backup.empty() || files.fresh.empty()) continue;
    ++transfers;
    const fuzz::RouteComparison comparison =
        fuzz::CompareRoutes(files, *forms[reading], *forms[writing]);
    if (!comparison.difference.empty()) {
      FAIL() << at << "a whole transfer, " << where << ": " << comparison.difference;
    }
  }
  std::cout << "transfer soak: " << values << " values and " << transfers
            << " whole transfers agreed, " << taken << " values taken without a text" << std::endl;
  RecordProperty("values", std::to_string(values));
  RecordProperty("transfers", std::to_string(transfers));
  // Guards against a run that agrees only because hardly any value gets through: 19'688 values
  // need at least 394 taken. With no values at all 0 > 0 fails, so a run that compared nothing
  // does not pass.
  EXPECT_GT(taken, values / 50);
}

}  // namespace
}  // namespace tambrel::testing
