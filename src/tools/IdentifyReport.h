#pragma once

#include <string>
#include <vector>

#include "packet/Packet.h"
#include "tools/FormatIdentification.h"

namespace tambrel::tools {

// What `tambrel-packet identify` prints (lines end with LF):
//   FILE: 10 fields, 2000 records; the formats from the best fit:
//      1. 5 Skybox: exact; a clean would succeed
//      2. 2 Tree: 1 of 10 positions match, ...; a clean would fail at
//         record 1, field 4: REASON
//   a clean would succeed with: 5 Skybox
// (or "... with no format"). Names and reasons are escaped as OneLine does.
std::string DescribeIdentification(const std::string& name, const packet::Packet& file,
                                   const std::vector<FormatMatch>& ranking);

}  // namespace tambrel::tools
