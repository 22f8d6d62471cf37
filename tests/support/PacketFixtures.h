#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "packet/Calendar.h"

namespace tambrel::testing {

// What the XML writer puts before the METADATA element.
inline constexpr std::string_view kXmlProlog =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>  <DATAPACKET Version="2.0">)";

// A one-line XML data packet with the given FIELD elements, ROW elements and
// PARAMS element (each may be empty), in the shape the engine writes.
inline std::string XmlPacket(std::string_view fields, std::string_view rows = "",
                             std::string_view params = "") {
  std::string packet(kXmlProlog);
  packet.append("<METADATA><FIELDS>");
  packet.append(fields);
  packet.append("</FIELDS>");
  packet.append(params);
  packet.append("</METADATA><ROWDATA>");
  packet.append(rows);
  packet.append("</ROWDATA></DATAPACKET>");
  return packet;
}

// A date-time value as a packet stores it: day number * 86,400,000 plus the
// milliseconds of the day.
inline double Stamp(packet::CivilDate date, int64_t milliseconds) {
  return static_cast<double>(packet::DayNumberFromCivil(date) * packet::kMillisecondsPerDay +
                             milliseconds);
}

}  // namespace tambrel::testing
