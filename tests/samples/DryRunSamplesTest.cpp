// The dry run against the clean over real data packets written by the
// engine (TAMBREL_PACKET_SAMPLES): cleaned into a template of their own
// fields, a dry run foretells the clean's bytes and changes exactly; into a
// template of another shape, it foretells how the clean fails.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "cleaning/FormatCatalogue.h"
#include "dataset/FormatSettings.h"
#include "packet/PacketCodec.h"
#include "platform/SystemFileSystem.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"
#include "tools/DryRunChecks.h"

namespace tambrel::tools {
namespace {

using review::CleanReview;

using ::tambrel::testing::PathOf;
using ::tambrel::testing::TempFolder;

const std::string kSamples = TAMBREL_PACKET_SAMPLES;

TEST(DryRunSamplesTest, ForetellsTheCleanOfEverySample) {
  SystemFileSystem fs;
  const dataset::TextForms forms{dataset::FormatSettings()};
  constexpr int kFormat = 0;  // whose template the own-shape one stands in for
  size_t samples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PathOf(kSamples))) {
    const std::string path = entry.path().string();
    if (!path.ends_with(".cds") && !path.ends_with(".xml")) continue;  // the folder's README
    SCOPED_TRACE(path);
    packet::Packet sample;
    ASSERT_OK(packet::LoadPacketFile(fs, path, &sample));
    ++samples;

    // Templates of the sample's own fields, in the sample's form: as they
    // are (a read-only field refuses the copy, as the clean must), and
    // with every field writable (the clean must then succeed).
    for (const bool writable : {false, true}) {
      SCOPED_TRACE(writable ? "writable" : "as the sample");
      TempFolder program;
      std::filesystem::create_directories(PathOf(program.Join("Data")));
      packet::Packet shape;
      shape.form = sample.form;
      shape.fields = sample.fields;
      shape.binary_version = sample.binary_version;
      bool read_only = false;
      for (packet::FieldDef& field : shape.fields) {
        read_only = read_only || field.read_only();
        if (writable) field.attributes &= static_cast<uint16_t>(~packet::kAttrReadOnly);
      }
      std::string bytes;
      ASSERT_OK(packet::EncodePacket(shape, sample.form, &bytes));
      ::tambrel::testing::WriteBytes(
          program.Join("Data/" + std::string(cleaning::FindFormat(kFormat)->template_file)), bytes);
      ::tambrel::testing::FaultInjectingFileSystem own_template(fs);
      own_template.SetExecutablePath(program.Join("tambrel-clean"));

      TempFolder folder;
      const std::string copy = folder.Join(entry.path().filename().string());
      ::tambrel::testing::WriteBytes(copy, ::tambrel::testing::ReadBytes(path));
      const CleanReview own =
          testing::ExpectDryRunForetellsClean(own_template, forms, folder, kFormat, copy);
      if (writable || !read_only) {
        EXPECT_TRUE(own.cleaned()) << own.run.message << " (" << own.run.outcome.failed_step
                                   << ": " << own.run.outcome.reason << ")";
      } else {
        EXPECT_NE(own.run.outcome.reason.find("cannot be modified"), std::string::npos);
      }
    }

    TempFolder other;
    const std::string second = other.Join(entry.path().filename().string());
    ::tambrel::testing::WriteBytes(second, ::tambrel::testing::ReadBytes(path));
    testing::ExpectDryRunForetellsClean(fs, forms, other, kFormat, second);
  }
  EXPECT_GT(samples, 0u);
}

}  // namespace
}  // namespace tambrel::tools
