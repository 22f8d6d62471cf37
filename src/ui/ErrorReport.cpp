/*
 * Turns a message, or the exception being handled, into the text of an error report.
 */
#include "ui/ErrorReport.h"

#include <exception>

#include "ui/EAbort.h"

namespace tambrel::ui {

std::string ErrorReportText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text.push_back('.');
  return text;
}

std::optional<std::string> CurrentExceptionReport() {
  try {
    // Rethrown to sort it by type; EAbort comes first because it is itself a std::exception.
    throw;
  } catch (const EAbort&) {
    // Silent by design.
    return std::nullopt;
  } catch (const std::exception& error) {
    return ErrorReportText(error.what());
  } catch (...) {
    return ErrorReportText(kUnknownErrorMessage);
  }
}

}  // namespace tambrel::ui
