#pragma once

#include <string>
#include <string_view>

#include "base/Status.h"
#include "packet/Packet.h"

namespace tambrel::review {

// Canonical, locale-independent text of stored values, as `tambrel-packet
// dump` prints them. The same value always gives the same text, whatever the
// user's locale, so dumps of two packets can be compared line by line.
//
//   integers            decimal, '-' for negatives
//   float, money        shortest text that reads back to the same double, '.',
//                       in plain notation from 1e-6 up to 1e21 ("33000000",
//                       "0.1"), with an exponent outside ("1e+21", "5e-324");
//                       "nan" and "-nan" for the two plain NaNs, any other
//                       NaN with its bits: "nan (bits 7ff0000000000001)"
//   fixed-point         exactly DECIMALS decimals
//   boolean             TRUE / FALSE
//   date                YYYY-MM-DD
//   time                hh:mm:ss.zzz
//   date-time           YYYY-MM-DDThh:mm:ss.zzz
//   bytes, blob, graphic, kind 27  lowercase hex, two digits per byte
//   text of any kind    the UTF-8 text itself; text that is not valid UTF-8
//                       (wide text keeps unpaired surrogates) as
//                       AppendShownText writes it
//   null                empty text
//
// Fails (kInvalidArgument) for a nested field, a value whose alternative does
// not suit the field's kind, and a date, time or date-time outside years
// 1..9999 or a day's milliseconds.
[[nodiscard]] Status AppendValueText(const packet::FieldDef& field, const packet::Value& value,
                                     std::string* out);

// Text as the canonical texts show it: itself when it is valid UTF-8; else
// each unpaired surrogate (TextEncoding.h) as "\uD800" and each other
// ill-formed byte as "\xFF", so that what is shown is always valid UTF-8.
void AppendShownText(std::string_view text, std::string* out);

// A double as the canonical texts show it (float and money above).
void AppendShownDouble(double value, std::string* out);

// The pieces, exposed for the tests of each rule. Numbers, fixed-point and
// hex are those of base/Digits.h.
[[nodiscard]] bool AppendDate(int64_t day_number, std::string* out);
[[nodiscard]] bool AppendTime(int64_t milliseconds, std::string* out);
[[nodiscard]] bool AppendDateTime(double milliseconds, std::string* out);

}  // namespace tambrel::review
