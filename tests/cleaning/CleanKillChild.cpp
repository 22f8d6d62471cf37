// A clean of one file, exactly as the tool runs it, over a file system that
// ends this process at a chosen file call (support/KillingFileSystem.h).
//
//   tambrel_clean_kill_child FILE FORMAT CALL before|after
//   tambrel_clean_kill_child FILE FORMAT CALL pause FOLDER
//
// With CALL 0 the clean runs whole and the name of each file call it made is
// printed, one per line; the exit code is 0 when it cleaned the file. Else
// the process ends at that call, and exit code 3 means it did not get there.
// With "pause" it stops just before that call instead, makes FOLDER/paused,
// waits (up to a minute) until FOLDER/resume stands, and runs on to the end:
// a moment of the clean stretched for another program to act in. The exit
// code is then 0 when it cleaned the file, 3 when it never paused.

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <string>
#include <string_view>

#include "cleaning/CleanRun.h"
#include "dataset/FormatSettings.h"
#include "dataset/TextForms.h"
#include "platform/SystemFileSystem.h"
#include "support/KillingFileSystem.h"
#include "support/TempFolder.h"

namespace {

bool ParseInt(std::string_view text, int* value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  int format = 0;
  int call = 0;
  const std::string_view when = argc >= 5 ? argv[4] : "";
  const bool pause = when == "pause" && argc == 6;
  if ((argc != 5 && !pause) || !ParseInt(argv[2], &format) || !ParseInt(argv[3], &call) ||
      (when != "before" && when != "after" && !pause)) {
    std::fputs("usage: tambrel_clean_kill_child FILE FORMAT CALL before|after|pause [FOLDER]\n",
               stderr);
    return 2;
  }
  tambrel::SystemFileSystem real;
  tambrel::testing::KillingFileSystem fs(real);
  bool paused = false;
  if (pause) {
    const std::filesystem::path folder = tambrel::testing::PathOf(argv[5]);
    fs.PauseBefore(call, [folder, &paused] {
      paused = true;
      std::ofstream(folder / "paused") << "paused\n";
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
      while (!std::filesystem::exists(folder / "resume") &&
             std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  } else if (call > 0) {
    fs.KillAt({call, when == "before" ? tambrel::testing::KillWhen::kBeforeCall
                                      : tambrel::testing::KillWhen::kAfterCall});
  }
  const tambrel::dataset::TextForms forms{tambrel::dataset::FormatSettings()};
  const tambrel::cleaning::CleanRun run = tambrel::cleaning::RunClean(fs, forms, format, argv[1]);
  const bool cleaned = run.outcome.result == tambrel::cleaning::CleanResult::kCleaned;
  if (pause) return !paused ? 3 : cleaned ? 0 : 1;
  if (call > 0) return 3;
  for (const std::string& name : fs.calls()) std::printf("%s\n", name.c_str());
  return cleaned ? 0 : 1;
}
