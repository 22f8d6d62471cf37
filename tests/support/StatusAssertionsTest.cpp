/*
 * Tests the status assertions at two levels: the predicate-formatters are called directly, so that
 * their whole messages can be compared, and the macros run inside gtest-spi's catchers, which pass
 * when the expected kind of failure occurs.
 */
#include "support/StatusAssertions.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace tambrel::testing {
namespace {

Status Missing() { return Status::NotFound("No such file or directory"); }
packet::DecodeResult Truncated() { return packet::DecodeResult::AtOffset("truncated header", 7); }

TEST(StatusAssertionsTest, SuccessPasses) {
  EXPECT_TRUE(IsOk("Status::Ok()", Status::Ok()));
  EXPECT_TRUE(IsDecoded("DecodeResult::Ok()", packet::DecodeResult::Ok()));
}

TEST(StatusAssertionsTest, FailureNamesTheExpressionTheCodeAndTheMessage) {
  const ::testing::AssertionResult missing = IsOk("Load(name)", Missing());
  EXPECT_FALSE(missing);
  EXPECT_STREQ(missing.message(), "Load(name) failed (not found): No such file or directory");

  // An empty message gets a placeholder, so the text does not break off after the colon.
  const ::testing::AssertionResult silent = IsOk("Sync()", Status::IOError(""));
  EXPECT_FALSE(silent);
  EXPECT_STREQ(silent.message(), "Sync() failed (I/O error): (no message)");

  const ::testing::AssertionResult truncated = IsDecoded("Decode(bytes)", Truncated());
  EXPECT_FALSE(truncated);
  EXPECT_STREQ(truncated.message(), "Decode(bytes) did not decode: truncated header at byte 7");
}

TEST(StatusAssertionsTest, ExpectFormsGoOnAndAssertFormsEndTheTest) {
  EXPECT_NONFATAL_FAILURE(EXPECT_OK(Missing()),
                          "Missing() failed (not found): No such file or directory");
  // gtest runs this statement in a static function, where the test's local variables are out of
  // reach; Missing() and Truncated() are namespace functions and can be called. The text is
  // matched as a substring, so part of the message is enough.
  EXPECT_FATAL_FAILURE(ASSERT_OK(Missing()), "Missing() failed (not found)");
  EXPECT_NONFATAL_FAILURE(EXPECT_DECODED(Truncated()),
                          "Truncated() did not decode: truncated header at byte 7");
  EXPECT_FATAL_FAILURE(ASSERT_DECODED(Truncated()), "Truncated() did not decode");
}

}  // namespace
}  // namespace tambrel::testing
