// An exception that escapes an event handler is shown by the application
// object's default error report, and the program goes on.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <stdexcept>

#include "gui/ModalWatcher.h"
#include "ui/EAbort.h"
#include "gui/TApplication.h"

namespace tambrel::gui {
namespace {

using testing::ModalWatcher;

const TApplication& Application() {
  return *qobject_cast<TApplication*>(QCoreApplication::instance());
}

// A shown button whose click handler raises what it is given.
class ThrowingButton {
 public:
  explicit ThrowingButton(std::function<void()> raise) : raise_(std::move(raise)) {
    button_.setGeometry(10, 10, 80, 25);
    QObject::connect(&button_, &QPushButton::clicked, [this] {
      ++clicks_;
      raise_();
    });
    button_.show();
  }

  // A real mouse click, delivered through the application's event dispatch.
  void Click() { QTest::mouseClick(&button_, Qt::LeftButton); }
  int clicks() const { return clicks_; }

 private:
  QPushButton button_;
  std::function<void()> raise_;
  int clicks_ = 0;
};

struct ReportCase {
  const char* message;
  const char* shown;
};

class DefaultErrorReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(DefaultErrorReportTest, ShowsTheMessageOnceAndTheProgramGoesOn) {
  ASSERT_NE(qobject_cast<TApplication*>(QCoreApplication::instance()), nullptr);
  ModalWatcher watcher;
  const std::string message = GetParam().message;
  ThrowingButton button([&message] { throw std::runtime_error(message); });

  button.Click();
  ASSERT_EQ(watcher.boxes().size(), 1u);
  const testing::SeenBox& box = watcher.boxes()[0];
  EXPECT_EQ(box.text, QString::fromUtf8(GetParam().shown));
  EXPECT_EQ(box.title, Application().Title());
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_EQ(box.button_count, 1);

  // The handler's failure ended nothing: the next click is handled and
  // reported again.
  button.Click();
  EXPECT_EQ(button.clicks(), 2);
  EXPECT_EQ(watcher.boxes().size(), 2u);
  EXPECT_EQ(watcher.unexpected(), 0);
}

INSTANTIATE_TEST_SUITE_P(Messages, DefaultErrorReportTest,
                         ::testing::Values(ReportCase{"x", "x."}, ReportCase{"Fim!", "Fim!"},
                                           ReportCase{"a)", "a)"}, ReportCase{"", ""}));

TEST(DefaultErrorReport, AnAbortShowsNothing) {
  ModalWatcher watcher;
  ThrowingButton button([] { throw ui::EAbort(); });
  button.Click();
  button.Click();
  EXPECT_EQ(button.clicks(), 2);
  EXPECT_TRUE(watcher.boxes().empty());
  EXPECT_EQ(watcher.unexpected(), 0);
}

TEST(DefaultErrorReport, AnExceptionWithoutAMessageIsStillReported) {
  ModalWatcher watcher;
  ThrowingButton button([] { throw 42; });
  button.Click();
  ASSERT_EQ(watcher.boxes().size(), 1u);
  EXPECT_EQ(watcher.boxes()[0].text, QStringLiteral("Unknown error."));
  EXPECT_EQ(watcher.boxes()[0].title, Application().Title());
}

}  // namespace
}  // namespace tambrel::gui
