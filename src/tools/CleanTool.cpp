/*
 * Runs the tambrel-clean command. RunCleanTool answers the stand-alone options, parses the others
 * into Options, and then either settles the journals of the files or cleans or rehearses them in
 * the order given. CleanOne takes one file through lock, recovery, choice of format, run and
 * report. The files' lines go through one Printer, which clears the progress line before it
 * writes. A pending stop request ends either loop before its next file and decides the exit status
 * ahead of any failure.
 */
#include "tools/CleanTool.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "base/Ascii.h"
#include "base/StopRequest.h"
#include "cleaning/CleanLock.h"
#include "cleaning/CleanRecovery.h"
#include "cleaning/FormatCatalogue.h"
#include "dataset/FormatSettings.h"
#include "dataset/TextForms.h"
#include "platform/OverlayFileSystem.h"
#include "platform/StopSignals.h"
#include "review/CleanReview.h"
#include "review/FormatIdentification.h"
#include "tools/CleanCommandJson.h"
#include "tools/CleanCommandOutcomeText.h"
#include "tools/CleanCommandText.h"
#include "tools/ConsoleLine.h"
#include "tools/ProgressLine.h"
#include "tools/ToolVersion.h"

namespace tambrel::tools {

using review::ChooseFormat;
using review::CleanFile;
using review::CleanReview;
using review::DryRunClean;
using review::FailurePlace;
using review::FormatShortName;

// Printed after the message of a usage error and also ahead of the help text.
const char kCleanUsage[] =
    "usage: tambrel-clean [--dry-run] [--report] [--json] [--quiet] [--wait S]\n"
    "                     --format F|auto FILE...\n"
    "       tambrel-clean [--json] [--wait S] --recover FILE...\n"
    "       tambrel-clean --list-formats\n"
    "       tambrel-clean --help | --version\n";

// The numbers in this text are typed in, not computed: a change to kFormatCount, to kLockWait or
// to the range that --wait accepts has to be repeated here.
const char kCleanHelp[] =
    "Cleans game data files the way the Tambrel window does: each FILE is moved\n"
    "aside as FILE.bkp, the template of format F (from the Data folder beside this\n"
    "program) takes its place, and every record of the backup is copied into it,\n"
    "field by field by position, through text. If anything fails, FILE is restored\n"
    "as it was.\n"
    "\n"
    "  --format F       F is a format index (0-21) or a format's name, e.g. Skybox\n"
    "                   or materiais (see --list-formats); auto: the one format\n"
    "                   whose template has exactly the file's fields (kind, name\n"
    "                   and size at every position); with none or several, the\n"
    "                   file is not cleaned and the candidates are named\n"
    "  --dry-run        clean nothing: read FILE and the template, copy every\n"
    "                   record in memory as the clean would, and print how the\n"
    "                   fields pair, what would change in each field and why, and\n"
    "                   how the clean would end; no file or name is touched;\n"
    "                   the files of one run see the cleans before them\n"
    "  --report         after each clean, print what changed in each field\n"
    "                   (FILE.bkp against the cleaned FILE)\n"
    "  --json           one JSON object per file on standard output, one per line,\n"
    "                   instead of the text lines; file_hex holds the bytes of a\n"
    "                   name that is not UTF-8\n"
    "  --quiet          no progress line\n"
    "  --wait S         wait up to S seconds (0 to 3600; default 3) for another\n"
    "                   run on the same FILE to end before refusing it\n"
    "  --recover        clean nothing: only act on what an interrupted clean of each\n"
    "                   FILE left (see below), and say what was done\n"
    "  --list-formats   print INDEX<TAB>CAPTION<TAB>TEMPLATE for every format\n"
    "  --help           print this help\n"
    "  --version        print the program's name and version\n"
    "\n"
    "One line \"FILE: MESSAGE\" per file: standard output when cleaned, standard\n"
    "error otherwise; a failed step adds \"(STEP: REASON)\", and \"(STEP, at record\n"
    "R, field P 'FROM' -> 'TO': REASON)\" when a record could not be copied\n"
    "(records from 1, fields from 0). When a failed clean cannot put FILE back, a\n"
    "second line \"FILE: not restored: ...\" names where the data is. A dry run\n"
    "prints its whole report on standard output; interrupted, it foretells nothing.\n"
    "Control characters in names print as \\xNN. Output is UTF-8; on Windows, a\n"
    "console is written in UTF-16 instead, so that it shows every character\n"
    "whatever its code page.\n"
    "Known changes a clean makes: text cut to the field's size or at a NUL, floats\n"
    "kept to 15 digits, fractions of a second dropped, fixed-point kept to 4\n"
    "decimals, null text made empty, and in the binary form characters an 8-bit\n"
    "text field cannot hold made '?'.\n"
    "With standard error on a terminal, a file of more than 100000 records shows\n"
    "a progress line there.\n"
    "Interrupted (SIGINT, SIGQUIT, SIGTERM, SIGHUP), the file under way is put back\n"
    "as it was and no further file is cleaned. A write past the file-size limit\n"
    "(ulimit -f) fails the clean like a full disk, and the file is put back; a\n"
    "report that cannot be written (a closed pipe) makes the exit status 1.\n"
    "Each run on a FILE (a clean, --dry-run, --recover) holds the lock file\n"
    "FILE.tambrel-lock while it runs; a second run of the same FILE waits up to\n"
    "3 seconds (--wait) for it, then touches nothing and says the file is being\n"
    "cleaned by another program.\n"
    "A clean keeps a journal FILE.tambrel-journal beside the file while it runs.\n"
    "When a clean was killed (power loss, End task, SIGKILL), the next clean,\n"
    "dry run or --recover of that name acts on it first (--format auto then\n"
    "chooses from the data it puts back): a backup proven to be the original\n"
    "is put back (only the clean's own template copy is replaced), a clean that\n"
    "had finished is left as it is, and the clean's leftovers go. When the journal\n"
    "proves nothing, nothing moves and the message says where the data is.\n"
    "Exit status: 0 all cleaned (or would be, or recovered), 1 any failed (or\n"
    "would, or is in doubt), 2 usage error, 128+N interrupted by signal N.\n";

namespace {

using cleaning::AllFormats;
using cleaning::FormatRow;
using cleaning::kFormatCount;

// Negative, so it can't be taken for a catalogue index. CleanOne replaces it with a real index
// before any clean runs.
constexpr int kAutoFormat = -2;

// A format index, or a format's name: the caption up to its blank.
std::optional<int> ParseFormat(std::string_view text) {
  if (text == "auto") return kAutoFormat;
  int index = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
  // The text is a number only if all of it was read: "12x" goes on to the names, while a whole
  // number out of range, such as "-1", is refused at once.
  if (error == std::errc() && end == text.data() + text.size()) {
    if (index >= 0 && index < kFormatCount) return index;
    return std::nullopt;
  }
  // Names match whatever their ASCII case, unlike "auto" above, and the first match wins.
  for (int i = 0; i < kFormatCount; ++i) {
    if (EqualsIgnoringAsciiCase(FormatShortName(i), text)) return i;
  }
  return std::nullopt;
}

// The defaults stand for options that were not given. The files keep their order and their
// duplicates, which matter to a dry run, where a later file meets what the earlier rehearsals
// left.
struct Options {
  int format = cleaning::kNoFormat;
  bool recover = false;
  bool dry_run = false;
  bool report = false;
  bool json = false;
  bool quiet = false;
  std::chrono::milliseconds lock_wait = cleaning::kLockWait;
  std::vector<std::string> files;
};

// Holds references to the streams and a borrowed pointer to the progress line, so all three must
// outlive it. The pointer is null when no progress line is shown.
class Printer {
 public:
  Printer(std::ostream& out, std::ostream& err, ProgressLine* progress)
      : out_(out), err_(err), progress_(progress) {}
  void Line(bool on_standard_output, const std::string& text) {
    // Cleared for either stream, since standard output may be the same terminal and the text would
    // otherwise run on from the progress line.
    if (progress_ != nullptr) progress_->Clear();
    std::ostream& stream = on_standard_output ? out_ : err_;
    stream << text << '\n';
    // Flushed at each line, so that a file's result is out before the next file starts and the two
    // streams keep their order on a shared terminal.
    stream.flush();
  }

