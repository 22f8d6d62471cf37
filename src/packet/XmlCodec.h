#pragma once

#include <string>
#include <string_view>

#include "packet/DecodeResult.h"
#include "packet/EncodedPieces.h"
#include "packet/Packet.h"
#include "base/Status.h"

namespace tambrel::packet {

// The XML form of a data packet, in memory.

// Decodes `bytes`, which must be one whole XML packet (either prolog variant,
// any white space; a UTF-8 byte-order mark is allowed). A file without an
// encoding declaration whose bytes are not valid UTF-8 is read as
// Windows-1252; with a UTF-8 declaration, invalid UTF-8 is an error. On
// failure `*packet` is left empty and the result gives line and column.
// The loaded packet has form kXml and `changed` false.
//
// Only well-formed XML is read, and no entity is ever expanded: the five
// predefined entities and decimal or hexadecimal character references are
// the only references taken. Each of these is malformed, reported at its
// first character: an undefined entity (&nosuch;), a '&' that starts no
// reference, a reference to NUL (&#0;, which XML has no character for) or
// past U+10FFFF, text other than white space before or after the root
// element (comments, processing instructions and white space are fine), and
// a DOCTYPE that declares anything: one with an internal subset or naming an
// external DTD. A bare <!DOCTYPE DATAPACKET> declares nothing and is allowed.
[[nodiscard]] DecodeResult DecodeXml(std::string_view bytes, Packet* packet);

// Encodes `packet` in the one-line UTF-8 XML shape into `*out` (replacing its
// content). A packet that this writer produced and DecodeXml read back comes
// out byte for byte as it went in.
//
// Nothing is lost on the way: every value is written so that DecodeXml gives
// back exactly the value held (text byte for byte, a double bit for bit), or
// the whole packet is refused, with `*out` empty and a message that names the
// record (numbered from 1 in stored order) and the field, such as
// "record 3: field 'Notes' holds a NUL character (character 1), which XML
// cannot carry". In particular:
//  - text (strings, wide strings, memos, names, kept attributes) is written
//    as it is, with & < > " as entities, the control characters U+0001..U+001F
//    as three-digit decimal references (&#013;) and U+FFFE, U+FFFF as
//    references; NUL cannot be carried by XML in any spelling, so text that
//    holds one anywhere is refused, never cut; text properties and params
//    end at their terminating NUL, and one with text after a NUL is refused;
//  - a float or money value is written as its shortest exact text ("inf",
//    "-0" included); a NaN other than the plain one of its sign is refused;
//  - a date-time with a fraction of a millisecond is refused, not rounded;
//  - dates, times and date-times outside years 1..9999 or the day, integers
//    out of their kind's range, and values of nested fields are refused.
// Properties of a type the XML form has no text for (floats, dates, bytes)
// are left out: the XML form has no place for them.
//
// It also fails when the packet cannot be written so that it reads back the
// same: a kind without an XML keyword (unset, nested record, array), a field
// name that is not an XML name or is "RowState", duplicate names, a SUBTYPE
// at odds with the kind, a malformed property, a value of the wrong type,
// text that is not valid UTF-8, or params that would not read back (such as
// a change log not in triplets).
[[nodiscard]] Status EncodeXml(const Packet& packet, std::string* out);

// The same bytes, handed to `sink` in pieces of about `piece_bytes` (see PieceWriter), each
// between two rows; the metadata goes whole in the first piece. Honours a stop request
// (base/StopRequest.h) before each row, failing with kStoppedOnRequest. On a failure, the
// engine's reason or the sink's own, the pieces handed on so far are not the packet and must be
// dropped: a packet whose defect shows in its metadata fails before any piece.
[[nodiscard]] Status EncodeXml(const Packet& packet, PieceSink& sink, size_t piece_bytes);

}  // namespace tambrel::packet
