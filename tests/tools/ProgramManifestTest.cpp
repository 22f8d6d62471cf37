// On Windows each tool carries a manifest: without `longPathAware` the
// system refuses long paths to it even where they are turned on, and
// without the supported-OS list it runs as a program made for Vista.

#include <string>

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace tambrel::tools {
namespace {

#ifdef _WIN32
TEST(ProgramManifestTest, EachToolDeclaresLongPathsAndTheWindowsItIsMadeFor) {
  const char* const kWindows7To11[] = {
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
  };
  for (const char* program : {TAMBREL_CLEAN_TOOL, TAMBREL_PACKET_PROGRAM}) {
    SCOPED_TRACE(program);
    const std::string bytes = ::tambrel::testing::ReadBytes(program);
    EXPECT_NE(bytes.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                         "WindowsSettings\">true</longPathAware>"),
              std::string::npos);
    for (const char* id : kWindows7To11) {
      EXPECT_NE(bytes.find(std::string("<supportedOS Id=\"") + id + "\"/>"), std::string::npos)
          << id;
    }
  }
}
#endif

}  // namespace
}  // namespace tambrel::tools