 private:
  std::ostream& out_;
  std::ostream& err_;
  ProgressLine* progress_;
};

// Returns the exit status for a usage error, so that a caller can report and return in one
// statement.
int UsageError(std::ostream& err, const std::string& what) {
  err << "tambrel-clean: " << OneLine(what) << '\n' << kCleanUsage;
  err.flush();
  return 2;
}

// Reads the options; returns 0 when they are complete, else the exit status.
int ParseOptions(std::span<const std::string> args, std::ostream& err, Options* options) {
  // Kept apart from options->format so that --recover can turn down any given format, "auto"
  // included.
  bool format_given = false;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Everything after "--" is a file, which lets a name that begins with two dashes be given. A
    // name with a single dash needs no such help, as the next check already takes it for a file.
    if (arg == "--") {
      ++i;
      break;
    }
    if (!arg.starts_with("--")) break;
    if (arg == "--format") {
      if (i + 1 >= args.size()) return UsageError(err, "--format needs a format and at least one file");
      // The next argument is taken as the value whatever it looks like: "--format --json" is
      // refused as an unknown format.
      const std::optional<int> format = ParseFormat(args[++i]);
      if (!format) return UsageError(err, "unknown format: " + args[i]);
      options->format = *format;
      format_given = true;
    } else if (arg == "--recover") {
      options->recover = true;
    } else if (arg == "--dry-run") {
      options->dry_run = true;
    } else if (arg == "--report") {
      options->report = true;
    } else if (arg == "--json") {
      options->json = true;
    } else if (arg == "--quiet") {
      options->quiet = true;
    } else if (arg == "--wait") {
      int seconds = -1;
      // A missing value becomes an empty text and fails the same check as a bad one. "3.5" is
      // refused because ".5" is left unread, and 0 is accepted.
      const std::string_view text = i + 1 < args.size() ? std::string_view(args[i + 1]) : "";
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
      if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
          seconds < 0 || seconds > 3600) {
        return UsageError(err, "--wait needs a number of seconds from 0 to 3600");
      }
      ++i;
      options->lock_wait = std::chrono::seconds(seconds);
    } else {
      return UsageError(err, "unknown option: " + arg);
    }
  }
  // Options end at the first file, so an option written after it is taken as another file name.
  options->files.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  if (options->recover) {
    // --json, --quiet and --wait stay allowed beside --recover.
    if (format_given || options->dry_run || options->report) {
      return UsageError(err, "--recover takes no --format, --dry-run or --report");
    }
    if (options->files.empty()) return UsageError(err, "--recover needs at least one file");
    return 0;
  }
  if (!format_given) return UsageError(err, "expected --format F FILE...");
  if (options->files.empty()) return UsageError(err, "--format needs a format and at least one file");
  return 0;
}

