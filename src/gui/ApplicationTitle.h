#pragma once

#include <QString>

namespace tambrel::gui {

// The application's title from the executable's path: the file name without
// its folder, cut before its first full stop, with every character after
// the first turned to lower case ("/opt/x/TAMBREL.bin" gives "Tambrel").
QString ApplicationTitle(const QString& executable_path);

}  // namespace tambrel::gui
