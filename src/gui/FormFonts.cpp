#include "gui/FormFonts.h"

#include <QFont>
#include <QFontDatabase>

namespace tambrel::gui {
namespace {

constexpr char kFormFamily[] = "MS Sans Serif";

bool Load() {
  // Without the file, the family must become the system's sans-serif rather
  // than whatever the font matcher would pick for an unknown name.
  QFont::insertSubstitution(QString::fromLatin1(kFormFamily), QStringLiteral("Sans Serif"));
  // Fails, and changes nothing, when the file is not installed.
  return QFontDatabase::addApplicationFont(QString::fromLatin1(kMsSansSerifPath)) >= 0;
}

}  // namespace

bool LoadFormFonts() {
  static const bool loaded = Load();
  return loaded;
}

}  // namespace tambrel::gui
