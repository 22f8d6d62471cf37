#pragma once

#include <string>
#include <string_view>

#include "packet/Packet.h"

namespace tambrel::tools {

// What `tambrel-packet info` prints about a packet: its form, a table of its
// field definitions (position from 0 as the dataset numbers them, or "-" for
// a definition without one; nested parts follow their field, named
// PARENT.PART), the stored and visible record counts and the dataset
// properties. Lines end with LF.
std::string DescribePacket(const packet::Packet& packet);

// The attribute words of a field: "required", "readonly", "hidden", "link",
// "autoinc" (SUBTYPE "Autoinc"), and unknown attribute bits in hex; "-" when
// there are none. Space-separated.
std::string AttributeWords(const packet::FieldDef& field);

// The text shown for one dataset property: "N triplets" for CHANGE_LOG, the
// number for AUTOINCVALUE, TRUE/FALSE for DISABLE_INSERTS; for others the
// integer or text they hold when framed as one, else their size in bytes.
std::string PropertySummary(const packet::Packet& packet, const packet::Property& property);

}  // namespace tambrel::tools
