/*
 * Ends an error message with a full stop, judging by its last byte alone.
 */
#include "ui/ErrorReport.h"

namespace tambrel::ui {

std::string ErrorReportText(std::string_view message) {
  std::string text(message);
  // The cast keeps UTF-8 bytes above 127 from comparing as negative where char is signed.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text.push_back('.');
  return text;
}

}  // namespace tambrel::ui