// Cleans (or rehearses) one file and prints what it tells; true when it
// was (or would be) cleaned.
// A dry run rehearses on `overlay`, which the whole run shares.
bool CleanOne(FileSystem& fs, OverlayFileSystem& overlay, const dataset::TextForms& forms,
              const Options& options, const std::string& file, bool named_again,
              Printer& print, ProgressLine* progress) {
  // Ends the file with one line and gives false for the caller to return. In JSON the refusal goes
  // to standard output, so that a script still finds an object for this file; as text it goes to
  // standard error.
  const auto refuse = [&](const std::string& reason) {
    if (options.json) {
      print.Line(true, RefusedJsonLine(file, options.dry_run, reason));
    } else {
      print.Line(false, OneLine(file) + ": " + OneLine(reason));
    }
    return false;
  };
  int format = options.format;
  // A dry run, and a format chosen from the file, first settle (or, in a dry
  // run, rehearse) what a killed clean of the name left, under the name's
  // lock held to the end: the format is chosen from the user's data, never
  // from a leftover copy, and the rehearsal meets what the clean would.
  std::unique_ptr<FileLock> lock;
  cleaning::NameLocking locking{.wait = options.lock_wait};
  cleaning::Recovery recovered;
  // A real clean with a given format skips this block: no lock is taken here, and the run gets
  // only the time to wait.
  if (format == kAutoFormat || options.dry_run) {
    const Status locked = cleaning::LockClean(fs, file, options.lock_wait, &lock);
    if (locked.code() == Status::Code::kInUse) return refuse(cleaning::BeingCleanedMessage(file));
    // A lock that cannot be made is the clean's own to report.
    locking.held = locked.ok();
    if (locking.held) {
      // A dry run settles the journal in the overlay alone, yet its lock is taken through fs,
      // where other programs can see it.
      recovered = cleaning::RecoverInterruptedClean(options.dry_run ? overlay : fs, file);
    }
    // Doubt rules out choosing a format from the data. With a given format the dry run goes on,
    // and its own outcome is what gets reported.
    if (recovered.result == cleaning::Recovery::Result::kInDoubt && format == kAutoFormat) {
      return refuse(recovered.message + " (" + recovered.note + ")");
    }
  }
  if (format == kAutoFormat) {
    // Reads through the same file system the recovery acted on, so it sees what was put back.
    // After success format is a plain index and the code below needs no case for auto.
    const Status chosen = ChooseFormat(options.dry_run ? overlay : fs, file, &format);
    if (!chosen.ok()) return refuse("format auto: " + chosen.message());
  }
  // The JSON object has a place for the changes, so --json asks for the comparison even without
  // --report.
  CleanReview review =
      options.dry_run
          ? DryRunClean(overlay, forms, format, file, progress, named_again, locking)
          : CleanFile(fs, forms, format, file, options.report || options.json, progress,
                      locking);
  // When the journal was dealt with above, the run may find none left. The earlier recovery is
  // then copied into the review so that the report still tells of it; one that the run made itself
  // is kept.
  if (review.run.outcome.recovery.result == cleaning::Recovery::Result::kNone) {
    review.run.outcome.recovery = recovered;
  }
  if (progress != nullptr) progress->Clear();
  // Read once after the run, so that all the lines for this file name the same signal.
  const int stop_reason = StopRequested();
  if (options.json) {
    print.Line(true, CleanJsonLine(review, stop_reason));
  } else if (options.dry_run) {
    // The dry run's text goes to standard output even when it foretells a failure; only the return
    // value and the exit status tell the two apart.
    for (const std::string& line : DryRunLines(review, stop_reason)) print.Line(true, line);
  } else {
    for (const ReportLine& line : ReportClean(file, review.run.outcome, review.run.message,
                                              stop_reason, FailurePlace(review))) {
      print.Line(line.on_standard_output, line.text);
    }
    // Only a successful clean has changes to list; with --json they are already in the object.
    if (options.report && review.cleaned()) {
      for (const std::string& line : ChangeReportLines(review)) print.Line(true, line);
    }
  }
  return review.cleaned();
}

