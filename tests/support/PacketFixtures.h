#pragma once

#include <string>
#include <string_view>

namespace tambrel::testing {

// A one-line XML data packet with the given FIELD elements, ROW elements and
// PARAMS element (each may be empty), in the shape the engine writes.
inline std::string XmlPacket(std::string_view fields, std::string_view rows = "",
                             std::string_view params = "") {
  std::string packet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  "
      "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
  packet.append(fields);
  packet.append("</FIELDS>");
  packet.append(params);
  packet.append("</METADATA><ROWDATA>");
  packet.append(rows);
  packet.append("</ROWDATA></DATAPACKET>");
  return packet;
}

}  // namespace tambrel::testing
