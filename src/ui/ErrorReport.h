#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tambrel::ui {

// The text the default error report shows for an exception's message: the
// message itself, with a full stop appended when the message is not empty
// and its last character's code (as an unsigned byte) is above the full
// stop's, so that none follows "!", ")" or "." itself.
std::string ErrorReportText(std::string_view message);

// What the report shows for an exception that carries no message of its own.
inline constexpr char kUnknownErrorMessage[] = "Unknown error";

// The default error report for the exception in flight, which escaped a
// handler: ErrorReportText of its message (what() of a std::exception),
// ErrorReportText(kUnknownErrorMessage) for anything else thrown, and
// nothing for EAbort, which leaves a handler without a word. Call it only
// inside a catch block; the exception stays caught there. Each window shows
// the text in its own error box.
std::optional<std::string> CurrentExceptionReport();

}  // namespace tambrel::ui
