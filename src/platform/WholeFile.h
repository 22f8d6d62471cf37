#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/Status.h"
#include "platform/FileSystem.h"

namespace tambrel {

// Told that a whole file is written and flushed, just before it is put under
// its name, with the identity it will have there. A failure it returns stops
// the write: the name keeps what it held, and the written file is removed.
using BeforePublish = std::function<Status(const FileIdentity& written)>;

// Writes `bytes` as the whole content of the file `name`, created per
// `options`, then flushes the file and its folder to the device. `*created`
// (when given) tells whether the file was created: a failure after that may
// have left it empty or partly written; a failure before it touched nothing.
[[nodiscard]] Status WriteWholeFile(FileSystem& fs, const std::string& name,
                                    const FileSystem::WriteOptions& options,
                                    std::string_view bytes, bool* created = nullptr,
                                    const BeforePublish& before_publish = nullptr);

// The same for bytes the caller gives up, which a file held in memory takes
// without a copy (WritableFile::AppendTaking): `bytes` may be left empty.
[[nodiscard]] Status WriteWholeFile(FileSystem& fs, const std::string& name,
                                    const FileSystem::WriteOptions& options,
                                    std::string&& bytes, bool* created = nullptr,
                                    const BeforePublish& before_publish = nullptr);

}  // namespace tambrel
