#pragma once

#include <string>
#include <string_view>

namespace tambrel {

// The outcome of a call that can fail. A failed status carries a category and
// a text meant for people: for a failed system call, the system's own text for
// the error (for example "No such file or directory").
class Status {
 public:
  enum class Code {
    kOk,
    kNotFound,       // the named entry does not exist
    kAlreadyExists,  // the target name is taken
    kInvalidArgument,
    kIOError,
  };

  Status() = default;

  static Status Ok() { return Status(); }
  static Status NotFound(std::string_view message) { return Status(Code::kNotFound, message); }
  static Status AlreadyExists(std::string_view message) {
    return Status(Code::kAlreadyExists, message);
  }
  static Status InvalidArgument(std::string_view message) {
    return Status(Code::kInvalidArgument, message);
  }
  static Status IOError(std::string_view message) { return Status(Code::kIOError, message); }

  bool ok() const { return code_ == Code::kOk; }
  bool IsNotFound() const { return code_ == Code::kNotFound; }
  bool IsAlreadyExists() const { return code_ == Code::kAlreadyExists; }
  Code code() const { return code_; }
  // Empty for a successful status.
  const std::string& message() const { return message_; }

 private:
  Status(Code code, std::string_view message) : code_(code), message_(message) {}

  Code code_ = Code::kOk;
  std::string message_;
};

}  // namespace tambrel
