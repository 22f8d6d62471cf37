#pragma once

#include <string>
#include <string_view>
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
// of 3 of them), AUTOINCVALUE and LCID (int32), DISABLE_INSERTS (TRUE or
// FALSE, any case), any other name as text. Returns the reason when the text
// does not fit, else empty (and appends nothing on failure). The writer
// checks what it writes with it, so that it reads back.
std::string ParamFromText(std::string_view name, std::string_view text,
                          std::vector<Property>* params);

}  // namespace tambrel::packet::xml
