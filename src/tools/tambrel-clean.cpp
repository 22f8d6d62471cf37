// tambrel-clean: the clean of the Tambrel window for scripts and batches.
//
//   tambrel-clean --format F FILE...
//   tambrel-clean --list-formats
//
// For each FILE it runs the same clean as the "Limpar" button and prints one
// line "FILE: MESSAGE" with the message the window would show: on standard
// output for a successful clean, on standard error otherwise. A failed step
// adds its name and the system's reason after the message. Interrupted by
// SIGINT, SIGTERM or SIGHUP, it puts the file under way back, cleans no
// further file and ends with 128 plus the signal's number.

#include <cctype>
#include <charconv>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Ascii.h"
#include "cleaning/CleanOperation.h"
#include "cleaning/FormatCatalogue.h"
#include "dataset/ClientDataSet.h"
#include "dataset/FormatSettings.h"
#include "dataset/TextForms.h"
#include "base/StopRequest.h"
#include "platform/SystemFileSystem.h"
#include "platform/CommandLine.h"
#include "platform/StopSignals.h"
#include "tools/BinaryStandardStreams.h"
#include "tools/CleanReport.h"

namespace {

using tambrel::StopRequested;
using tambrel::cleaning::AllFormats;
using tambrel::cleaning::CleanOutcome;
using tambrel::cleaning::FormatRow;
using tambrel::cleaning::kFormatCount;
using tambrel::cleaning::MessageIcon;

constexpr char kUsage[] =
    "usage: tambrel-clean --format F FILE...\n"
    "       tambrel-clean --list-formats\n"
    "       tambrel-clean --help\n";

constexpr char kHelp[] =
    "Cleans game data files the way the Tambrel window does: each FILE is moved\n"
    "aside as FILE.bkp, the template of format F (from the Data folder beside this\n"
    "program) takes its place, and every record of the backup is copied into it.\n"
    "If anything fails, FILE is restored as it was.\n"
    "\n"
    "  --format F       F is a format index (0-21) or a format's name, e.g. Skybox\n"
    "                   or materiais (see --list-formats)\n"
    "  --list-formats   print INDEX<TAB>CAPTION<TAB>TEMPLATE for every format\n"
    "  --help           print this help\n"
    "\n"
    "One line \"FILE: MESSAGE\" per file: standard output when cleaned, standard\n"
    "error otherwise; a failed step adds \"(STEP: REASON)\". When a failed clean\n"
    "cannot put FILE back, a second line \"FILE: not restored: ...\" names where\n"
    "the data is. Control characters in names print as \\xNN.\n"
    "Interrupted (SIGINT, SIGTERM, SIGHUP), the file under way is put back as it\n"
    "was and no further file is cleaned.\n"
    "Exit status: 0 all cleaned, 1 any failed, 2 usage error, 128+N interrupted by\n"
    "signal N.\n";

// A format index, or a format's name: the caption up to its blank.
std::optional<int> ParseFormat(std::string_view text) {
  int index = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
  if (error == std::errc() && end == text.data() + text.size()) {
    if (index >= 0 && index < kFormatCount) return index;
    return std::nullopt;
  }
  for (int i = 0; i < kFormatCount; ++i) {
    const std::string_view caption = AllFormats()[static_cast<size_t>(i)].caption;
    if (tambrel::EqualsIgnoringAsciiCase(caption.substr(0, caption.find(' ')), text)) return i;
  }
  return std::nullopt;
}

// Keeps the one message a clean shows; the tool prints it with what the
// outcome adds.
class HeldMessage final : public tambrel::cleaning::MessageBoxOperation {
 public:
  void Show(const std::string& text, const std::string&, MessageIcon) override { text_ = text; }
  std::string Take() { return std::exchange(text_, std::string()); }

