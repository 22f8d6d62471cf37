#include "gui/TApplication.h"

#include <QIcon>
#include <exception>
#include <string>
#include <string_view>

#include "gui/ApplicationTitle.h"
#include "gui/EAbort.h"
#include "gui/ErrorReport.h"
#include "gui/MessageBox.h"

// The icon resource lives in this library; a static library's resources
// must be registered by hand, and from the global namespace.
static void RegisterIconResource() { Q_INIT_RESOURCE(tambrel); }

namespace tambrel::ui {

// The toolkit keeps the argument count and list it was given and may read
// them at any time while the application lives, so they outlive it here.
struct TApplication::ToolkitArguments {
  std::string program_name;
  int argc = 0;
  char* argv[2] = {nullptr, nullptr};
};

TApplication::ToolkitArguments& TApplication::KeepArguments(std::string_view program_name) {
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
  // An empty display name, not a null one: only then does the toolkit leave
  // an empty window title empty instead of putting the program's name there.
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
  } catch (const EAbort&) {
    // Silent by design.
  } catch (const std::exception& error) {
    ShowException(error.what());
  } catch (...) {
    ShowException(kUnknownErrorMessage);
  }
  return false;
}

void TApplication::ShowException(std::string_view message) {
  ShowMessageBox(QString::fromStdString(ErrorReportText(message)), title_,
                 cleaning::MessageIcon::kError);
}

}  // namespace tambrel::ui