// --recover: acts on each file's journal and says what it did; 1 when any
// is in doubt.
int RecoverAll(FileSystem& fs, const Options& options, Printer& print) {
  // A file that is in doubt or cannot be locked makes the status 1, but the files after it are
  // still handled.
  bool all_settled = true;
  for (const std::string& file : options.files) {
    if (StopRequested() != 0) break;
    // Declared inside the loop, so that one file's lock is gone before the next is taken; a file
    // named twice then does not wait for itself.
    std::unique_ptr<FileLock> lock;
    const Status locked = cleaning::LockClean(fs, file, options.lock_wait, &lock);
    // Unlike CleanOne, any lock failure ends the file here, because no later run would report it.
    if (!locked.ok()) {
      all_settled = false;
      const std::string message = locked.code() == Status::Code::kInUse
                                      ? cleaning::BeingCleanedMessage(file)
                                      : "cannot lock " + cleaning::LockName(file) + ": " +
                                            locked.message();
      print.Line(options.json,
                 options.json ? RefusedJsonLine(file, false, message)
                              : OneLine(file) + ": " + OneLine(message));
      continue;
    }
    const cleaning::Recovery recovery = cleaning::RecoverInterruptedClean(fs, file);
    // Finding no journal counts as settled, as do dropping one and rolling back.
    const bool settled = recovery.result != cleaning::Recovery::Result::kInDoubt;
    all_settled = all_settled && settled;
    if (options.json) {
      print.Line(true, RecoveryJsonLine(file, recovery));
    } else {
      const ReportLine line = ReportRecovery(file, recovery);
      print.Line(line.on_standard_output, line.text);
    }
  }
  // Asked again after the loop, so a signal that came during the last file counts too, even if
  // every file was settled.
  if (const int stop = StopRequested(); stop != 0) return ExitStatusForStop(stop);
  return all_settled ? 0 : 1;
}

}  // namespace

