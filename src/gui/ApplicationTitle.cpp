#include "gui/ApplicationTitle.h"

namespace tambrel::gui {

QString ApplicationTitle(const QString& executable_path) {
  // Without a slash, lastIndexOf gives -1, so mid(0) keeps everything.
  QString name = executable_path.mid(executable_path.lastIndexOf(u'/') + 1);
  const qsizetype stop = name.indexOf(u'.');
  if (stop >= 0) name.truncate(stop);
  if (name.isEmpty()) return name;
  return name.left(1) + name.mid(1).toLower();
}

}  // namespace tambrel::gui
