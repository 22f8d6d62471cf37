#pragma once

// Assertions on the outcomes the core returns. On failure they show the
// expression and what went wrong, not just "false":
//
//   ASSERT_OK(SavePacketFile(fs, name, packet));
//   EXPECT_OK(status) << "call " << n;
//   ASSERT_DECODED(DecodeBinary(bytes, &packet));
//
// The ASSERT_ forms end the test, so nothing that depends on the call (a
// loaded packet, a written file) is used after it failed.

#include <gtest/gtest.h>

#include "base/Status.h"
#include "packet/DecodeResult.h"

namespace tambrel::testing {

inline const char* StatusCodeName(Status::Code code) {
  switch (code) {
    case Status::Code::kOk:
      return "ok";
    case Status::Code::kNotFound:
      return "not found";
    case Status::Code::kAlreadyExists:
      return "already exists";
    case Status::Code::kInvalidArgument:
      return "invalid argument";
    case Status::Code::kIOError:
      return "I/O error";
    case Status::Code::kInUse:
      return "in use";
    case Status::Code::kAccessDenied:
      return "access denied";
    case Status::Code::kChanged:
      return "changed";
  }
  return "unknown code";
}

// Predicate-formatters for gtest's *_PRED_FORMAT1.
inline ::testing::AssertionResult IsOk(const char* expression, const Status& status) {
  if (status.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << expression << " failed (" << StatusCodeName(status.code())
         << "): " << (status.message().empty() ? "(no message)" : status.message());
}

inline ::testing::AssertionResult IsDecoded(const char* expression,
                                            const packet::DecodeResult& result) {
  if (result.ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << expression << " did not decode: " << result.Describe();
}

}  // namespace tambrel::testing

#define EXPECT_OK(expression) EXPECT_PRED_FORMAT1(::tambrel::testing::IsOk, expression)
#define ASSERT_OK(expression) ASSERT_PRED_FORMAT1(::tambrel::testing::IsOk, expression)
#define EXPECT_DECODED(expression) EXPECT_PRED_FORMAT1(::tambrel::testing::IsDecoded, expression)
#define ASSERT_DECODED(expression) ASSERT_PRED_FORMAT1(::tambrel::testing::IsDecoded, expression)
