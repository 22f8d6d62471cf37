#pragma once

#include <string>
#include <vector>

#include "packet/Packet.h"
#include "review/FormatIdentification.h"

namespace tambrel::tools {

// What `tambrel-packet identify` prints (lines end with LF):
//   FILE: 10 fields, 2000 records; the formats from the best fit:
//      1. 5 Skybox: exact; a clean would succeed
//      2. 17 Camera: 9 of 10 positions match, ...; a clean would succeed
//      3. 2 Tree: 1 of 10 positions match, ...; a clean would fail at
//         record 1, field 4: REASON
//   a clean would change nothing with: 5 Skybox
//   a clean would change the file with: 17 Camera (12 values changed, 1 field renamed)
//   a clean would fail with: 2 Tree
// The last three lines sort the rehearsed formats, each in ranking order,
// by FormatMatch::changes: none; some, with the parts that apply of "N
// values changed", "N fields renamed", "N fields of another kind", "N
// fields added", "N fields dropped", "N records apart" ("changes not
// known" when the written bytes could not be read back); a clean that
// would not succeed (refusals too). An empty group says "no format".
// Names and reasons are escaped as OneLine does.
std::string DescribeIdentification(const std::string& name, const packet::Packet& file,
                                   const std::vector<review::FormatMatch>& ranking);

}  // namespace tambrel::tools
