#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <string>

#include "gui/ModalWatcher.h"
#include "platform/PosixFileSystem.h"
#include "support/TempFolder.h"
#include "gui/uMain.h"
#include "gui/TRadioGroup.h"

namespace tambrel::testing {

// The main window as the program shows it: shown, active, over the real file
// system, with a watcher that answers every box and dialog.
class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() {
    form_.show();
    form_.activateWindow();
    window_active_ = QTest::qWaitForWindowActive(&form_, 5000);
  }

  void SetUp() override { ASSERT_TRUE(window_active_) << "the main window never became active"; }

  // The user's clicks, delivered through the application's event dispatch.
  void ClickLimpar() { QTest::mouseClick(form_.Button1, Qt::LeftButton); }
  void ClickOpen() { QTest::mouseClick(form_.Button2, Qt::LeftButton); }
  // Clicks the format's round indicator, as a user would.
  void ChooseFormat(int index) {
    QRadioButton* button = form_.RadioGroup1->Button(index);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
  }
  void TypeFileName(const QString& text) {
    form_.Edit1->setFocus();
    QTest::keyClicks(form_.Edit1, text);
  }

  // A shipped template, the one beside the test program.
  static std::string ShippedTemplate(const char* name) {
    return (QCoreApplication::applicationDirPath() + "/Data/" + name).toStdString();
  }

  PosixFileSystem fs_;
  TForm1 form_{fs_};
  ModalWatcher watcher_;
  TempFolder folder_;
  bool window_active_ = false;
};

}  // namespace tambrel::testing
