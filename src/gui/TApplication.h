#pragma once

#include <QApplication>
#include <QString>
#include <memory>
#include <string>
#include <string_view>

#include "base/Status.h"

class QSocketNotifier;

namespace tambrel::gui {

// The application object: Qt's application with the classic "Windows" style,
// the program's icon for every window, a title taken from the executable's
// name, and the default error report for exceptions that escape a handler.
//
// The program takes no command line. The toolkit is given an argument list
// holding only `program_name`, kept for the application's whole lifetime, so
// toolkit options on the program's own command line (-reverse, -platform,
// -style, ...) change nothing; the platform is chosen through the
// environment (QT_QPA_PLATFORM) alone.
//
// The application has an empty display name, so a window made with an empty
// title has an empty title on the platform too (by default the toolkit puts
// the program's name there), and no window's title gets a suffix. A title
// emptied after the window is on the platform still shows the program's
// name: the toolkit's own rule, which no setting changes, so the program
// makes its boxes afresh with their caption.
class TApplication : public QApplication {
  Q_OBJECT

 public:
  explicit TApplication(std::string_view program_name);
  ~TApplication() override;

  // The title: ApplicationTitle of the running executable's path. The
  // caption of the default error report.
  const QString& Title() const { return title_; }

  // Delivers `event` to `receiver`. An exception that escapes the handler is
  // caught here and its report (ui::CurrentExceptionReport: none for EAbort)
  // shown in the error box; the event then counts as not handled and the
  // program goes on.
  bool notify(QObject* receiver, QEvent* event) override;

  // The default error report for `message`: the error box with
  // ui::ErrorReportText(message).
  void ShowException(std::string_view message);

  // Lets the signals that ask the program to end (platform/StopSignals.h)
  // end it cleanly: installs their handlers, which turn each into a stop
  // request, and wakes the event loop on each request so that an idle
  // application ends at once, as EndOnStopRequest says. Work under way (a
  // clean) sees the request itself and returns first. On failure the
  // signals keep their earlier handling.
  Status WatchStopSignals();

 private:
  struct ToolkitArguments;
  explicit TApplication(ToolkitArguments& arguments);
  static ToolkitArguments& KeepArguments(std::string_view program_name);
  // A modal box with `text`, the title as caption and the error icon.
  void ShowErrorBox(const std::string& text);

  QString title_;
  std::unique_ptr<QSocketNotifier> stop_signal_notifier_;
};

// Ends the application on the pending stop request (base/StopRequest.h):
// closes every window, as the user would, and makes the event loop return
// ExitStatusForStop(reason). Returns false and does nothing when no request
// is pending. Only a running event loop can be ended.
bool EndOnStopRequest();

}  // namespace tambrel::gui
