// What the X11 platform gets as the titles of the program's windows: the two
// names a window manager shows, _NET_WM_NAME (UTF-8) and WM_NAME, read back
// from the X server by xprop, a client of its own.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMessageBox>
#include <QTest>
#include <optional>
#include <string>
#include <vector>

#include "gui/MessageBox.h"
#include "gui/ModalWatcher.h"
#include "gui/TApplication.h"
#include "gui/uMain.h"
#include "gui/x11/VirtualDisplay.h"
#include "platform/PosixFileSystem.h"
#include "support/Subprocess.h"
#include "support/TempFolder.h"

namespace tambrel::testing {
namespace {

using cleaning::MessageIcon;

struct PlatformNames {
  std::optional<std::string> net_wm_name;  // none: the window has no such property
  std::optional<std::string> wm_name;
};

// The bytes of property `name` in xprop's output with the "8x" format, one
// line per property: "NAME = 0x41, 0x42", "NAME = " when it is empty, or
// "NAME:  not found." when the window has none.
std::optional<std::string> PropertyBytes(const std::string& output, const std::string& name) {
  const std::string present = name + " = ";
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    start = end + 1;
    if (line.rfind(present, 0) != 0) continue;
    std::string bytes;
    size_t at = present.size();
    while (at < line.size()) {
      size_t used = 0;
      const unsigned long byte = std::stoul(line.substr(at), &used, 16);
      if (used == 0 || byte > 0xff) {
        ADD_FAILURE() << "unexpected xprop output: " << line;
        return std::nullopt;
      }
      bytes += static_cast<char>(byte);
      at += used;
      if (line.compare(at, 2, ", ") == 0) at += 2;
    }
    return bytes;
  }
  if (output.find(name + ":") == std::string::npos) {
    ADD_FAILURE() << "xprop said nothing of " << name << ": " << output;
  }
  return std::nullopt;
}

// The names the server holds for `window`, once the window is on screen.
PlatformNames ReadPlatformNames(QWidget& window) {
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&window)) << "the window never appeared";
  TempFolder folder;
  const ProgramRun run = RunProgram(
      XpropProgram(),
      {"-id", std::to_string(window.winId()), "-notype", "-f", "_NET_WM_NAME", "8x", "-f",
       "WM_NAME", "8x", "_NET_WM_NAME", "WM_NAME"},
      folder.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return {PropertyBytes(run.out, "_NET_WM_NAME"), PropertyBytes(run.out, "WM_NAME")};
}

class PlatformTitleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NoDisplayReason().empty()) GTEST_SKIP() << NoDisplayReason();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    watcher_.InspectBoxes([this](QMessageBox& box) { seen_.push_back(ReadPlatformNames(box)); });
  }

  ModalWatcher watcher_;
  std::vector<PlatformNames> seen_;
};

TEST_F(PlatformTitleTest, AnEmptyCaptionLeavesBothNamesEmpty) {
  gui::MessageBoxPort port;
  port.Show("Limpeza concluida!", "", MessageIcon::kInformation);
  // After a box with a caption, as when a clean follows a failed one.
  port.Show("Atenção!", "Erro", MessageIcon::kError);
  port.Show("Arquivo \"\" não encontrado!", "", MessageIcon::kError);

  ASSERT_EQ(seen_.size(), 3u);
  ASSERT_EQ(watcher_.boxes().size(), 3u);
  EXPECT_EQ(watcher_.boxes()[0].title, QString());
  EXPECT_EQ(seen_[0].net_wm_name, std::optional<std::string>(""));
  EXPECT_EQ(seen_[0].wm_name, std::optional<std::string>(""));
  EXPECT_EQ(seen_[2].net_wm_name, std::optional<std::string>(""));
  EXPECT_EQ(seen_[2].wm_name, std::optional<std::string>(""));
  EXPECT_EQ(watcher_.unexpected(), 0);
}

TEST_F(PlatformTitleTest, ACaptionIsTheTitleAsGivenWithNothingAdded) {
  gui::MessageBoxPort port;
  port.Show("Atenção!", "Erro", MessageIcon::kError);
  port.Show("x", "Atenção", MessageIcon::kInformation);

  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_EQ(seen_[0].net_wm_name, std::optional<std::string>("Erro"));
  EXPECT_EQ(seen_[0].wm_name, std::optional<std::string>("Erro"));
  EXPECT_EQ(seen_[1].net_wm_name, std::optional<std::string>("Aten\xc3\xa7\xc3\xa3o"));
}

TEST_F(PlatformTitleTest, TheErrorReportIsTitledWithTheApplicationsTitle) {
  auto* application = qobject_cast<gui::TApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  ASSERT_FALSE(application->Title().isEmpty());
  application->ShowException("Disco cheio");

  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].net_wm_name, application->Title().toStdString());
}

TEST_F(PlatformTitleTest, TheMainWindowIsTitledWithItsCaption) {
  PosixFileSystem fs;
  TForm1 form(fs);
  form.show();
  const PlatformNames names = ReadPlatformNames(form);
  EXPECT_EQ(names.net_wm_name, std::optional<std::string>("Tambrel"));
  EXPECT_EQ(names.wm_name, std::optional<std::string>("Tambrel"));
}

}  // namespace
}  // namespace tambrel::testing
