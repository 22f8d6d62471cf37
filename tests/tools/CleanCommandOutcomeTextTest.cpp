// The lines tambrel-clean prints for each way a clean can end, and the
// escaping that keeps each of them on one line.

#include "tools/CleanCommandOutcomeText.h"

#include <signal.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>

#include "packet/PacketCodec.h"
#include "platform/SystemFileSystem.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"
#include "support/TreeFiles.h"
#include "tools/CleanTool.h"
#include "tools/ConsoleLine.h"

namespace tambrel::tools {
namespace {

// How the report names the two stop requests on each system.
#ifdef _WIN32
constexpr char kInterruptName[] = "Ctrl-C";
// This system has another wording for the same SIGTERM number, so the expected lines are built
// from these constants and not from fixed text.
constexpr char kTerminateName[] = "the console closing";
#else
constexpr char kInterruptName[] = "SIGINT";
constexpr char kTerminateName[] = "SIGTERM";
#endif

using cleaning::CleanOutcome;
using cleaning::CleanResult;

// A std::string and not a character array, so that the table below can join it to literals with
// `+`.
const std::string kFailedText =
    "Atenção! Não foi possivel limpar o arquivo, verifique se o formato está correto!";

// Only the cleaned outcome writes to standard output; the others go to the error stream. Each case
// starts from a default outcome, which is refused and counts as restored, and sets just the
// members that its lines depend on. A file that was not restored adds a second line, naming where
// the data is and why the restore failed.
TEST(CleanCommandOutcomeTextTest, EachOutcomeHasItsLinesOnItsStream) {
  CleanOutcome cleaned;
  cleaned.result = CleanResult::kCleaned;
  CleanOutcome refused;  // kRefused is the default
  CleanOutcome failed;
  failed.result = CleanResult::kFailed;
  failed.failed_step = "copying the records";
  failed.reason = "List index out of bounds (6)";
  // The reason stays set while the step is emptied, which shows that the bracketed part hangs on
  // the step: without one, neither the reason nor a place is printed.
  CleanOutcome failed_before_any_step = failed;
  failed_before_any_step.failed_step.clear();
  CleanOutcome not_restored = failed;
  not_restored.restored = false;
  not_restored.data_name = "m/a.kxd.bkp";
  not_restored.restore_reason = "Read-only file system";
  CleanOutcome stopped;
  stopped.result = CleanResult::kStopped;
  CleanOutcome stopped_not_restored = stopped;
  stopped_not_restored.restored = false;
  stopped_not_restored.data_name = "m/a.kxd.bkp";
  stopped_not_restored.restore_reason = "Permission denied";

  // `stop` is the signal number, 0 when no stop was asked for, and it chooses the name in the
  // interrupted line. `place` goes between the step and the reason: "copying the records, at
  // record 2, field 6: List index out of bounds (6)".
  const struct {
    const char* what;
    CleanOutcome outcome;
    std::string message;
    int stop;
    std::vector<ReportLine> lines;
    std::string place = "";
  } cases[] = {
      {"cleaned", cleaned, "Limpeza concluida!", 0, {{true, "m/a.kxd: Limpeza concluida!"}}},
      {"refused", refused, "Selecione o formator do arquivo!", 0,
       {{false, "m/a.kxd: Selecione o formator do arquivo!"}}},
      {"failed", failed, kFailedText, 0,
       {{false, "m/a.kxd: " + kFailedText + " (copying the records: List index out of bounds (6))"}}},
      {"failed at a place", failed, kFailedText, 0,
       {{false, "m/a.kxd: " + kFailedText +
                    " (copying the records, at record 2, field 6: List index out of bounds (6))"}},
       "at record 2, field 6"},
      {"a place without a step", failed_before_any_step, kFailedText, 0,
       {{false, "m/a.kxd: " + kFailedText}}, "at record 2, field 6"},
      {"failed, no step", failed_before_any_step, kFailedText, 0,
       {{false, "m/a.kxd: " + kFailedText}}},
      {"failed, not restored", not_restored, kFailedText, 0,
       {{false, "m/a.kxd: " + kFailedText + " (copying the records: List index out of bounds (6))"},
        {false,
         "m/a.kxd: not restored: the file's data is whole under \"m/a.kxd.bkp\" (Read-only file "
         "system)"}}},
      {"stopped", stopped, "", SIGINT,
       {{false,
         std::string("m/a.kxd: interrupted by ") + kInterruptName + "; the file is as it was"}}},
      {"stopped, not restored", stopped_not_restored, "", SIGTERM,
       {{false, std::string("m/a.kxd: interrupted by ") + kTerminateName},
        {false,
         "m/a.kxd: not restored: the file's data is whole under \"m/a.kxd.bkp\" (Permission "
         "denied)"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<ReportLine> lines =
        ReportClean("m/a.kxd", c.outcome, c.message, c.stop, c.place);
    // Must be an ASSERT: the loop below indexes both lists by the same number, so a differing
    // length has to end the test first.
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].on_standard_output, c.lines[i].on_standard_output) << i;
      EXPECT_EQ(lines[i].text, c.lines[i].text) << i;
    }
  }
}

// A control character from U+0080 to U+009F is C2 followed by a byte from 80 to 9F, and both bytes
// are escaped. C2 A0 is a no-break space and stays, as does a lone C2 at the end of the text.
// Backslashes are kept so that Windows paths stay readable, which also means that the escaped line
// cannot always be turned back into the original text.
TEST(CleanCommandOutcomeTextTest, OneLineEscapesControlCharactersOnly) {
  const struct {
    std::string text;
    std::string line;
  } cases[] = {
      {"plain/name.kxd", "plain/name.kxd"},
      {"C:\\jogos\\x.kxd", "C:\\jogos\\x.kxd"},  // backslashes stay
      {"a\nb\r\tc", "a\\x0Ab\\x0D\\x09c"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"esc\x1b[2Jdel\x7f", "esc\\x1B[2Jdel\\x7F"},
      {"c1 \xc2\x9b and \xc2\xa0 and ção", "c1 \\xC2\\x9B and \xc2\xa0 and ção"},
      {"ends in \xc2", "ends in \xc2"},
  };
  for (const auto& c : cases) EXPECT_EQ(OneLine(c.text), c.line) << c.text;
}

// A Skybox file whose second and third fields carry each other's names:
// the clean pairs by position, so every value stays where it was and lands
// under the other name, which the report must say rather than "nothing
// changed".
TEST(CleanCommandOutcomeTextTest, ReportTellsValuesThatLandUnderAnotherName) {
  constexpr int kSkybox = 5;
  SystemFileSystem fs;
  ::tambrel::testing::TempFolder dir;
  packet::Packet sky = ::tambrel::testing::ShippedTemplate(fs, kSkybox);
  const std::vector<size_t> positions = packet::FieldPositions(sky);
  // The expected report depends on these names and positions. If the template changes, the test
  // stops here instead of failing later with a puzzling text.
  ASSERT_EQ(sky.fields[positions[1]].name, "TextureUp");
  ASSERT_EQ(sky.fields[positions[2]].name, "TextureDown");
  // Only the names trade places, before any record is added. The values below are given by
  // position, so "down1.png" goes to position 1, now called TextureDown, and "up1.png" to position
  // 2.
  std::swap(sky.fields[positions[1]].name, sky.fields[positions[2]].name);
  for (int i = 1; i <= 3; ++i) {
    const std::string n = std::to_string(i);
    packet::AppendInsertedValues(
        sky,
        {"Ceu " + n, "down" + n + ".png", "up" + n + ".png", std::string("n.png"),
         std::string("s.png"), std::string("e.png"), std::string("w.png"), 0.5 * i, int64_t{i}});
  }
  const std::string file = dir.Join("ceu.kxd");
  ASSERT_OK(packet::SavePacketFile(fs, file, sky));

  std::ostringstream out, err;
  const std::vector<std::string> args = {"--report", "--format", "Skybox", file};
  EXPECT_EQ(RunCleanTool(fs, args, out, err, false), 0) << err.str();
  // The whole output is compared. The clean puts the template's names back, so position 1 goes
  // from TextureDown to TextureUp while its values stay the same, and the report has to say both
  // things.
  EXPECT_EQ(out.str(), file +
                           ": Limpeza concluida!\n"
                           "  changes:\n"
                           "    position 1: values of TextureDown now under TextureUp\n"
                           "    position 2: values of TextureUp now under TextureDown\n"
                           "    no value changed in 3 records\n");
  EXPECT_EQ(err.str(), "");
}

// A clean copies each value through its text. Wide text into wide text keeps
// an unpaired surrogate unit for unit; a float's text keeps no NaN payload,
// and the report names that loss instead of "no value changed".
TEST(CleanCommandOutcomeTextTest, WideTextKeepsALoneSurrogateAndALostNaNPayloadIsReported) {
  constexpr int kAudio = 18;
  SystemFileSystem fs;
  ::tambrel::testing::TempFolder dir;
  packet::Packet audio = ::tambrel::testing::ShippedTemplate(fs, kAudio);
  const std::vector<size_t> positions = packet::FieldPositions(audio);
  ASSERT_EQ(audio.fields[positions[2]].kind, packet::FieldKind::kWideString);
  ASSERT_EQ(audio.fields[positions[3]].kind, packet::FieldKind::kFloat);
  // Three surrogates in their three-byte form: DC00 before "a", D800 before "b" and DBFF at the
  // end. None has a partner next to it, so none can merge into a pair. The literals are split
  // because a hexadecimal escape would otherwise take the letters "a" and "b" as further digits.
  const std::string subtitle = "\xED\xB0\x80" "a\xED\xA0\x80" "b\xED\xAF\xBF";
  // All exponent bits are set, the quiet bit is clear and the payload is 1: a signalling NaN. It
  // is built from its bits because quiet_NaN would not give this pattern.
  const double signalling = std::bit_cast<double>(uint64_t{0x7FF0'0000'0000'0001});
  packet::AppendInsertedValues(audio, {std::string("Trovao"), std::string("trovao.wav"), subtitle,
                                       signalling, 0.25, true, false, 1.0, 2.0, int64_t{1},
                                       int64_t{2}, int64_t{3}});
  const std::string file = dir.Join("som.kxd");
  ASSERT_OK(packet::SavePacketFile(fs, file, audio));

  std::ostringstream out, err;
  const std::vector<std::string> args = {"--report", "--format", "Audio", file};
  EXPECT_EQ(RunCleanTool(fs, args, out, err, false), 0) << err.str();
  EXPECT_EQ(err.str(), "");
  EXPECT_NE(out.str().find("Volume"), std::string::npos) << out.str();
  // The old value is shown with its bits, since both sides would otherwise read "nan" and the
  // change would not be visible.
  EXPECT_NE(out.str().find("NaN payload lost: 1, first at record 1: "
                           "\"nan (bits 7ff0000000000001)\" -> \"nan\""),
            std::string::npos)
      << out.str();
  // The report names fields whose values changed, so the missing name shows that the surrogates
  // were not counted as a change. The reloaded file below confirms it from the stored value.
  EXPECT_EQ(out.str().find("Subtitle"), std::string::npos) << out.str();

  // The cleaned data is under the original name, so the same path is loaded again. Positions are
  // taken from the cleaned packet and not reused from the template.
  packet::Packet cleaned;
  ASSERT_OK(packet::LoadPacketFile(fs, file, &cleaned));
  const std::vector<size_t> shown = packet::VisibleRecords(cleaned);
  ASSERT_EQ(shown.size(), 1u);
  const packet::StoredRecord record = cleaned.records[shown[0]];
  const std::vector<size_t> cleaned_positions = packet::FieldPositions(cleaned);
  EXPECT_EQ(record.values[cleaned_positions[2]], packet::Value(subtitle));
  // Gives a null pointer when the value is null or of another type, so the check must come before
  // the pointer is used.
  const auto* volume = std::get_if<double>(&record.values[cleaned_positions[3]]);
  ASSERT_NE(volume, nullptr);
  // Compared as bits because a NaN is unequal to itself, and because the check is about the exact
  // pattern: the payload of 1 must be gone, leaving the standard quiet NaN.
  EXPECT_EQ(std::bit_cast<uint64_t>(*volume),
            std::bit_cast<uint64_t>(std::numeric_limits<double>::quiet_NaN()));
}

}  // namespace
}  // namespace tambrel::tools
