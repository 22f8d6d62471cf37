// A clean of one file, exactly as the tool runs it, over a file system that
// ends this process at a chosen file call (support/KillingFileSystem.h).
//
//   tambrel_clean_kill_child FILE FORMAT CALL before|after
//
// With CALL 0 the clean runs whole and the name of each file call it made is
// printed, one per line; the exit code is 0 when it cleaned the file. Else
// the process ends at that call, and exit code 3 means it did not get there.

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "cleaning/CleanRun.h"
#include "dataset/FormatSettings.h"
#include "dataset/TextForms.h"
#include "platform/SystemFileSystem.h"
#include "support/KillingFileSystem.h"

namespace {

bool ParseInt(std::string_view text, int* value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  int format = 0;
  int call = 0;
  const std::string_view when = argc == 5 ? argv[4] : "";
  if (argc != 5 || !ParseInt(argv[2], &format) || !ParseInt(argv[3], &call) ||
      (when != "before" && when != "after")) {
    std::fputs("usage: tambrel_clean_kill_child FILE FORMAT CALL before|after\n", stderr);
    return 2;
  }
  tambrel::SystemFileSystem real;
  tambrel::testing::KillingFileSystem fs(real);
  if (call > 0) {
    fs.KillAt({call, when == "before" ? tambrel::testing::KillWhen::kBeforeCall
                                      : tambrel::testing::KillWhen::kAfterCall});
  }
  const tambrel::dataset::TextForms forms{tambrel::dataset::FormatSettings()};
  const tambrel::cleaning::CleanRun run = tambrel::cleaning::RunClean(fs, forms, format, argv[1]);
  if (call > 0) return 3;
  for (const std::string& name : fs.calls()) std::printf("%s\n", name.c_str());
  return run.outcome.result == tambrel::cleaning::CleanResult::kCleaned ? 0 : 1;
}
