#include "gui/TApplication.h"

#include <unistd.h>

#include <QIcon>
#include <QSocketNotifier>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "base/StopRequest.h"
#include "gui/ApplicationTitle.h"
#include "gui/MessageBox.h"
#include "platform/StopSignals.h"
#include "ui/ErrorReport.h"

// The icon resource lives in this library; a static library's resources
// must be registered by hand, and from the global namespace.
static void RegisterIconResource() { Q_INIT_RESOURCE(tambrel); }

namespace tambrel::gui {

// The toolkit keeps the argument count and list it was given and may read
// them at any time while the application lives, so they outlive it here.
struct TApplication::ToolkitArguments {
  std::string program_name;
  int argc = 0;
  char* argv[2] = {nullptr, nullptr};
};

TApplication::ToolkitArguments& TApplication::KeepArguments(std::string_view program_name) {
  // Runs before the toolkit starts, the one moment its own scaling can still
  // be turned off. That scaling would lay the window out at 96 dots per inch
  // and magnify it by the screen's factor (1.5 at 144 dpi): the form's
  // bitmap font would then be drawn from its 96-dpi strike at magnified
  // glyph positions, letter-spaced. Unscaled, the font is matched at the
  // screen's own dpi, which picks the strike made for it, and the form
  // scales itself by that font's text height, as its layout asks.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  static ToolkitArguments arguments;
  arguments.program_name.assign(program_name);
  arguments.argc = 1;
  arguments.argv[0] = arguments.program_name.data();
  arguments.argv[1] = nullptr;
  return arguments;
}

TApplication::TApplication(std::string_view program_name)
    : TApplication(KeepArguments(program_name)) {}

TApplication::TApplication(ToolkitArguments& arguments)
    : QApplication(arguments.argc, arguments.argv) {
  RegisterIconResource();
  // An empty display name, not a null one: only then does the toolkit give
  // a window made with an empty title an empty title on the platform,
  // instead of the program's name.
  setApplicationDisplayName(QStringLiteral(""));
  setStyle(QStringLiteral("Windows"));
  QIcon icon;
  icon.addFile(QStringLiteral(":/icons/tambrel-16.png"), QSize(16, 16));
  icon.addFile(QStringLiteral(":/icons/tambrel-32.png"), QSize(32, 32));
  setWindowIcon(icon);
  title_ = ApplicationTitle(applicationFilePath());
}

TApplication::~TApplication() = default;

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    if (const std::optional<std::string> report = ui::CurrentExceptionReport()) {
      ShowErrorBox(*report);
    }
  }
  return false;
}

void TApplication::ShowException(std::string_view message) {
  ShowErrorBox(ui::ErrorReportText(message));
}

void TApplication::ShowErrorBox(const std::string& text) {
  ShowMessageBox(QString::fromStdString(text), title_, cleaning::MessageIcon::kError);
}

Status TApplication::WatchStopSignals() {
  if (stop_signal_notifier_) return Status::Ok();
  const Status installed = InstallStopSignalHandlers();
  if (!installed.ok()) return installed;
  const int wake = StopSignalWakeDescriptor();
  stop_signal_notifier_ = std::make_unique<QSocketNotifier>(wake, QSocketNotifier::Read);
  connect(stop_signal_notifier_.get(), &QSocketNotifier::activated, this, [wake] {
    // Drained, or the notifier would fire again at once; the descriptor does
    // not block.
    char bytes[64];
    for (;;) {
      const ssize_t got = ::read(wake, bytes, sizeof bytes);
      if (got > 0 || (got < 0 && errno == EINTR)) continue;
      break;
    }
    EndOnStopRequest();
  });
  return Status::Ok();
}

bool EndOnStopRequest() {
  const int reason = StopRequested();
  if (reason == 0) return false;
  QApplication::closeAllWindows();
  QCoreApplication::exit(ExitStatusForStop(reason));
  return true;
}

}  // namespace tambrel::gui
