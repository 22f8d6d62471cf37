// The built tambrel-clean and the signals that would end it in the middle of
// a clean. Interrupted while it loads the backup, transfers the records, or
// writes the new file, the program puts the file back as it was, says so,
// and exits with 128 plus the signal's number; a clean that ended before the
// signal was seen is whole. A write past the file-size limit, or a report
// into a pipe nobody reads, fails as any write does instead of ending the
// program. Checked as the kill test checks: the bytes under each name, and
// nothing else left in the folder.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/PosixFileSystem.h"
#include "support/TempFolder.h"
#include "support/TreeFiles.h"

namespace tambrel::cleaning {
namespace {

using Clock = std::chrono::steady_clock;
using testing::ReadBytes;
using testing::TempFolder;

// Enough records that a clean lasts well beyond the signal's delays.
constexpr int kRecords = 200000;
// Not a timing requirement: only the bound after which the program is taken
// for hung.
constexpr auto kHungAfter = std::chrono::seconds(120);

constexpr char kCleaned[] = ": Limpeza concluida!\n";
constexpr char kLostReport[] = "tambrel-clean: cannot write to standard output\n";

// Whether the file `path` holds exactly `bytes`; told by sizes and the
// first differing offset, as a dump of a large packet says nothing.
::testing::AssertionResult HoldsBytes(const std::string& path, const std::string& bytes) {
  const std::string held = ReadBytes(path);
  if (held == bytes) return ::testing::AssertionSuccess();
  const auto differ = std::mismatch(held.begin(), held.end(), bytes.begin(), bytes.end());
  return ::testing::AssertionFailure()
         << path << " holds " << held.size() << " bytes, expected " << bytes.size()
         << ", first difference at offset " << (differ.first - held.begin());
}

// Opens `path` (created or truncated) to become a child's output.
int OpenForOutput(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  EXPECT_GE(fd, 0) << path << ": " << std::strerror(errno);
  return fd;
}

// Starts the built tambrel-clean with `args`, its standard output on `out`,
// its standard error into the file `err_path` and its standard input reading
// nothing, with no file it writes allowed past `file_size_limit` bytes.
// SIGQUIT, SIGXFSZ and SIGPIPE start at their defaults whatever this test
// was started with: one ignored here would be ignored there too, and hide
// what the program does itself. No core is written should a signal still
// end it. Returns -1, with a test failure, when nothing started.
pid_t StartClean(const std::vector<std::string>& args, int out, const std::string& err_path,
                 rlim_t file_size_limit = RLIM_INFINITY) {
  std::vector<std::string> words = {TAMBREL_CLEAN_TOOL};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int err = OpenForOutput(err_path);
  if (in < 0 || err < 0 || out < 0) {
    ADD_FAILURE() << "no standard streams for the program";
    if (in >= 0) ::close(in);
    if (err >= 0) ::close(err);
    return -1;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only calls that are safe between fork and exec from here.
    const struct rlimit size = {file_size_limit, file_size_limit};
    const struct rlimit no_core = {0, 0};
    bool ready = ::dup2(in, 0) == 0 && ::dup2(out, 1) == 1 && ::dup2(err, 2) == 2 &&
                 ::setrlimit(RLIMIT_CORE, &no_core) == 0 &&
                 (file_size_limit == RLIM_INFINITY || ::setrlimit(RLIMIT_FSIZE, &size) == 0);
    for (const int signal_number : {SIGQUIT, SIGXFSZ, SIGPIPE}) {
      ready = ready && ::signal(signal_number, SIG_DFL) != SIG_ERR;
    }
    if (ready) ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in);
  ::close(err);
  if (pid < 0) ADD_FAILURE() << "fork: " << std::strerror(errno);
  return pid;
}

// Where the signal is sent: once `ready` holds, after `delay`.
struct SignalPoint {
  const char* what;
  int signal_number;
  const char* name;  // as the program reports it
  bool (*ready)(const std::string& folder, const std::string& file);
  std::chrono::milliseconds delay;
};

bool BackupStands(const std::string&, const std::string& file) {
  return std::filesystem::exists(file + ".bkp");
}

bool StagedFileStands(const std::string& folder, const std::string&) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(".tambrel-", 0) == 0) return true;
  }
  return false;
}

