/*
 * Checks when ErrorReportText adds a full stop to a message, with one parameterised test over
 * pairs of message and expected text.
 */
#include "ui/ErrorReport.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tambrel::ui
