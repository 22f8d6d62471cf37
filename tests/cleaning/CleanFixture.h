#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cleaning/CleanOperation.h"
#include "cleaning/FormatCatalogue.h"
#include "cleaning/RecordTransfer.h"
#include "dataset/ClientDataSet.h"
#include "platform/SystemFileSystem.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/PacketFixtures.h"
#include "support/StatusAssertions.h"
#include "support/TempFolder.h"

namespace tambrel::cleaning {

// One message box as shown.
struct ShownMessage {
  std::string text;
  std::string caption;
  MessageIcon icon;
  bool operator==(const ShownMessage&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ShownMessage& m) {
  return out << "[" << m.text << "|" << m.caption << "|"
             << (m.icon == MessageIcon::kError ? "error" : "information") << "]";
}

class RecordedMessages final : public MessageBoxOperation {
 public:
  void Show(const std::string& text, const std::string& caption, MessageIcon icon) override {
    shown.push_back({text, caption, icon});
  }
  std::vector<ShownMessage> shown;
};

class HeldDialogName final : public DialogFileName {
 public:
  std::string FileName() const override { return name; }
  void SetFileName(const std::string& file_name) override { name = file_name; }
  std::string name;
};

class GivenInputs final : public CleanInputs {
 public:
  GivenInputs(int format, std::string file) : format_(format), file_(std::move(file)) {}
  int FormatIndex() const override { return format_; }
  std::string FileNameText() const override { return file_; }

 private:
  int format_;
  std::string file_;
};

// A user's file of two fields and two records, as the engine writes it.
inline const std::string kNameAndLevelFields =
    "<FIELD attrname=\"Nome\" fieldtype=\"string\" WIDTH=\"20\"/>"
    "<FIELD attrname=\"Nivel\" fieldtype=\"i4\"/>";
inline const std::string kTwoRecordsFile = testing::XmlPacket(
    kNameAndLevelFields,
    "<ROW RowState=\"4\" Nome=\"Ana\" Nivel=\"3\"/><ROW RowState=\"4\" Nome=\"Bia\"/>",
    "<PARAMS CHANGE_LOG=\"1 0 4 2 0 4\"/>");

inline const ShownMessage kDone{kDoneMessage, "", MessageIcon::kInformation};
inline const ShownMessage kFailed{kFailedMessage, kFailedCaption, MessageIcon::kError};

// A project folder for the user's files and a program folder whose Data/
// holds the templates a test puts there; every file call goes through a
// fault-injecting file system over the real one.
class CleanFixture : public ::testing::Test {
 protected:
  CleanFixture() {
    std::filesystem::create_directories(program_.Join("Data"));
    fs_.SetExecutablePath(program_.Join("tambrel"));
  }

  // Puts `bytes` in the program's template folder under a format's template
  // name.
  void PutTemplate(int format, const std::string& bytes) {
    testing::WriteBytes(TemplateFile(format), bytes);
  }
  std::string TemplateFile(int format) const {
    return program_.Join("Data/" + std::string(FindFormat(format)->template_file));
  }
  // Copies the shipped template of a format into the program's folder.
  void PutShippedTemplate(int format) {
    std::string shipped;
    ASSERT_OK(TemplatePath(real_, format, &shipped));
    PutTemplate(format, testing::ReadBytes(shipped));
  }

  std::string File(const std::string& name) const { return project_.Join(name); }

  // Runs `hook` once, just before the `occurrence`-th file call named `call`
  // (counting from 1): another program acting at that moment.
  void At(const std::string& call, std::function<void()> hook, int occurrence = 1) {
    fs_.OnEveryCall([call, hook, occurrence, seen = 0](std::string_view name) mutable {
      if (name == call && ++seen == occurrence) hook();
    });
  }

  void RunClean(int format, const std::string& file_text) {
    CleanContext context{fs_, messages_, dialog_, *reading_, *writing_};
    outcome_ = Clean(context, GivenInputs(format, file_text));
  }

  // Names of the entries in the project folder, sorted.
  std::vector<std::string> ProjectEntries() const { return project_.Entries(); }

  SystemFileSystem real_;
  testing::FaultInjectingFileSystem fs_{real_};
  testing::TempFolder project_;
  testing::TempFolder program_;
  dataset::TextForms forms_{dataset::FormatSettings()};
  RecordedMessages messages_;
  CleanOutcome outcome_;  // of the last RunClean
  HeldDialogName dialog_;
  std::unique_ptr<dataset::TClientDataSet> reading_ =
      std::make_unique<dataset::TClientDataSet>(fs_, forms_, "CDSLeitura");
  std::unique_ptr<dataset::TClientDataSet> writing_ =
      std::make_unique<dataset::TClientDataSet>(fs_, forms_, "CDSGravacao");
};

}  // namespace tambrel::cleaning
