/*
 * Implements the tambrel-packet commands behind one dispatcher, which checks the argument count
 * and hands the file names to a function per command. Each of these loads its packet or packets
 * through the given file system, has helpers elsewhere build or write the result, and returns the
 * process's exit status. Results go to one stream, reasons and warnings to the other. No state is
 * kept between calls, and only the conversion creates or deletes a file. The comparison needs its
 * own failure status, because 1 already means that the packets differ.
 */
#include "tools/PacketTool.h"

#include <string_view>

#include <vector>

#include "dataset/FormatSettings.h"
#include "dataset/TextForms.h"
#include "packet/Packet.h"
#include "packet/PacketCodec.h"
#include "packet/XmlCodec.h"
#include "review/DefinitionComparison.h"
#include "review/FormatIdentification.h"
#include "review/PacketComparison.h"
#include "tools/ChangeSummaryText.h"
#include "tools/ConsoleLine.h"
#include "tools/PacketDumpCsv.h"
#include "tools/PacketIdentifyText.h"
#include "tools/PacketInfoText.h"
#include "tools/ToolVersion.h"

namespace tambrel::tools {

using packet::LoadFailureText;
using review::CompareDefinitions;
using review::ComparePackets;
using review::DefinitionDifference;
using review::FormatMatch;
using review::IdentifyFormat;
using review::PacketComparison;

const char kUsageLine[] =
    "usage: tambrel-packet info FILE | dump FILE | convert [--allow-loss] IN OUT |\n       diff OLD NEW | identify FILE | --help | --version\n";

// The first two lines repeat kUsageLine word for word, so a new command or option has to be
// entered in both. The "first 3 differing values" under diff is kDiffExamples, written out by
// hand.
const char kHelpText[] =
    "usage: tambrel-packet info FILE | dump FILE | convert [--allow-loss] IN OUT |\n       diff OLD NEW | identify FILE | --help | --version\n"
    "\n"
    "Reads a data packet file, binary or XML (told by its content).\n"
    "\n"
    "  info FILE        form, field definitions (position from 0, or - for a field\n"
    "                   the dataset does not show), stored and visible record\n"
    "                   counts, dataset properties\n"
    "  dump FILE        the records the dataset shows, in its order, as CSV\n"
    "                   (RFC 4180, UTF-8, CRLF): a header line of field names, one\n"
    "                   column per field with a position (a nested record's or\n"
    "                   an array's parts in its place, NAME.PART), an empty cell\n"
    "                   for null; numbers with '.' (no exponent from 1e-6 to\n"
    "                   1e21), dates YYYY-MM-DD, times hh:mm:ss.zzz, date-times\n"
    "                   YYYY-MM-DDThh:mm:ss.zzz, booleans TRUE/FALSE, bytes and\n"
    "                   blobs in lowercase hex\n"
    "  convert IN OUT   writes the packet of IN to the new file OUT: XML when OUT\n"
    "                   ends in .xml (any case), else binary; an existing OUT is\n"
    "                   never replaced. A binary IN that its XML form cannot\n"
    "                   carry whole (nulls stored with flag 1, attribute bit\n"
    "                   0x0010, ...) is refused with each reason, unless\n"
    "                   --allow-loss writes it as the engine would, the\n"
    "                   reasons printed as warnings\n"
    "  diff OLD NEW     compares the records the two datasets show, record N with\n"
    "                   record N, field position P with position P, by the text\n"
    "                   dump prints for each value (null differs from empty),\n"
    "                   and the field definitions at each position (name, kind,\n"
    "                   size, decimals, attributes); prints the record and field\n"
    "                   counts of both, each position whose definitions differ,\n"
    "                   the records and positions only one of them has, and for\n"
    "                   each field that differs how many values, why (\"cut to\n"
    "                   the field's size\", ...) and its first 3 differing values\n"
    "  identify FILE    ranks the 22 formats by how well their templates' fields\n"
    "                   match the file's, position by position (kind, name and\n"
    "                   size), and rehearses a clean with each (nothing on disk\n"
    "                   changes); then sorts the formats into those a clean would\n"
    "                   change nothing with, those it would change the file with\n"
    "                   (values changed, fields renamed or of another kind, fields\n"
    "                   added) and those it would fail with\n"
    "  --help           print this help\n"
    "  --version        print the program's name and version\n"
    "\n"
    "Output is UTF-8; on Windows, a console is written in UTF-16 instead, so that\n"
    "it shows every character whatever its code page.\n"
    "Exit status: 0 done; 1 unreadable file, bad packet or failed write;\n"
    "2 wrong command line. diff exits as diff(1) does: 0 no differences, 1 the\n"
    "packets differ (in values or in definitions), 2 wrong command line or a\n"
    "file that cannot be read or written, so that a script never takes trouble\n"
    "for a difference.\n";

namespace {

// Put before OneLine's result rather than passed through it, for failures and for the loss
// warnings of convert alike.
constexpr std::string_view kProgram = "tambrel-packet: ";

// Reasons may carry file names and values: OneLine keeps each on its line.
int Fail(std::ostream& err, const std::string& reason, int status = kExitFailed) {
  // Returning the status lets a caller report and leave in one statement. The default suits every
  // command but diff, which passes kExitTrouble.
  err << kProgram << OneLine(reason) << '\n';
  return status;
}

// kUsageLine spans two lines and brings its own line end, so it is written as it stands.
// kExitUsage has the same value as kExitTrouble, 2, so a wrong diff command line needs no case of
// its own.
int UsageError(std::ostream& err, const std::string& reason) {
  err << kProgram << OneLine(reason) << '\n' << kUsageLine;
  return kExitUsage;
}

int Info(FileSystem& fs, const std::string& name, std::ostream& out, std::ostream& err) {
  packet::Packet packet;
  const Status loaded = packet::LoadPacketFile(fs, name, &packet);
  if (!loaded.ok()) return Fail(err, LoadFailureText(name, loaded));
  out << DescribePacket(packet);
  // A buffered stream may report a full disk only when it is flushed, so the flush has to come
  // before the test of the stream.
  out.flush();
  if (!out) return Fail(err, "cannot write the output");
  return kExitOk;
}

int Dump(FileSystem& fs, const std::string& name, std::ostream& out, std::ostream& err) {
  packet::Packet packet;
  const Status loaded = packet::LoadPacketFile(fs, name, &packet);
  if (!loaded.ok()) return Fail(err, LoadFailureText(name, loaded));
  // The records go straight to the output, so a dump that fails midway may already have written
  // some of its rows; the status and the line on err tell a script so.
  const Status dumped = WriteCsvDump(packet, out);
  if (!dumped.ok()) return Fail(err, name + ": " + dumped.message());
  return kExitOk;
}

// Goes from the cheapest check to the write: OUT must be free, IN must load, losses must be
// allowed, and only then is anything created. Each return before SavePacketFile leaves the disk as
// it was.
int Convert(FileSystem& fs, const std::string& in, const std::string& to, bool allow_loss,
            std::ostream& err) {
  // Shared by the early test and by the save's own refusal, so the user reads the same reason
  // whichever of them finds the file.
  const std::string exists = to + ": already exists; it is not replaced";
  // Tested before reading IN, so that a mistaken OUT costs nothing; the
  // write itself refuses any entry that stands under OUT by then, a link
  // to nowhere included.
  if (fs.FileExists(to)) return Fail(err, exists);
  packet::Packet packet;
  const Status loaded = packet::LoadPacketFile(fs, in, &packet);
  if (!loaded.ok()) return Fail(err, LoadFailureText(in, loaded));
  // OUT's form comes from its name alone. Only binary to XML is checked for losses; XML to binary,
  // or a copy within one form, goes straight to the save.
  if (packet.form == packet::PacketForm::kBinary &&
      packet::FormForFileName(to) == packet::PacketForm::kXml) {
    // A conversion must not lose what the binary file holds without saying so.
    const std::vector<std::string> losses = packet::XmlFormLosses(packet);
    // Every loss is listed before the decision below, so one run shows them all. Two losses
    // without --allow-loss give three lines on err, the third saying that nothing was written, and
    // status 1; with it they give two warnings and the save goes ahead.
    for (const std::string& loss : losses) {
      err << kProgram
          << OneLine(to + ": " + (allow_loss ? "warning: " : "") + "lost in XML: " + loss)
          << '\n';
    }
    if (!losses.empty() && !allow_loss) {
      return Fail(err, to + ": not written; --allow-loss writes it as the engine would");
    }
  }
  // kMustNotExist covers the time since the test above: a file that appeared under OUT while IN
  // was being read is refused, not overwritten.
  const Status saved =
      packet::SavePacketFile(fs, to, packet, FileSystem::CreateMode::kMustNotExist);
  if (saved.ok()) return kExitOk;
  // Must stay ahead of the cleanup below. Here the file under OUT belongs to someone else, and
  // falling through would delete it.
  if (saved.IsAlreadyExists()) return Fail(err, exists);

  std::string reason = to + ": cannot write: " + saved.message();
  // A file under OUT now is ours: the write put it there and then failed to
  // flush the folder. Not sure to last, it goes. (A folder named OUT is not
  // a file, and stays.)
  if (fs.FileExists(to)) {
    // A failed delete only lengthens the message: the save's error stays first, as the cause, and
    // the user learns that a file is left behind.
    const Status removed = fs.DeleteFile(to);
    if (!removed.ok()) reason += "; the partial file stays: " + removed.message();
  }
  return Fail(err, reason);
}

// The differing values shown per field.
constexpr size_t kDiffExamples = 3;

// Both packets are loaded before the first line is printed, so an unreadable file leaves the
// output empty. Every failure here passes kExitTrouble, since Fail's default of 1 would read as a
// difference.
int Diff(FileSystem& fs, const std::string& old_name, const std::string& new_name,
         std::ostream& out, std::ostream& err) {
  packet::Packet old_packet, new_packet;
  const Status old_loaded = packet::LoadPacketFile(fs, old_name, &old_packet);
  if (!old_loaded.ok()) return Fail(err, LoadFailureText(old_name, old_loaded), kExitTrouble);
  const Status new_loaded = packet::LoadPacketFile(fs, new_name, &new_packet);
  if (!new_loaded.ok()) return Fail(err, LoadFailureText(new_name, new_loaded), kExitTrouble);

  // The same limit goes to the comparison, which gathers the examples, and to ChangeLines, which
  // prints them; change it in one place for both.
  const PacketComparison comparison = ComparePackets(old_packet, new_packet, kDiffExamples);
  const std::vector<DefinitionDifference> definitions = CompareDefinitions(old_packet, new_packet);
  out << ComparedCounts(comparison, old_name, new_name) << '\n';
  // Definitions first: a renamed or retyped field is what makes sense of the
  // values that follow.
  for (const std::string& line : DefinitionLines(definitions)) out << line << '\n';
  for (const std::string& line : ChangeLines(comparison, {.examples = kDiffExamples})) {
    out << line << '\n';
  }
  out << ChangeSummary(comparison, definitions) << '\n';
  out.flush();
  if (!out) return Fail(err, "cannot write the output", kExitTrouble);
  // Both parts must agree for status 0: packets with equal values but one renamed field still end
  // with 1.
  return comparison.equal() && definitions.empty() ? kExitOk : kExitDiffers;
}

// Unlike the other commands it does not load the packet itself: IdentifyFormat takes the file's
// name and fills both the packet and the ranking, which the description then needs together.
int Identify(FileSystem& fs, const std::string& name, std::ostream& out, std::ostream& err) {
  const dataset::TextForms forms(dataset::FormatSettings::FromLocale());
  packet::Packet file;
  std::vector<FormatMatch> ranking;
  const Status identified = IdentifyFormat(fs, forms, name, &ranking, &file);
  if (!identified.ok()) return Fail(err, LoadFailureText(name, identified));
  out << DescribeIdentification(name, file, ranking);
  out.flush();
  if (!out) return Fail(err, "cannot write the output");
  return kExitOk;
}

}  // namespace

// Commands are matched exactly, case included, and each branch checks its own argument count
// before any file is touched.
int RunPacketTool(FileSystem& fs, std::span<const std::string> args, std::ostream& out,
                  std::ostream& err) {
  if (args.empty()) return UsageError(err, "no command given");
  const std::string& command = args[0];
  if (command == "--help" || command == "-h") {
    if (args.size() != 1) return UsageError(err, "--help takes no arguments");
    out << kHelpText;
    out.flush();
    return out ? kExitOk : kExitFailed;
  }
  if (command == "--version") {
    if (args.size() != 1) return UsageError(err, "--version takes no arguments");
    out << "tambrel-packet " << kToolVersion << '\n';
    out.flush();
    return out ? kExitOk : kExitFailed;
  }
  // Cannot wrap below zero, because an empty argument list has already returned.
  const size_t operands = args.size() - 1;
  if (command == "info" || command == "dump") {
    if (operands != 1) return UsageError(err, command + " takes one FILE");
    return command == "info" ? Info(fs, args[1], out, err) : Dump(fs, args[1], out, err);
  }
  if (command == "convert") {
    // The option counts only right after the command: "convert IN OUT --allow-loss" has three
    // operands but is a usage error.
    const bool allow_loss = operands == 3 && args[1] == "--allow-loss";
    if (operands != 2 && !allow_loss) return UsageError(err, "convert takes IN and OUT");
    // With the option, IN and OUT are args[2] and args[3]; without it, args[1] and args[2].
    const size_t in = allow_loss ? 2 : 1;
    return Convert(fs, args[in], args[in + 1], allow_loss, err);
  }
  if (command == "diff") {
    if (operands != 2) return UsageError(err, "diff takes OLD and NEW");
    return Diff(fs, args[1], args[2], out, err);
  }
  if (command == "identify") {
    if (operands != 1) return UsageError(err, "identify takes one FILE");
    return Identify(fs, args[1], out, err);
  }
  return UsageError(err, "unknown command '" + command + "'");
}

}  // namespace tambrel::tools