int RunCleanTool(FileSystem& fs, std::span<const std::string> args, std::ostream& out,
                 std::ostream& err, bool err_is_terminal) {
  if (args.empty()) return UsageError(err, "nothing to do");
  // These options work only as the sole argument: "--help" with anything beside it reaches
  // ParseOptions and is refused as unknown.
  if (args.size() == 1 && args[0] == "--help") {
    out << kCleanUsage << '\n' << kCleanHelp;
    out.flush();
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << "tambrel-clean " << kToolVersion << '\n';
    out.flush();
    return 0;
  }
  if (args.size() == 1 && args[0] == "--list-formats") {
    for (int i = 0; i < kFormatCount; ++i) {
      const FormatRow& row = AllFormats()[static_cast<size_t>(i)];
      out << i << '\t' << row.caption << '\t' << row.template_file << '\n';
    }
    out.flush();
    return 0;
  }
  Options options;
  if (const int status = ParseOptions(args, err, &options); status != 0) return status;

  const dataset::TextForms forms(dataset::FormatSettings::FromLocale());
  std::optional<ProgressLine> progress;
  if (err_is_terminal && !options.quiet) {
    // The callback keeps a reference to err, which is the caller's and outlives the progress line.
    // Flushing makes each update show at once, although it ends no line.
    progress.emplace([&err](std::string_view text) {
      err << text;
      err.flush();
    });
  }
  if (progress) progress->SetDryRun(options.dry_run);
  // Null when no progress line is wanted; Printer and CleanOne both test for that.
  ProgressLine* shown = progress ? &*progress : nullptr;
  Printer print(out, err, shown);
  // Returns before the overlay is made, as a recovery acts on the real files.
  if (options.recover) return RecoverAll(fs, options, print);
  // A dry run sees the folders as the cleans before it in the run left
  // them. The bytes a rehearsal wrote are kept only while a later file of
  // the run has that name.
  OverlayFileSystem overlay(fs);
  bool all_cleaned = true;
  for (size_t i = 0; i < options.files.size(); ++i) {
    if (StopRequested() != 0) break;
    const std::string& file = options.files[i];
    const auto later = options.files.begin() + static_cast<std::ptrdiff_t>(i + 1);
    // Looks only at later arguments and compares the names as given: for a, b, a it is true for
    // the first a and false for b and the last a.
    const bool named_again = std::find(later, options.files.end(), file) != options.files.end();
    // The call stands to the left of &&, so it runs for every file reached; the other way round,
    // one failure would skip all the files after it.
    all_cleaned =
        CleanOne(fs, overlay, forms, options, file, named_again, print, shown) && all_cleaned;
  }
  if (const int stop = StopRequested(); stop != 0) return ExitStatusForStop(stop);
  return all_cleaned ? 0 : 1;
}

}  // namespace tambrel::tools
