#pragma once

#include <QApplication>
#include <QString>
#include <string_view>

namespace tambrel::ui {

// The application object: Qt's application with the classic "Windows" style,
// the program's icon for every window, a title taken from the executable's
// name, and the default error report for exceptions that escape a handler.
class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // The title: ApplicationTitle of the running executable's path. The
  // caption of the default error report.
  const QString& Title() const { return title_; }

  // Delivers `event` to `receiver`. An exception that escapes the handler is
  // caught here and shown by ShowException (EAbort shows nothing); the event
  // then counts as not handled and the program goes on.
  bool notify(QObject* receiver, QEvent* event) override;

  // The default error report: a modal box with ErrorReportText(message), the
  // title as caption and the error icon.
  void ShowException(std::string_view message);

 private:
  QString title_;
};

}  // namespace tambrel::ui
