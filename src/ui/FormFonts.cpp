#include "ui/FormFonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>

namespace tambrel::ui {
namespace {

constexpr char kFormFamily[] = "MS Sans Serif";

bool Load() {
  // An unknown family makes Qt fall back on the system's sans-serif only
  // when the font asks for it; register the substitution either way.
  QFont::insertSubstitution(QString::fromLatin1(kFormFamily), QStringLiteral("Sans Serif"));
  if (!QFile::exists(QString::fromLatin1(kMsSansSerifPath))) return false;
  return QFontDatabase::addApplicationFont(QString::fromLatin1(kMsSansSerifPath)) >= 0;
}

}  // namespace

bool LoadFormFonts() {
  static const bool loaded = Load();
  return loaded;
}

}  // namespace tambrel::ui
