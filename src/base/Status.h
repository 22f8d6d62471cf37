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
    kInUse,         // another program holds the file open (Windows' sharing or lock violation)
    kAccessDenied,  // the system refused the access; on Windows also while a scanner holds
                    // a fresh file or a delete is pending, so it may pass a moment later
    kChanged,       // the entry under the name is not the one the caller expected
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
  static Status InUse(std::string_view message) { return Status(Code::kInUse, message); }
  static Status AccessDenied(std::string_view message) {
    return Status(Code::kAccessDenied, message);
  }
  static Status Changed(std::string_view message) { return Status(Code::kChanged, message); }

  bool ok() const { return code_ == Code::kOk; }
  bool IsNotFound() const { return code_ == Code::kNotFound; }
  bool IsAlreadyExists() const { return code_ == Code::kAlreadyExists; }
  bool IsInvalidArgument() const { return code_ == Code::kInvalidArgument; }
  bool IsChanged() const { return code_ == Code::kChanged; }
  // True for the refusals that another program's hold on a file causes and
  // that may pass a moment later (kInUse, kAccessDenied).
  bool IsTransient() const { return code_ == Code::kInUse || code_ == Code::kAccessDenied; }
  Code code() const { return code_; }
  // Empty for a successful status.
  const std::string& message() const { return message_; }

 private:
  Status(Code code, std::string_view message) : code_(code), message_(message) {}

  Code code_ = Code::kOk;
  std::string message_;
};

}  // namespace tambrel