 private:
  std::string text_;
};

// Prints what a clean of `file` ended with and tells whether it cleaned it.
bool Report(const std::string& file, const CleanOutcome& outcome, const std::string& message) {
  for (const tambrel::tools::ReportLine& line :
       tambrel::tools::ReportClean(file, outcome, message, StopRequested())) {
    std::FILE* out = line.on_standard_output ? stdout : stderr;
    std::fputs((line.text + "\n").c_str(), out);
    std::fflush(out);
  }
  return outcome.result == tambrel::cleaning::CleanResult::kCleaned;
}

class DialogName final : public tambrel::cleaning::DialogFileName {
 public:
  std::string FileName() const override { return name_; }
  void SetFileName(const std::string& name) override { name_ = name; }

 private:
  std::string name_;
};

class FixedInputs final : public tambrel::cleaning::CleanInputs {
 public:
  FixedInputs(int format, std::string file) : format_(format), file_(std::move(file)) {}
  int FormatIndex() const override { return format_; }
  std::string FileNameText() const override { return file_; }

 private:
  int format_;
  std::string file_;
};

int UsageError(const char* what) {
  std::fprintf(stderr, "tambrel-clean: %s\n%s", what, kUsage);
  return 2;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("nothing to do");
  if (args.size() == 1 && args[0] == "--help") {
    std::fputs(kUsage, stdout);
    std::fputs("\n", stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--list-formats") {
    for (int i = 0; i < kFormatCount; ++i) {
      const FormatRow& row = AllFormats()[static_cast<size_t>(i)];
      std::printf("%d\t%.*s\t%.*s\n", i, static_cast<int>(row.caption.size()), row.caption.data(),
                  static_cast<int>(row.template_file.size()), row.template_file.data());
    }
    return 0;
  }
  if (args[0] != "--format") return UsageError("expected --format F FILE...");
  if (args.size() < 3) return UsageError("--format needs a format and at least one file");
  const std::optional<int> format = ParseFormat(args[1]);
  if (!format) return UsageError(("unknown format: " + args[1]).c_str());

  tambrel::SystemFileSystem fs;
  const tambrel::dataset::TextForms text_forms(tambrel::dataset::FormatSettings::FromLocale());
  tambrel::dataset::TClientDataSet reading(fs, text_forms, "CDSLeitura");
  tambrel::dataset::TClientDataSet writing(fs, text_forms, "CDSGravacao");
  HeldMessage message;
  DialogName dialog;
  tambrel::cleaning::CleanContext context{fs, message, dialog, reading, writing};

  bool all_cleaned = true;
  for (size_t i = 2; i < args.size() && StopRequested() == 0; ++i) {
    const CleanOutcome outcome = tambrel::cleaning::Clean(context, FixedInputs(*format, args[i]));
    all_cleaned = Report(args[i], outcome, message.Take()) && all_cleaned;
  }
  if (const int stop = StopRequested(); stop != 0) return tambrel::ExitStatusForStop(stop);
  return all_cleaned ? 0 : 1;
}

// The exit status, made a failure when standard output lost what was
// written to it (a full disk, a closed pipe): a script must not take an
// unwritten report for a clean run.
int CheckedExit(int status) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::fputs("tambrel-clean: cannot write to standard output\n", stderr);
  return status == 0 ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
  // Report lines end in "\n" on every system, as scripts expect.
  tambrel::tools::UseBinaryStandardStreams();
  // A clean catches what fails inside it; this is for the rest (settings,
  // memory), so that the program never ends on an unexplained abort.
  try {
    // Interrupted, a clean puts the file back before the program ends.
    if (const tambrel::Status installed = tambrel::InstallStopSignalHandlers(); !installed.ok()) {
      std::fprintf(stderr, "tambrel-clean: %s\n", installed.message().c_str());
      return 1;
    }
    return CheckedExit(Run(tambrel::CommandLineArguments(argc, argv)));
  } catch (const std::bad_alloc&) {
    std::fputs("tambrel-clean: out of memory\n", stderr);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tambrel-clean: %s\n", error.what());
  }
  return 1;
}