// Waits for `pid` up to kHungAfter; kills it and returns -1 when it is hung,
// and when a signal ended it.
int WaitBounded(pid_t pid, Clock::duration* waited) {
  const Clock::time_point start = Clock::now();
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      *waited = Clock::now() - start;
      if (WIFSIGNALED(status)) ADD_FAILURE() << "ended by signal " << WTERMSIG(status);
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (done < 0 && errno != EINTR) return -1;
    if (Clock::now() - start > kHungAfter) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

int WaitBounded(pid_t pid) {
  Clock::duration waited{};
  return WaitBounded(pid, &waited);
}

TEST(CleanSignalTest, ASignalAnywhereInACleanPutsTheFileBack) {
  PosixFileSystem fs;
  TempFolder project;
  TempFolder output;
  const std::string file = project.Join("floresta.kxd");
  const std::string backup = file + ".bkp";
  const std::string original = testing::WriteTreeFile(fs, file, kRecords);

  const SignalPoint points[] = {
      {"SIGINT as the backup appears", SIGINT, "SIGINT", BackupStands,
       std::chrono::milliseconds(0)},
      {"SIGTERM during the load or transfer", SIGTERM, "SIGTERM", BackupStands,
       std::chrono::milliseconds(150)},
      {"SIGHUP later in the transfer", SIGHUP, "SIGHUP", BackupStands,
       std::chrono::milliseconds(400)},
      {"SIGINT during the write", SIGINT, "SIGINT", StagedFileStands,
       std::chrono::milliseconds(0)},
      {"SIGTERM during the write", SIGTERM, "SIGTERM", StagedFileStands,
       std::chrono::milliseconds(0)},
      {"SIGQUIT as the backup appears", SIGQUIT, "SIGQUIT", BackupStands,
       std::chrono::milliseconds(0)},
      {"SIGQUIT during the write", SIGQUIT, "SIGQUIT", StagedFileStands,
       std::chrono::milliseconds(0)},
  };
  int interrupted = 0;
  std::set<int> stopped_by;
  Clock::duration slowest_exit{};
  for (const SignalPoint& point : points) {
    SCOPED_TRACE(point.what);
    std::filesystem::remove(backup);
    testing::WriteBytes(file, original);
    const std::string err = output.Join("stderr");
    const int out = OpenForOutput(output.Join("stdout"));
    const pid_t pid = StartClean({"--format", "2", file}, out, err);
    ::close(out);
    ASSERT_GT(pid, 0);

    // Polls for the step; a clean that ends first is taken as it is.
    bool sent = false;
    int status = 0;
    while (!sent && waitpid(pid, &status, WNOHANG) == 0) {
      if (point.ready(project.path(), file)) {
        std::this_thread::sleep_for(point.delay);
        sent = kill(pid, point.signal_number) == 0;
      }
    }
    Clock::duration waited{};
    const int code = sent ? WaitBounded(pid, &waited) : (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    ASSERT_NE(code, -1) << "hung, or ended abnormally";

    if (code == 128 + point.signal_number) {
      ++interrupted;
      stopped_by.insert(point.signal_number);
      if (waited > slowest_exit) slowest_exit = waited;
      EXPECT_TRUE(HoldsBytes(file, original));
      EXPECT_FALSE(std::filesystem::exists(backup));
      EXPECT_EQ(ReadBytes(err),
                file + ": interrupted by " + point.name + "; the file is as it was\n");
    } else {
      // The signal came after the last point where the clean could still
      // go back: it is whole, and says so.
      EXPECT_EQ(code, 0) << ReadBytes(err);
      EXPECT_TRUE(HoldsBytes(backup, original));
      EXPECT_FALSE(HoldsBytes(file, original));
    }
    for (const auto& entry : std::filesystem::directory_iterator(project.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "floresta.kxd" || name == "floresta.kxd.bkp") << name;
    }
  }
  // Sent as the backup appears, with the whole load and transfer still to
  // come, these cannot all have come too late: a clean that ended whole
  // every time would mean the signal was never seen.
  for (const int signal_number : {SIGINT, SIGQUIT}) {
    EXPECT_EQ(stopped_by.count(signal_number), 1u) << "no clean stopped by " << signal_number;
  }
  RecordProperty("interrupted", interrupted);
  RecordProperty(
      "slowest_exit_ms",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(slowest_exit).count()));
}

TEST(CleanSignalTest, AWritePastTheFileSizeLimitFailsTheCleanAndPutsTheFileBack) {
  // The small file's clean fits under the limit and the large one's does
  // not; the large one goes first, so the small one's clean shows that the
  // program went on past the failed write. The limit is far above the
  // template's copy and the journal, so it is the cleaned file's write that
  // meets it.
  PosixFileSystem fs;
  TempFolder project;
  TempFolder output;
  const std::string large = project.Join("floresta.kxd");
  const std::string small = project.Join("bosque.kxd");
  const std::string large_bytes = testing::WriteTreeFile(fs, large, 20000);
  const std::string small_bytes = testing::WriteTreeFile(fs, small, 5);
  const rlim_t limit = large_bytes.size() / 2;
  ASSERT_GT(limit, 4 * small_bytes.size());

  const std::string err = output.Join("stderr");
  const int out = OpenForOutput(output.Join("stdout"));
  const pid_t pid = StartClean({"--format", "2", large, small}, out, err, limit);
  ::close(out);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitBounded(pid), 1);

  const std::string err_text = ReadBytes(err);
  EXPECT_EQ(err_text.rfind(large + ": ", 0), 0u) << err_text;
  const std::string reason_end = "File too large)\n";
  EXPECT_TRUE(err_text.size() > reason_end.size() &&
              err_text.compare(err_text.size() - reason_end.size(), reason_end.size(),
                               reason_end) == 0)
      << err_text;
  EXPECT_EQ(std::count(err_text.begin(), err_text.end(), '\n'), 1) << err_text;
  EXPECT_EQ(ReadBytes(output.Join("stdout")), small + kCleaned);

  EXPECT_TRUE(HoldsBytes(large, large_bytes));
  EXPECT_TRUE(HoldsBytes(small + ".bkp", small_bytes));
  // Nothing of the failed clean: no backup, journal or staged file.
  EXPECT_EQ(project.Entries(),
            (std::vector<std::string>{"bosque.kxd", "bosque.kxd.bkp", "floresta.kxd"}));
}

