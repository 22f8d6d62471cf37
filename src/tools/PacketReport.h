#pragma once

#include <string>
#include <string_view>

#include "base/Status.h"
#include "packet/Packet.h"

namespace tambrel::tools {

// What `tambrel-packet info` prints about a packet: its form, a table of its
// field definitions (position from 0 as the dataset numbers them, or "-" for
// a definition without one; nested parts follow their field, named
// PARENT.PART), the stored and visible record counts and the dataset
// properties. Lines end with LF.
std::string DescribePacket(const packet::Packet& packet);

// A failed LoadPacketFile of `name` as one line: the decoder's reasons
// (kInvalidArgument) already name the file, the file system's are the bare
// system text and get the name put before them.
std::string LoadFailureText(const std::string& name, const Status& status);

// The size `info` shows for a field: WIDTH when the field has one, else
// the binary size, as framed when loaded from the binary form or else as
// the binary writer would frame it; "-" for none.
std::string FieldSizeText(const packet::FieldDef& field);

// The attribute words of a field: "required", "readonly", "hidden", "link",
// "autoinc" (SUBTYPE "Autoinc"), and unknown attribute bits in hex; "-" when
// there are none. Space-separated.
std::string AttributeWords(const packet::FieldDef& field);

// The text shown for one dataset property: "N triplets" for CHANGE_LOG, the
// number for AUTOINCVALUE, TRUE/FALSE for DISABLE_INSERTS; for others the
// integer or text they hold when framed as one, else their size in bytes.
std::string PropertySummary(const packet::Packet& packet, const packet::Property& property);

}  // namespace tambrel::tools
