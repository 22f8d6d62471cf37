#include "ui/ErrorReport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "ui/EAbort.h"

namespace tambrel::ui {
namespace {

struct ReportCase {
  const char* message;
  const char* text;
};

class ErrorReportTextTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ErrorReportTextTest, FullStopOnlyAfterACharacterAboveIt) {
  EXPECT_EQ(ErrorReportText(GetParam().message), GetParam().text);
}

// The last character decides, compared with '.' (0x2E): ')' is 0x29 and adds nothing, '?' is 0x3F
// and gets a stop. The final byte of "é" in UTF-8, 0xA9, counts as above only when taken as
// unsigned. An empty message stays empty.
INSTANTIATE_TEST_SUITE_P(Messages, ErrorReportTextTest,
                         ::testing::Values(ReportCase{"x", "x."}, ReportCase{"Fim!", "Fim!"},
                                           ReportCase{"a)", "a)"}, ReportCase{"", ""},
                                           ReportCase{"Pronto.", "Pronto."},
                                           ReportCase{"trailing blank ", "trailing blank "},
                                           ReportCase{"dash-", "dash-"},  // '-' is just below '.'
                                           ReportCase{"slash/", "slash/."},  // '/' is just above it
                                           ReportCase{"why?", "why?."}, ReportCase{"42", "42."},
                                           // A character beyond ASCII ends in a byte above '.'.
                                           ReportCase{"café", "café."}));

// The report for what `raise` throws, taken inside the catch block as the
// windows take it.
std::optional<std::string> ReportOf(const std::function<void()>& raise) {
  try {
    raise();
  } catch (...) {
    return CurrentExceptionReport();
  }
  ADD_FAILURE() << "nothing was thrown";
  return "nothing was thrown";
}

// A message that is not a std::exception's.
struct NotAnException {
  const char* what() const { return "looks like a message"; }
};

TEST(CurrentExceptionReport, ShowsTheMessageAsTheReportTextHasIt) {
  EXPECT_EQ(ReportOf([] { throw std::runtime_error("x"); }), "x.");
  EXPECT_EQ(ReportOf([] { throw std::runtime_error("Fim!"); }), "Fim!");
  EXPECT_EQ(ReportOf([] { throw std::invalid_argument("a)"); }), "a)");
  EXPECT_EQ(ReportOf([] { throw std::runtime_error(""); }), "");
  EXPECT_EQ(ReportOf([] { throw std::logic_error("café"); }), "café.");
}

TEST(CurrentExceptionReport, AnAbortIsSilent) {
  EXPECT_EQ(ReportOf([] { throw EAbort(); }), std::nullopt);
  // An abort is a std::exception with a message of its own, yet none shows.
  EXPECT_NE(std::string(EAbort().what()), "");
}

TEST(CurrentExceptionReport, AnythingElseThrownIsAnUnknownError) {
  EXPECT_EQ(ReportOf([] { throw 42; }), "Unknown error.");
  EXPECT_EQ(ReportOf([] { throw NotAnException(); }), "Unknown error.");
  EXPECT_EQ(ReportOf([] { throw "text"; }), "Unknown error.");
}

TEST(CurrentExceptionReport, LeavesTheExceptionCaughtAndCanBeAskedAgain) {
  try {
    throw std::runtime_error("Disco cheio");
  } catch (...) {
    EXPECT_EQ(CurrentExceptionReport(), "Disco cheio.");
    EXPECT_EQ(CurrentExceptionReport(), "Disco cheio.");
    // Still the one in flight: it can be thrown on.
    EXPECT_THROW(throw, std::runtime_error);
  }
}

}  // namespace
}  // namespace tambrel::ui
