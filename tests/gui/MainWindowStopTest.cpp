// Stop requests: a clean that one interrupts puts the file back, shows no
// box and ends the application; one that comes while the window is idle
// ends it at once. Either way the event loop returns 128 plus the signal.

#include <signal.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/StopRequest.h"
#include "cleaning/FormatCatalogue.h"
#include "gui/ModalWatcher.h"
#include "gui/TApplication.h"
#include "gui/TRadioGroup.h"
#include "gui/uMain.h"
#include "packet/PacketCodec.h"
#include "platform/PosixFileSystem.h"
#include "support/FaultInjectingFileSystem.h"
#include "support/TempFolder.h"

namespace tambrel::testing {
namespace {

// What the event loop returns when a test's own guard has to end it: the
// application was never ended by the code under test.
constexpr int kNeverEnded = -100;

constexpr int kTreeFormat = 2;

// Runs the application's event loop with `start` queued as its first work,
// and returns what the loop returned. A guard ends a loop that nothing else
// ends, with kNeverEnded, so that a missing end fails instead of hanging.
int RunEventLoop(const std::function<void()>& start) {
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(kNeverEnded); });
  guard.start(30000);
  QTimer::singleShot(0, start);
  return QApplication::exec();
}

gui::TApplication& Application() {
  auto* application = qobject_cast<gui::TApplication*>(QCoreApplication::instance());
  EXPECT_NE(application, nullptr);
  return *application;
}

// The main window over a file system that lets a test act at a chosen file
// call of the clean, shown and active, with a watcher for every box.
class MainWindowStopTest : public ::testing::Test {
 protected:
  MainWindowStopTest() {
    form_.show();
    form_.activateWindow();
    window_active_ = QTest::qWaitForWindowActive(&form_, 5000);
  }
  ~MainWindowStopTest() override { ClearStopRequest(); }

  void SetUp() override {
    ClearStopRequest();
    ASSERT_TRUE(window_active_) << "the main window never became active";
  }

  // A Tree file with records, named in the field, its format chosen: the
  // clean has records to copy and a stop request to notice between them.
  std::string PrepareFile() {
    const std::string file = folder_.Join("Tree.kxd");
    std::string template_path;
    EXPECT_TRUE(cleaning::TemplatePath(real_fs_, kTreeFormat, &template_path).ok());
    packet::Packet packet;
    EXPECT_TRUE(packet::LoadPacketFile(real_fs_, template_path, &packet).ok());
    for (int i = 0; i < 40; ++i) {
      packet::StoredRecord record;
      record.values.resize(packet.fields.size());
      record.values[0] = "Arvore " + std::to_string(i);
      record.values[1] = std::string("modelos/arvores/carvalho.md3");
      packet::AppendInserted(packet, std::move(record));
    }
    EXPECT_TRUE(packet::SavePacketFile(real_fs_, file, packet).ok());
    form_.Edit1->setText(QString::fromStdString(file));
    QRadioButton* button = form_.RadioGroup1->Button(kTreeFormat);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    EXPECT_EQ(form_.RadioGroup1->ItemIndex(), kTreeFormat);
    return file;
  }

  void ClickLimpar() { QTest::mouseClick(form_.Button1, Qt::LeftButton); }

  PosixFileSystem real_fs_;
  FaultInjectingFileSystem fs_{real_fs_};
  TForm1 form_{fs_};
  ModalWatcher watcher_;
  TempFolder folder_;
  bool window_active_ = false;
};

struct StopCase {
  const char* call;  // the first file call of this name after the rename makes the request
  int signal;
  const char* name;
};

