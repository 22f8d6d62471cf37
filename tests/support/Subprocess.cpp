/*
 * Runs a program with its output sent to two files and reads them back once it has ended; the
 * fixed names "stdout" and "stderr" mean that runs overlapping in time need separate folders.
 * Apart from that, it quotes arguments into a Windows command line and splits output text into
 * lines.
 */
#include "support/Subprocess.h"

#include <sstream>

#include "support/TempFolder.h"

namespace tambrel::testing {

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder) {
#ifdef _WIN32
  const std::string out_path = folder + "\\stdout";
  const std::string err_path = folder + "\\stderr";
#else
  const std::string out_path = folder + "/stdout";
  const std::string err_path = folder + "/stderr";
#endif
  // The wait must come before the reads, or they could miss output still being written.
  const int code = WaitForProgram(StartProgram(program, args, out_path, err_path));
  return {code, ReadBytes(out_path), ReadBytes(err_path)};
}

namespace {

bool NeedsQuotes(std::string_view arg) {
  return arg.empty() || arg.find_first_of(" \t\n\v\"") != std::string_view::npos;
}

void AppendQuoted(std::string_view arg, std::string* line) {
  if (!NeedsQuotes(arg)) {
    line->append(arg);
    return;
  }
  line->push_back('"');
  size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a double quote.
    if (c == '"') {
      // Doubling keeps the backslashes literal and the extra one escapes the quote: two
      // backslashes before a quote become five.
      line->append(backslashes * 2 + 1, '\\');
    } else {
      line->append(backslashes, '\\');
    }
    backslashes = 0;
    line->push_back(c);
  }
  // The closing quote must not be escaped by the argument's own backslashes.
  line->append(backslashes * 2, '\\');
  line->push_back('"');
}

}  // namespace

std::string WindowsCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) {
    if (!line.empty()) line.push_back(' ');
    AppendQuoted(arg, &line);
  }
  return line;
}

std::vector<std::string> OutputLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A line break at the very end adds no empty line, and a last line without one still counts.
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace tambrel::testing
