#pragma once

#include <string>
#include <string_view>

#include "platform/FileSystem.h"
#include "base/Status.h"

namespace tambrel {

// Writes `bytes` as the whole content of the file `name`, created per `mode`,
// then flushes the file and its folder to the device. `*created` (when given)
// tells whether the file was created: a failure after that may have left it
// empty or partly written; a failure before it touched nothing.
[[nodiscard]] Status WriteWholeFile(FileSystem& fs, const std::string& name,
                                    FileSystem::CreateMode mode, std::string_view bytes,
                                    bool* created = nullptr);

}  // namespace tambrel