class StopDuringACleanTest : public MainWindowStopTest,
                             public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopDuringACleanTest, PutsTheFileBackShowsNothingAndEndsWithTheSignal) {
  const std::string file = PrepareFile();
  const std::string original = ReadBytes(file);
  bool renamed = false;
  int requests = 0;
  fs_.OnEveryCall([&](std::string_view call) {
    if (call == "RenameFile") renamed = true;
    if (renamed && requests == 0 && call == GetParam().call) {
      ++requests;
      RequestStop(GetParam().signal);
    }
  });

  const int code = RunEventLoop([this] { ClickLimpar(); });

  EXPECT_EQ(requests, 1) << "the clean never made a " << GetParam().call << " call";
  EXPECT_EQ(code, 128 + GetParam().signal);
  EXPECT_TRUE(watcher_.boxes().empty());
  EXPECT_EQ(watcher_.unexpected(), 0);
  EXPECT_TRUE(ReadBytes(file) == original) << "the file is not the user's, byte for byte";
  EXPECT_FALSE(std::filesystem::exists(file + ".bkp"));
  EXPECT_FALSE(form_.CDSLeitura.Active());
  EXPECT_FALSE(form_.CDSGravacao.Active());
  EXPECT_FALSE(form_.isVisible()) << "the window was not closed";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StopDuringACleanTest,
    ::testing::Values(StopCase{"NewWritableFile", SIGTERM, "WhileCopyingTheTemplate"},
                      StopCase{"ReadFile", SIGINT, "WhileLoading"},
                      StopCase{"CopyPermissions", SIGHUP, "WhileCopyingPermissions"}),
    [](const ::testing::TestParamInfo<StopCase>& step) { return std::string(step.param.name); });

TEST_F(MainWindowStopTest, ASignalWhileTheOutcomeIsShownEndsTheApplication) {
  ASSERT_TRUE(Application().WatchStopSignals().ok());
  const std::string file = PrepareFile();
  const std::string original = ReadBytes(file);
  int raised = 0;
  // The clean is over once its box shows: the request cannot undo it.
  watcher_.InspectBoxes([&](QMessageBox&) {
    ++raised;
    ::raise(SIGTERM);
  });

  const int code = RunEventLoop([this] { ClickLimpar(); });

  EXPECT_EQ(raised, 1);
  EXPECT_EQ(code, 128 + SIGTERM);
  ASSERT_EQ(watcher_.boxes().size(), 1u);
  EXPECT_EQ(watcher_.boxes()[0].text, QStringLiteral("Limpeza concluida!"));
  EXPECT_TRUE(ReadBytes(file + ".bkp") == original) << "the backup is not the user's file";
  EXPECT_FALSE(ReadBytes(file) == original) << "the file was not cleaned";
  EXPECT_FALSE(form_.isVisible()) << "the window was not closed";
}

TEST_F(MainWindowStopTest, ACleanWithoutAStopRequestLeavesTheApplicationRunning) {
  const std::string file = PrepareFile();
  const int code = RunEventLoop([this] {
    ClickLimpar();
    // Reached only when the clean has returned; its box was answered.
    QCoreApplication::exit(7);
  });

  EXPECT_EQ(code, 7);
  ASSERT_EQ(watcher_.boxes().size(), 1u);
  EXPECT_EQ(watcher_.boxes()[0].text, QStringLiteral("Limpeza concluida!"));
  EXPECT_TRUE(std::filesystem::exists(file + ".bkp"));
  EXPECT_TRUE(form_.isVisible());
}

TEST_F(MainWindowStopTest, ASignalWhileIdleEndsTheApplicationWithTheSignal) {
  ASSERT_TRUE(Application().WatchStopSignals().ok());
  const int code = RunEventLoop([] { ::raise(SIGTERM); });

  EXPECT_EQ(code, 128 + SIGTERM);
  EXPECT_EQ(StopRequested(), SIGTERM);
  EXPECT_TRUE(watcher_.boxes().empty());
  EXPECT_FALSE(form_.isVisible()) << "the window was not closed";
}

TEST_F(MainWindowStopTest, ASignalBeforeTheEventLoopRunsEndsItAsSoonAsItDoes) {
  ASSERT_TRUE(Application().WatchStopSignals().ok());
  ::raise(SIGHUP);
  ASSERT_EQ(StopRequested(), SIGHUP);
  const int code = RunEventLoop([] {});

  EXPECT_EQ(code, 128 + SIGHUP);
  EXPECT_FALSE(form_.isVisible()) << "the window was not closed";
}

}  // namespace
}  // namespace tambrel::testing
