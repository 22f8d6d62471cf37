#pragma once

// The built tambrel-clean run as a script runs it, over copies of the
// shipped templates in a temporary project folder. For test programs that
// define TAMBREL_CLEAN_TOOL, the built program's path.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cleaning/FormatCatalogue.h"
#include "platform/SystemFileSystem.h"
#include "support/StatusAssertions.h"
#include "support/Subprocess.h"
#include "support/TempFolder.h"

namespace tambrel::cleaning {

// Runs the built program with its output in a folder of its own; the
// user's files live in another.
class CleanToolTest : public ::testing::Test {
 protected:
  testing::ProgramRun Run(const std::vector<std::string>& args) {
    return testing::RunProgram(TAMBREL_CLEAN_TOOL, args, output_.path());
  }
  // A user's file of a format: a copy of its shipped template.
  std::string UserFile(int format, const std::string& name) {
    std::string shipped;
    EXPECT_OK(TemplatePath(fs_, format, &shipped));
    const std::string file = project_.Join(name);
    EXPECT_OK(fs_.CopyFile(shipped, file));
    return file;
  }

  SystemFileSystem fs_;
  testing::TempFolder project_;
  testing::TempFolder output_;
};

}  // namespace tambrel::cleaning