TEST(CleanSignalTest, AReportIntoAPipeNobodyReadsIsAFailureAndTheCleanIsWhole) {
  // The report of a clean is written once the clean has ended, so a reader
  // that went away loses the report, never the file: a clean is as whole as
  // one whose report was read, and a dry run touches nothing. The exit
  // status and the line on standard error are what tell a script.
  PosixFileSystem fs;
  TempFolder project;
  TempFolder reference;
  TempFolder output;
  const std::string file = project.Join("floresta.kxd");
  const std::string original = testing::WriteTreeFile(fs, file, 50);

  const std::string reference_file = reference.Join("floresta.kxd");
  testing::WriteBytes(reference_file, original);
  const int reference_out = OpenForOutput(output.Join("stdout"));
  const pid_t reference_pid =
      StartClean({"--format", "2", reference_file}, reference_out, output.Join("stderr"));
  ::close(reference_out);
  ASSERT_EQ(WaitBounded(reference_pid), 0) << ReadBytes(output.Join("stderr"));
  const std::string cleaned = ReadBytes(reference_file);
  ASSERT_NE(cleaned, original);

  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool cleans;
  };
  const Case cases[] = {
      {"a clean", {"--format", "2", file}, true},
      {"a clean in JSON", {"--json", "--format", "2", file}, true},
      {"a clean with its report", {"--report", "--format", "2", file}, true},
      {"a dry run", {"--dry-run", "--format", "2", file}, false},
      {"the format list", {"--list-formats"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(file + ".bkp");
    testing::WriteBytes(file, original);
    // The reading end is gone before the program starts, so its first write
    // meets a pipe with no reader.
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    const std::string err = output.Join("stderr");
    const pid_t pid = StartClean(c.args, ends[1], err);
    ::close(ends[1]);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitBounded(pid), 1);
    EXPECT_EQ(ReadBytes(err), kLostReport);

    if (c.cleans) {
      EXPECT_TRUE(HoldsBytes(file, cleaned));
      EXPECT_TRUE(HoldsBytes(file + ".bkp", original));
      EXPECT_EQ(project.Entries(), (std::vector<std::string>{"floresta.kxd", "floresta.kxd.bkp"}));
    } else {
      EXPECT_TRUE(HoldsBytes(file, original));
      EXPECT_EQ(project.Entries(), std::vector<std::string>{"floresta.kxd"});
    }
  }
}

}  // namespace
}  // namespace tambrel::cleaning
