#pragma once

#include <string>
#include <string_view>
#include <vector>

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
// What the FIELDs declare: a FIELD with a fieldname (a name that is not an
// XML name, "SUM OF Quantity") is the field of that name, and its attrname
// ("SUM_OF_Quantity", kept in FieldDef::xml_attrname) names its ROW
// attribute; the fieldtypes SQLdateTime and fixedFMT are read as dateTime
// and fixed (kept in FieldDef::xml_fieldtype); a PARAM child of a known
// Type (<PARAM Name="PROVFLAGS" Value="7" Type="i4" Roundtrip="True"/>) is
// the field's round-trip property (xml/XmlProperties.h), and any other
// child element is kept as written. DEFAULT_ORDER, PRIMARY_KEY and
// UNIQUE_KEY params are field numbers, held as arrays of u32.
//
// Row values: blobs of bytes (SUBTYPE "Binary", "Graphics", "Ole" or any
// other but "Text" and "WideText") are base64 (xml/XmlBase64.h says what
// is taken); fixed and varying bytes are hex digits; a date-time may be
// the date alone, midnight. A field without an attribute in a row is null,
// except a blob or memo in a version made by a modification (RowState bit
// 8): the edit left it as it was, and the cell is Unchanged.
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
//    out of their kind's range, and values of nested fields are refused;
//  - blobs of bytes are written as base64, date-times in the long form;
//  - a cell left out as Unchanged is an absent attribute where the XML form
//    has that spelling for it (a blob or memo in a version made by a
//    modification); anywhere else an absent attribute would read back as
//    null, so the value it stands for (FillUnchanged) is written instead.
// What the XML form has no place for is left out, as the engine leaves it
// out: properties of a type the XML form has no text for (floats, dates,
// bytes), round-trip properties of a framing no PARAM Type is known for,
// and attribute bit 0x0010. XmlFormLosses lists all that.
//
// Field properties whose type word has bit 0x8000 are written as PARAM
// children of the FIELD (attributes Name, Value, Type, Roundtrip="True");
// a FIELD's name that is not an XML name is written as fieldname, with the
// attrname it had (xml_attrname) or else the name with blanks made '_'.
// A field declared SQLdateTime or fixedFMT is written with that keyword.
//
// It also fails when the packet cannot be written so that it reads back the
// same: a kind without an XML keyword (unset, nested record, array, kind
// 27) or a field that is a part of a nested record or an array, a field
// name that is "RowState" or that is not an XML name even with its blanks
// made '_', an attrname that two fields would share, duplicate names, a
// SUBTYPE at odds with the kind, a malformed property, a value of the wrong
// type, text that is not valid UTF-8, or params that would not read back
// (such as a change log not in triplets).
[[nodiscard]] Status EncodeXml(const Packet& packet, std::string* out);

// The same bytes, handed to `sink` in pieces of about `piece_bytes` (see PieceWriter), each
// between two rows; the metadata goes whole in the first piece. Honours a stop request
// (base/StopRequest.h) before each row, failing with kStoppedOnRequest. On a failure, the
// engine's reason or the sink's own, the pieces handed on so far are not the packet and must be
// dropped: a packet whose defect shows in its metadata fails before any piece.
[[nodiscard]] Status EncodeXml(const Packet& packet, PieceSink& sink, size_t piece_bytes);

// What of `packet` its XML form cannot carry: each reason that the packet,
// written by EncodeXml, read back by DecodeXml and written by EncodeBinary,
// would not give the bytes EncodeBinary gives for `packet` itself. One
// line a cause, naming the fields, properties or counts concerned:
//  - null values stored with null flag 1 (StoredNull), and how many: XML
//    has one null, which the binary form stores with flag 2;
//  - attribute bit 0x0010, which the XML writer leaves out, and the fields
//    that have it;
//  - properties the XML form has no text for (floats, dates, bytes, round-
//    trip properties of an unknown framing), which are left out;
//  - properties that read back with another framing or other bytes, as
//    field-number arrays of 2-byte elements (DEFAULT_ORDER and the like,
//    which come back with 4), booleans stored as other than 0 or 1, text
//    properties framed otherwise than the reader frames them; properties
//    the reader adds (a SUBTYPE or WIDTH a kind needs) or puts in another
//    order (round-trip properties come after the others);
//  - fields whose binary framing differs from the one XML gives their kind;
//  - values left out as unchanged where XML cannot leave them out (fields
//    that are not blobs or memos), which are written in full;
//  - nulls of blobs or memos in edited versions whose replaced version
//    holds a value: XML leaves them out, and read back they are unchanged,
//    so the dataset would show that value (the binary form stores both
//    with flag 2, so this one changes what is shown, not the bytes);
//  - values of records still held as a binary file's bytes that the file
//    spells otherwise than the writer (a true other than FF FF, an empty
//    text of length 0, 00 00 after a packed decimal's digits): the values
//    come back, in the writer's spelling;
//  - header version 2 in a packet without a nested record, an array or a
//    field of kind 27 (read from XML it is written with version 1);
//  - definitions the XML writer refuses (its message), which make the
//    rest moot.
// The definitions are checked by writing them as XML and reading them
// back, so a difference of any cause shows. When no cause is found that
// way and the binary writer takes `packet`, the whole packet is sent round
// (binary, XML, binary: as much work as a conversion both ways), and any
// change of its bytes is reported with the offset where it starts (and a
// value the XML writer refuses, with the writer's message). Empty:
// the XML form carries all of it. Meant for converting a binary packet to
// XML, which should refuse when this is not empty.
std::vector<std::string> XmlFormLosses(const Packet& packet);

}  // namespace tambrel::packet
