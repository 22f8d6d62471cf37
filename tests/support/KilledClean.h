#pragma once

#include <string>

#include "platform/FileSystem.h"

namespace tambrel::testing {

// Leaves `file` as a clean killed just after its first steps leaves it:
// its journal written for the file as it stands (for a template of bytes
// `template_bytes`), the file moved aside under its backup name, and, with
// `copy_under_the_name`, the template's bytes copied under the name. Fails
// the running test when a step fails.
void LeaveAKilledClean(FileSystem& fs, const std::string& file,
                       const std::string& template_bytes, bool copy_under_the_name);

}  // namespace tambrel::testing
