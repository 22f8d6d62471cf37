#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "packet/Packet.h"

namespace tambrel::packet::xml {

// Properties as the XML form reads and writes them. What is read is framed
// as the binary form frames it (the Make*Property helpers of Packet.h), so
// that either writer can write it.

// A text property: 8-bit text as MakeStringProperty frames it when every
// character has a Windows-1252 byte; otherwise, so that nothing becomes '?',
// wide text (size 2, type 0x004A: a u16 byte count, UTF-16LE, a 00 00 unit
// that the count includes; size 4 when the count needs it).
Property MakeTextProperty(std::string name, std::string_view text);

// The attribute text of a property.
enum class PropertyText {
  kRendered,    // `*text` holds it
  kNoTextForm,  // a type the XML form does not write (floats, dates, bytes, ...)
  kMalformed,   // the payload does not match its size and type word
  kTextAfterNul,  // text that goes on past a NUL: XML cannot carry the NUL, and
                  // cutting the text there would lose the rest
};
// Integers as decimal, integer arrays as space-separated decimals, booleans
// as TRUE/FALSE, 8-bit and wide text as PropertyString reads it (NULs that
// only end the text are its terminator and padding, not part of it).
PropertyText RenderPropertyText(const Property& property, std::string* text);

// Appends to `*params` the dataset property that the PARAMS attribute
// `name`="`text`" stands for: CHANGE_LOG (space-separated u32s, a multiple
// of 3 of them), DEFAULT_ORDER, PRIMARY_KEY and UNIQUE_KEY (field numbers:
// space-separated u32s, held as the binary form's array of u32, size 4 type
// 0x0082), AUTOINCVALUE and LCID (int32), DISABLE_INSERTS (TRUE or FALSE,
// any case), any other name as text. Returns the reason when the text
// does not fit, else empty (and appends nothing on failure). The writer
// checks what it writes with it, so that it reads back.
std::string ParamFromText(std::string_view name, std::string_view text,
                          std::vector<Property>* params);

// Round-trip properties: field properties whose type word has bit 0x8000,
// which the XML form writes as PARAM children of the FIELD:
//   <PARAM Name="PROVFLAGS" Value="7" Type="i4" Roundtrip="True"/>
// Three Types are known, each with one binary framing:
//   i4       size 4, type 0x8001 (seen in both forms)
//   boolean  size 2, type 0x8003, Value TRUE or FALSE (seen in both forms)
//   string   size 2, type 0x8049: a u16 byte count, the Windows-1252 text
//            and a 00 byte that the count includes, as SUBTYPE is framed
// Any other framing has no PARAM Type that is known.

// Whether `property` is a round-trip property (bit 0x8000 of its type word).
bool IsRoundTripProperty(const Property& property);

// The Type and Value texts of round-trip property `property`: kRendered,
// kNoTextForm (a framing of none of the three Types), kMalformed or
// kTextAfterNul as RenderPropertyText says them.
PropertyText RenderRoundTripParam(const Property& property, std::string* type, std::string* value);

// What a PARAM child of a FIELD is.
enum class ParamChild {
  kProperty,  // `*property` holds the round-trip property it stands for
  kKept,      // not a round-trip property of a known Type: kept as written
  kBad,       // a known Type whose Value does not fit it: `*reason` says so
};
// Reads a PARAM whose attributes are `attributes` (in their order, names
// distinct) and that has no content. It is a round-trip property when its
// attributes are exactly Name, Value, Type and Roundtrip (in any order),
// Roundtrip is true (any case) and Type is one of the three above; a string
// whose text Windows-1252 cannot hold, or that is too long for a u16 count,
// is kept as written, as the binary framing of such text is not known.
ParamChild ReadParamChild(
    const std::vector<std::pair<std::string_view, std::string_view>>& attributes,
    Property* property, std::string* reason);

}  // namespace tambrel::packet::xml
